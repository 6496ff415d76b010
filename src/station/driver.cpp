/*
 * Fits the station's commands to the routine table through which measurement control works. The
 * wrappers turn typed arguments into raw codes, counts and blocks on the way out, and raw replies
 * into a status, a packed time stamp or a header on the way back. Commands whose signatures
 * already match go into the table directly. A failed exchange is passed up as 1.
 */
#include "station/driver.h"

#include <cmath>
#include <cstring>

#include "state/time_stamp.h"

namespace {

int16_t rangeCounts(float value, float countsPerUnit) {
  // Cuts towards zero: 123.9 becomes 123 and -123.9 becomes -123.
  float counts = std::trunc(value * countsPerUnit);
  // Limits come before the cast, since converting a float outside the int16_t range is undefined.
  // The negated comparison is also true for NaN, which therefore ends at the lower limit.
  if (!(counts >= -32768.0f)) return -32768;  // also NaN
  if (counts > 32767.0f) return 32767;
  return static_cast<int16_t>(counts);
}

int16_t readStatus(StationStatus& status) {
  int16_t state = 0, flags = 0, waiting = 0;
  if (readStationStatus(state, flags, waiting) != 0) return 1;
  // Both values were widened from single bytes, so narrowing them loses nothing.
  status.state = static_cast<uint8_t>(state);
  status.flags = static_cast<uint8_t>(flags);
  status.waiting = waiting;
  return 0;
}

int16_t start(int16_t samplingCode) {
  return stationControl(samplingCode, STATION_ACTION_START);
}
int16_t end() {
  return stationControl(0, STATION_ACTION_END);
}
int16_t erase() {
  return stationControl(0, STATION_ACTION_ERASE);
}

int16_t setClock(const DosDate& date, const DosTime& time) {
  return setStationClock(static_cast<int16_t>(date.year), date.month, date.day, time.hour,
                         time.minute, time.second);
}

int16_t readClock(uint32_t& stamp) {
  // Set only by a successful read, so the result must be tested before they are packed.
  int16_t year, month, day, hour, minute, second;
  if (readStationClock(year, month, day, hour, minute, second) != 0) return 1;
  stamp = packTimeStamp(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                        static_cast<uint8_t>(minute), static_cast<uint8_t>(second));
  return 0;
}

int16_t configureInputs(const StationInput inputs[STATION_INPUTS]) {
  int16_t codes[STATION_INPUTS];
  InputRange ranges[STATION_INPUTS];
  encodeStationInputs(inputs, codes, ranges);
  return setInputConfiguration(codes, ranges);
}

int16_t writeHeader(const char name[HEADER_NAME_BYTES], const char* directory,
                    const char* fileName) {
  uint8_t block[STATION_BLOCK_BYTES];
  buildMeasurementHeader(name, directory, fileName, block);
  return writeStationBlock(0, block);
}

int16_t readHeader(StationMeasurementHeader& header) {
  uint8_t block[STATION_BLOCK_BYTES];
  if (readStationBlock(0, block) != 0) return 1;
  // Cleared only after a successful read; a failed exchange leaves the caller's header unchanged.
  header = {};
  header.valid = measurementHeaderValid(block);
  // An invalid header still counts as a successful read, so callers must look at valid as well as
  // the result.
  if (!header.valid) return 0;
  // Each destination is one byte longer than its field and already zeroed, so the text is
  // terminated even when the station's field is full.
  std::memcpy(header.name, block + HEADER_NAME_OFFSET, HEADER_NAME_BYTES);
  std::memcpy(header.path, block + HEADER_PATH_OFFSET, HEADER_PATH_BYTES);
  return 0;
}

int16_t clearHeader() {
  uint8_t block[STATION_BLOCK_BYTES];
  buildClearedHeader(block);
  return writeStationBlock(0, block);
}

}  // namespace

void encodeStationInputs(const StationInput inputs[STATION_INPUTS], int16_t codes[STATION_INPUTS],
                         InputRange ranges[STATION_INPUTS]) {
  for (int m = 0; m < STATION_INPUTS; ++m) {
    const StationInput& input = inputs[m];
    // The limits of an input that is off are ignored and sent as 0.
    if (input.signal == STATION_INPUT_OFF) {
      codes[m] = INPUT_UNUSED;
      ranges[m] = InputRange{0, 0};
      continue;
    }
    // Any signal other than off and voltage is treated as a current.
    const bool voltage = input.signal == STATION_INPUT_VOLTAGE;
    const float factor = voltage ? STATION_COUNTS_PER_VOLT : STATION_COUNTS_PER_MILLIAMP;
    codes[m] = voltage ? INPUT_VOLTAGE : INPUT_CURRENT;
    ranges[m] = InputRange{rangeCounts(input.low, factor), rangeCounts(input.high, factor)};
  }
}

// The initializers must keep the member order of StationDriver, and a member left out would be a
// null pointer.
const StationDriver standardStationDriver = {
    .readStatus = readStatus,
    .start = start,
    .end = end,
    .erase = erase,
    .readCurrentValues = readCurrentValues,
    .fetchSample = fetchSample,
    .acknowledgeSample = acknowledgeSample,
    .setClock = setClock,
    .readClock = readClock,
    .configureInputs = configureInputs,
    .writeMeasurementHeader = writeHeader,
    .readMeasurementHeader = readHeader,
    .clearMeasurementHeader = clearHeader,
};
