// Arbitrary bytes loaded as a measurement data file, then run through the
// integral rebuild and one processed sample with the configuration they carry.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_drive.h"

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "ui/system.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initialiser of a function-local static runs once, so the drive and the sample store are
  // set up on the first input only.
  static bool ready = (setUpFuzzDrive("kvor-fuzz-data-"), true);
  (void)ready;
  int16_t result = loadFuzzDataFile(data, size);
  check(result == 0 || result == 1);
  check(criticalErrorCode == 0);
  // The counts are checked before the early return, so a refused file must leave them in range as
  // well.
  check(sampleCount >= 0 && sampleCount <= sampleCapacity);
  check(noteCount >= 0 && noteCount <= NOTE_LIMIT);
  check(calibrationEventCount >= 0 && calibrationEventCount <= CALIBRATION_EVENT_LIMIT);
  if (result == 1) return 0;
  check(size >= DATA_FILE_HEADER_BYTES);
  check(writtenSampleCount == sampleCount);
  rebuildIntegrals();
  check(integralCount >= 0 && integralCount <= integralCapacity);
  computeInputCoefficients();
  // Input bytes serve a second time as raw readings and time stamp. The offsets are covered only
  // by the header size check above.
  std::memcpy(sampleRaw, data + 16, sizeof sampleRaw);
  std::memcpy(currentRaw, data + 48, sizeof currentRaw);
  std::memcpy(&stationTimeStamp, data + 80, sizeof stationTimeStamp);
  // A negative time means that no first sample is known; the stamp then becomes the origin, and
  // the integrals must be started from it before the sample is processed.
  if (firstSampleTime < 0) {
    firstSampleTime = sampleTimeFromStamp(stationTimeStamp, measurementSettings.samplingCode);
    startIntegrals();
  }
  processCurrentValues();
  processSample();
  accumulateIntegrals();
  check(integralCount <= integralCapacity && sampleCount <= sampleCapacity);
  return 0;
}
