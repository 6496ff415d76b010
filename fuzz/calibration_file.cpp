// Arbitrary bytes as a calibration file: reading gives only its three
// results, a refused file leaves the buffer alone, every pair taken is one the
// dialog could have stored, and what was read is written and read back the
// same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_drive.h"

#include "config/calibration_file.h"
#include "platform/files.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path dir = mapFuzzDrive("kvor-fuzz-calibration-");
  {
    std::ofstream out(dir / "F.KCL", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  CalibrationFileBuffer buffer;
  std::memset(&buffer, 0x5A, sizeof buffer);
  CalibrationFileBuffer untouched = buffer;
  const int16_t result = readCalibrationFile("C:\\", "F.KCL", buffer);
  check(result == CALIBRATION_FILE_OK || result == CALIBRATION_FILE_ACCESS ||
        result == CALIBRATION_FILE_FORMAT);
  CalibrationFileBuffer direct = untouched;
  check(decodeCalibrationFile(data, static_cast<uint32_t>(size), direct) == result);
  if (result != CALIBRATION_FILE_OK) {
    check(std::memcmp(&buffer, &untouched, sizeof buffer) == 0);
    return 0;
  }
  check(std::memcmp(&buffer, &direct, sizeof buffer) == 0);
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    check(buffer.present[k] == 0 || buffer.present[k] == 1);
    if (buffer.present[k] == 1)
      check(calibrationPairAcceptable(buffer.pairs[k][0], buffer.pairs[k][1]));
  }
  check(writeCalibrationFile("C:\\", "G.KCL", buffer) == CALIBRATION_FILE_OK);
  CalibrationFileBuffer again = untouched;
  check(readCalibrationFile("C:\\", "G.KCL", again) == CALIBRATION_FILE_OK);
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    check(again.present[k] == buffer.present[k]);
    if (buffer.present[k] == 1)
      check(std::memcmp(again.pairs[k], buffer.pairs[k], sizeof again.pairs[k]) == 0);
  }
  return 0;
}
