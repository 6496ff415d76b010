#pragma once
// Calibration files *.KCL: the magic of the configuration image, 24 flags and
// 24 pairs α, β, 246 bytes little-endian.

#include <cstdint>

#include "config/config.h"

constexpr int CALIBRATION_FILE_BYTES = 246;
constexpr int CALIBRATION_FILE_HEAD_BYTES = 6;
constexpr int CALIBRATION_FILE_FLAGS_OFFSET = 6;
constexpr int CALIBRATION_FILE_PAIRS_OFFSET = 54;

struct CalibrationFileBuffer {
  int16_t present[CHANNEL_COUNT];  // 1 = the channel's pair is in the file
  float pairs[CHANNEL_COUNT][2];   // α, β
};
static_assert(sizeof(CalibrationFileBuffer) == CALIBRATION_FILE_BYTES - CALIBRATION_FILE_HEAD_BYTES);

// Fixed bounds of the coefficients: the calibration dialog never stores
// anything outside them, and a file pair outside them counts as absent.
constexpr float CAL_ALPHA_LOWEST = 0.2f;
constexpr float CAL_ALPHA_HIGHEST = 5.0f;
constexpr float CAL_BETA_LARGEST = 9999999.0f;
bool calibrationPairAcceptable(float alpha, float beta);

/// What the calibration commands share while the program runs.
struct CalibrationFileState {
  /// The one buffer both calibration commands use.
  CalibrationFileBuffer loadedCalibrations = {};
  /// The name last chosen in their file dialogs (empty at start-up).
  char calibrationFileName[13] = {};
};
extern CalibrationFileState calibrationFileState;
inline CalibrationFileBuffer& loadedCalibrations = calibrationFileState.loadedCalibrations;
inline char (&calibrationFileName)[13] = calibrationFileState.calibrationFileName;

constexpr int16_t CALIBRATION_FILE_OK = 0;
constexpr int16_t CALIBRATION_FILE_ACCESS = 1;  // open, read, write or close failed
constexpr int16_t CALIBRATION_FILE_FORMAT = 2;  // the first six bytes are not ours

/// The file image of a buffer.
void encodeCalibrationFile(const CalibrationFileBuffer& buffer,
                           uint8_t bytes[CALIBRATION_FILE_BYTES]);
/// Reads an image of length bytes (a file may be longer than its 246 bytes).
/// On CALIBRATION_FILE_OK the buffer holds the flags and pairs, with every
/// pair that is not finite or outside the dialog's fixed bounds marked absent;
/// otherwise it is unchanged.
int16_t decodeCalibrationFile(const uint8_t* bytes, uint32_t length, CalibrationFileBuffer& buffer);

/// Reads directory + name into buffer; the file is closed on every path.
int16_t readCalibrationFile(const char* directory, const char* name, CalibrationFileBuffer& buffer);
/// Writes a temporary file beside the target and renames it when complete, so
/// a failed save leaves the former file as it was.
int16_t writeCalibrationFile(const char* directory, const char* name,
                             const CalibrationFileBuffer& buffer);
