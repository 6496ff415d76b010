#pragma once
// The dialog that edits the calibration limits shared by all channels.

#include <cstdint>

#include "config/config.h"

/// Runs "Kalibrace - omezení hodnot"; on confirmation the limits are stored and
/// the configuration is saved, on Esc nothing changes.
void editCalibrationLimits();

/// 0 when every minimum lies below its maximum; otherwise the first failing
/// pair: 1 point 1, 2 point 2, 3 alpha, 4 beta.
int16_t calibrationLimitsConflict(const CalibrationLimits& limits);
