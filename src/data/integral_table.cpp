/*
 * Answers what the integral tables list and what each cell says, without drawing anything. A
 * column position leads through integralTableChannels to a channel, and the table number selects
 * the sample or the integral store for the count, the stamp and the value. Record functions do not
 * check the index, so callers must keep it below tableRecordCount.
 */
#include "data/integral_table.h"

#include <cstdio>

#include "config/config.h"
#include "data/sample_store.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "ui/format.h"
#include "ui/keys.h"

IntegralTableState integralTableState;

namespace {
void resetIntegralTableState() { integralTableState = {}; }
const StateReset integralTableStateReset(resetIntegralTableState);
}  // namespace

ColumnWindow columnWindowKey(ColumnWindow w, int16_t key) {
  // The cursor moves inside the window first, and the window scrolls only at its edge: first 3,
  // column 5 and Right give first 4, column 5, so position 8 becomes 9. At positions 0 and 23 the
  // outward key does nothing.
  if (key == KEY_LEFT) {
    if (w.column > 0) {
      --w.column;
    } else if (w.first > 0) {
      --w.first;
    }
  } else if (key == KEY_RIGHT) {
    if (w.column < TABLE_VISIBLE_COLUMNS - 1) {
      ++w.column;
    } else if (w.first < TABLE_LAST_FIRST_COLUMN) {
      ++w.first;
    }
  }
  return w;
}

int16_t tableChannelAt(int16_t position) {
  if (position < 0 || position >= TABLE_POSITIONS) return -1;
  const int16_t channel = integralTableChannels[position];
  return channel >= 0 && channel < CHANNEL_COUNT ? channel : -1;
}

int32_t tableRecordCount(int16_t which) {
  return which == TABLE_INTEGRALS ? integralCount : sampleCount;
}

uint32_t tableRecordStamp(int16_t which, int32_t index) {
  const auto i = static_cast<int16_t>(index);
  return which == TABLE_INTEGRALS ? integralSlot(i)->stamp : sampleSlot(i)->stationStamp;
}

void formatStampTime(char* out, uint32_t stamp) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  // The remainders hold each part to two digits, so the text fits its 9 bytes whatever the stamp
  // unpacks to.
  std::snprintf(out, 9, "%02u:%02u:%02u", static_cast<unsigned>(hour) % 100u,
                static_cast<unsigned>(minute) % 100u, static_cast<unsigned>(second) % 100u);
}

void tableCellText(char* out, int16_t which, int32_t index, int16_t position) {
  out[0] = 0;
  const int16_t channel = tableChannelAt(position);
  if (channel < 0 || channels[channel].kind == CHANNEL_UNUSED) return;
  const auto i = static_cast<int16_t>(index);
  const float value =
      which == TABLE_INTEGRALS ? integralSlot(i)->values[channel] : sampleSlot(i)->values[channel];
  int16_t decimals = channels[channel].decimals;
  // Keeps the configured decimals within 0..6 for the 7-digit format.
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  formatNumberText(out, value, 7, decimals);
}
