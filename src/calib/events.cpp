/*
 * Records changes of α and ß as events in the sample store and the data file. The operations on
 * several channels read the station clock first and give up if it does not answer, so all events
 * of one operation share a stamp and no channel is reset without one.
 */
#include "calib/events.h"

#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "station/commands.h"
#include "station/driver.h"
#include "ui/format.h"

namespace {

void appendCoefficients(int16_t channel, uint32_t stamp, float alpha, float beta) {
  CalibrationEventRecord record;
  // Zeroing leaves the point values empty, since these events carry coefficients only.
  std::memset(&record, 0, sizeof record);
  record.kind = RECORD_CALIBRATION_EVENT;
  record.coefficientsByHand = 1;
  record.channel = channel;
  record.stamp = stamp;
  record.alpha = alpha;
  record.beta = beta;
  appendCalibrationEvent(record);
}

}  // namespace

bool channelCalibratable(const ChannelConfig& channel) {
  return channel.kind == CHANNEL_PHYSICAL && channel.recalcGeneral == 0;
}

void appendCalibrationEvent(const CalibrationEventRecord& record) {
  if (calibrationEventCount >= CALIBRATION_EVENT_LIMIT) return;
  // The count is also the index of the next free slot, so it may rise only after the slot is
  // filled. The file record is written from the stored copy.
  CalibrationEventRecord* slot = calibrationEventSlot(calibrationEventCount);
  *slot = record;
  DataFile::appendRecord(slot);
  ++calibrationEventCount;
}

bool readStationTimeStamp(uint32_t& stamp) {
  if (stationDriver().readClock(stamp) != 0) {
    commErrorFlag = 1;
    return false;
  }
  return true;
}

void resetCalibrationsForMeasurement() {
  uint32_t stamp;
  if (!readStationTimeStamp(stamp)) return;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    if (!channelCalibratable(channels[k])) continue;
    channels[k].calAlpha = 1.0f;
    channels[k].calBeta = 0.0f;
    appendCoefficients(k, stamp, 1.0f, 0.0f);
  }
}

void resetNewlyCalibratableChannels() {
  uint32_t stamp;
  if (!readStationTimeStamp(stamp)) return;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k) {
    // Picks channels that become calibratable through the edit. This must run before the edits
    // reach channels, or the two tables would agree and none would be found.
    if (!channelCalibratable(channelEdits[k]) || channelCalibratable(channels[k])) continue;
    channelEdits[k].calAlpha = 1.0f;
    channelEdits[k].calBeta = 0.0f;
    appendCoefficients(k, stamp, 1.0f, 0.0f);
  }
}

void logLoadedCalibrations() {
  if (programMode != MODE_MEASURING) return;
  uint32_t stamp;
  if (!readStationTimeStamp(stamp)) return;
  for (int16_t k = 0; k < CHANNEL_COUNT; ++k)
    if (channelCalibratable(channels[k]) && calibrationLoadSelection[k])
      appendCoefficients(k, stamp, channels[k].calAlpha, channels[k].calBeta);
}
