// Arbitrary bytes loaded as a measurement data file, then run through the
// integral rebuild and one processed sample with the configuration they carry.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "ui/system.h"

namespace {

std::filesystem::path directory;

void setUp() {
  directory =
      std::filesystem::temp_directory_path() /
      ("kvor-fuzz-data-" + std::to_string(std::rand()) + std::to_string(uintptr_t(&directory)));
  std::filesystem::create_directories(directory);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  });
  dosResetFiles();
  dosMapDrive('C', directory.c_str());
  dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
  emsConfigure(128);
  if (SampleStore::open() != 0) std::abort();
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  {
    std::ofstream out(directory / "FUZZ.KDT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  resetConfiguration();
  resetProcessingState();
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "FUZZ.KDT");
  int16_t result = DataFile::load();
  check(result == 0 || result == 1);
  check(criticalErrorCode == 0);
  check(sampleCount >= 0 && sampleCount <= sampleCapacity);
  check(noteCount >= 0 && noteCount <= NOTE_LIMIT);
  check(calibrationEventCount >= 0 && calibrationEventCount <= CALIBRATION_EVENT_LIMIT);
  if (result == 1) return 0;
  check(size >= DATA_FILE_HEADER_BYTES);
  check(writtenSampleCount == sampleCount);
  rebuildIntegrals();
  check(integralCount >= 0 && integralCount <= integralCapacity);
  computeInputCoefficients();
  std::memcpy(sampleRaw, data + 16, sizeof sampleRaw);
  std::memcpy(currentRaw, data + 48, sizeof currentRaw);
  std::memcpy(&stationTimeStamp, data + 80, sizeof stationTimeStamp);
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
