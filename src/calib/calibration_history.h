#pragma once
// The full-screen table of the calibration events of the current measurement.

#include <cstdint>

/// Runs the view until Esc; with no events it shows nothing.
void showCalibrationHistory();
/// The event selected when the view was last left (0 at start).
extern int16_t historyRemembered;
