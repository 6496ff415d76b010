#pragma once
// The calibration limits shared by all channels.

#include <cstdint>

#include "config/config.h"

/// 0 when every minimum lies below its maximum; otherwise the first failing
/// pair: 1 point 1, 2 point 2, 3 alpha, 4 beta.
int16_t calibrationLimitsConflict(const CalibrationLimits& limits);
