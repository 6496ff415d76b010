/*
 * Turns one sample and the channel settings of its measurement into the block of 16-bit words
 * served over Modbus. registerMapFill rebuilds the whole map on each call, except the heartbeat
 * word, which registerMapSetHeartbeat changes on its own. Values of 32 bits are split by put32 and
 * joined again by registerMapWord32, which needs the same word order to get the value back.
 */
#include "gateway/register_map.h"

#include <bit>
#include <cmath>
#include <limits>

#include "state/time_stamp.h"

namespace {

// The float 1.0 has the bits 0x3F800000: high first stores 0x3F80, 0x0000, low first 0x0000,
// 0x3F80.
void put32(uint16_t* words, uint32_t value, int16_t wordOrder) {
  const uint16_t high = static_cast<uint16_t>(value >> 16);
  const uint16_t low = static_cast<uint16_t>(value);
  words[0] = wordOrder == WORD_ORDER_LOW_FIRST ? low : high;
  words[1] = wordOrder == WORD_ORDER_LOW_FIRST ? high : low;
}

}  // namespace

void registerMapFill(RegisterMap& map, const GatewayMeasurement* measurement,
                     const SampleRecord* newest, uint32_t sampleCount, int64_t epochSeconds,
                     int16_t wordOrder, bool stale) {
  // The reset below zeroes every word, so the heartbeat has to be carried across it.
  const uint16_t heartbeat = map.words[REGISTER_HEARTBEAT];
  map = {};
  map.words[REGISTER_HEARTBEAT] = heartbeat;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    const bool inUse = measurement != nullptr && measurement->channels[ch].inUse;
    float value = nan;
    uint16_t status = inUse ? REGISTER_STATUS_IN_USE : 0;
    if (inUse && stale) status |= REGISTER_STATUS_STALE;
    // A channel without a plain number keeps NaN in its value words, and the status bits tell why.
    // A stale channel that has a number reads 1 + 8 + 16 = 25.
    if (inUse && newest != nullptr) {
      switch (gatewayValueKind(newest->values[ch])) {
        case GATEWAY_VALUE_PLAIN:
          value = newest->values[ch];
          status |= REGISTER_STATUS_VALUE;
          break;
        case GATEWAY_VALUE_LOW: status |= REGISTER_STATUS_LOW; break;
        case GATEWAY_VALUE_HIGH: status |= REGISTER_STATUS_HIGH; break;
        default: break;
      }
    }
    put32(map.words + REGISTER_VALUES + 2 * ch, std::bit_cast<uint32_t>(value), wordOrder);
    map.words[REGISTER_STATUS + ch] = status;
  }
  // Without a sample, the epoch and calendar words stay 0 from the reset.
  if (newest != nullptr) {
    put32(map.words + REGISTER_EPOCH, static_cast<uint32_t>(epochSeconds), wordOrder);
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    unpackTimeStamp(newest->stationStamp, year, month, day, hour, minute, second);
    const uint16_t calendar[6] = {year, month, day, hour, minute, second};
    for (int i = 0; i < 6; ++i) map.words[REGISTER_CALENDAR + i] = calendar[i];
  }
  put32(map.words + REGISTER_SAMPLE_COUNT, sampleCount, wordOrder);
}

void registerMapSetHeartbeat(RegisterMap& map, uint16_t heartbeat) {
  map.words[REGISTER_HEARTBEAT] = heartbeat;
}

uint32_t registerMapWord32(const uint16_t* words, int16_t wordOrder) {
  const uint32_t first = words[0], second = words[1];
  return wordOrder == WORD_ORDER_LOW_FIRST ? (second << 16 | first) : (first << 16 | second);
}
