/*
 * Converts the calibration buffer to and from a file image of fixed size and moves that image
 * through DOS calls. After the head come a two-byte flag per channel and then two four-byte floats
 * per channel, low byte first. Reading checks the image before the caller's buffer is touched, and
 * writing replaces the target only at the commit. Each DOS result passes through failed, which
 * also takes criticalErrorCode into account.
 */
#include "config/calibration_file.h"

#include <cmath>
#include <cstring>

#include "base/byte_order.h"
#include "platform/drive.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "state/state.h"

CalibrationFileState calibrationFileState;

namespace {

void resetCalibrationFileState() { calibrationFileState = {}; }
const StateReset calibrationFileStateReset(resetCalibrationFileState);

// The version is part of the comparison, so a file with another version is reported as a format
// error.
constexpr uint8_t CALIBRATION_MAGIC[CALIBRATION_FILE_HEAD_BYTES] = {
    'K', 'V', 'O', 'R', CONFIG_VERSION_MAJOR, CONFIG_VERSION_MINOR};
constexpr int PATH_CAPACITY = 160;

// Clears the critical error after reading it, so that the next call is judged only by its own.
bool failed(uint16_t dosResult) {
  const bool bad = dosResult != DOS_OK || criticalErrorCode != 0;
  criticalErrorCode = 0;
  return bad;
}

}  // namespace

// The limits themselves are accepted. The decoder relies on this check to keep a damaged pair from
// being offered for loading.
bool calibrationPairAcceptable(float alpha, float beta) {
  return std::isfinite(alpha) && std::isfinite(beta) && alpha >= CAL_ALPHA_LOWEST &&
         alpha <= CAL_ALPHA_HIGHEST && beta >= -CAL_BETA_LARGEST && beta <= CAL_BETA_LARGEST;
}

void encodeCalibrationFile(const CalibrationFileBuffer& b, uint8_t bytes[CALIBRATION_FILE_BYTES]) {
  std::memcpy(bytes, CALIBRATION_MAGIC, sizeof CALIBRATION_MAGIC);
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    // Only the value 1 counts as present; any other is written as 0.
    const uint16_t flag = b.present[k] == 1 ? 1 : 0;
    bytes[CALIBRATION_FILE_FLAGS_OFFSET + 2 * k] = static_cast<uint8_t>(flag);
    bytes[CALIBRATION_FILE_FLAGS_OFFSET + 2 * k + 1] = 0;
    // Pairs of channels without a calibration are written as zeros.
    for (int j = 0; j < 2; ++j) {
      const float v = flag == 1 ? b.pairs[k][j] : 0.0f;
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      // The second value of channel index 2 lies 8 * 2 + 4 = 20 bytes into the pairs.
      uint8_t* out = bytes + CALIBRATION_FILE_PAIRS_OFFSET + 8 * k + 4 * j;
      // Shifting fixes the byte order whatever the processor: 1.0 has the bits 3F800000 and is
      // stored as 00 00 80 3F.
      for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
  }
}

int16_t decodeCalibrationFile(const uint8_t* bytes, uint32_t length, CalibrationFileBuffer& b) {
  // The order of the checks decides the error. A file too short for the head is an access error, a
  // wrong head is a format error even in a short file, and a right head with missing data is an
  // access error again.
  if (length < CALIBRATION_FILE_HEAD_BYTES) return CALIBRATION_FILE_ACCESS;
  if (std::memcmp(bytes, CALIBRATION_MAGIC, sizeof CALIBRATION_MAGIC) != 0)
    return CALIBRATION_FILE_FORMAT;
  if (length < CALIBRATION_FILE_BYTES) return CALIBRATION_FILE_ACCESS;
  // Decoding goes into a local copy, so a failing return leaves b unchanged.
  CalibrationFileBuffer read{};
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    const uint8_t* f = bytes + CALIBRATION_FILE_FLAGS_OFFSET + 2 * k;
    read.present[k] = readLeInt16(f);
    for (int j = 0; j < 2; ++j) {
      const uint8_t* in = bytes + CALIBRATION_FILE_PAIRS_OFFSET + 8 * k + 4 * j;
      const uint32_t bits = readLe32(in);
      std::memcpy(&read.pairs[k][j], &bits, 4);
    }
    // An unacceptable pair drops only its own channel; the rest of the file stays usable.
    if (read.present[k] != 1 || !calibrationPairAcceptable(read.pairs[k][0], read.pairs[k][1]))
      read.present[k] = 0;
  }
  b = read;
  return CALIBRATION_FILE_OK;
}

int16_t readCalibrationFile(const char* directory, const char* name, CalibrationFileBuffer& b) {
  char path[PATH_CAPACITY];
  if (!joinPath(path, sizeof path, directory, name)) return CALIBRATION_FILE_ACCESS;
  prepareDriveForPath(path);
  // Clears an error left from earlier, which would otherwise make the open look failed.
  criticalErrorCode = 0;
  DosHandle file;
  if (failed(file.open(path, DOS_OPEN_READ))) return CALIBRATION_FILE_ACCESS;
  uint8_t bytes[CALIBRATION_FILE_BYTES];
  uint16_t done = 0;
  const bool read = !failed(dosRead(file.get(), bytes, sizeof bytes, done));
  // Closes the file even after a failed read, which is why both results are collected before
  // either is tested.
  const bool closed = !failed(file.close());
  if (!read || !closed) return CALIBRATION_FILE_ACCESS;
  // A short read is not an error by itself; the decoder judges the number of bytes. Anything
  // beyond the fixed size is not read.
  return decodeCalibrationFile(bytes, done, b);
}

int16_t writeCalibrationFile(const char* directory, const char* name,
                             const CalibrationFileBuffer& b) {
  char target[PATH_CAPACITY];
  if (!joinPath(target, sizeof target, directory, name)) return CALIBRATION_FILE_ACCESS;
  uint8_t bytes[CALIBRATION_FILE_BYTES];
  encodeCalibrationFile(b, bytes);
  prepareDriveForPath(target);
  criticalErrorCode = 0;
  // Closed without the commit on a failed write: the old file stays.
  DosHandle file;
  if (failed(file.replaceOpen(target))) return CALIBRATION_FILE_ACCESS;
  uint16_t done = 0;
  // DOS can report success and still write fewer bytes, as on a full disk, so the count is
  // compared too.
  if (failed(dosWrite(file.get(), bytes, CALIBRATION_FILE_BYTES, done)) ||
      done != CALIBRATION_FILE_BYTES)
    return CALIBRATION_FILE_ACCESS;
  return failed(file.commitReplace()) ? CALIBRATION_FILE_ACCESS : CALIBRATION_FILE_OK;
}
