#pragma once
// The rule for a value range (Min..Max), shared by the channel dialog and the
// graph scale: Max - Min at least the smallest step of the decimals shown and
// at most RANGE_SPAN_MAXIMUM.

#include <cstdint>

constexpr int16_t RANGE_DECIMALS_MAX = 7;
inline constexpr float RANGE_MINIMUM_STEPS[RANGE_DECIMALS_MAX + 1] = {
    100.0f, 10.0f, 1.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 0.000001f};
constexpr double RANGE_SPAN_MAXIMUM = 19999999.0;  // not representable in float
/// Typed decimal values are not exact in binary: a difference of exactly one
/// step must still pass, so the step is taken this much smaller.
constexpr double RANGE_STEP_TOLERANCE = 1e-4;

/// The smallest allowed Max - Min for a number of decimals 0..7 (clamped).
float rangeMinimumStep(int16_t decimals);
/// 1 when Max - Min is at least the minimum step and at most 19999999 (a NaN
/// fails).
int16_t rangeDifferenceValid(float minValue, float maxValue, int16_t decimals);
