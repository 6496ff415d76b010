#pragma once
// The full-screen table of the calibration events of the current measurement.

#include <cstdint>

/// Runs the view until Esc; with no events it shows nothing.
void showCalibrationHistory();
/// What the view keeps while the program runs.
struct CalibrationHistoryState {
  /// The event selected when the view was last left (0 at start).
  int16_t remembered = 0;
};
extern CalibrationHistoryState calibrationHistoryState;
inline int16_t& historyRemembered = calibrationHistoryState.remembered;
