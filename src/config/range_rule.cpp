/*
 * Checks a Min..Max span against a table step picked with clamped decimals, subtracting in double
 * so that no float rounding blurs the limits.
 */
#include "config/range_rule.h"

float rangeMinimumStep(int16_t decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > RANGE_DECIMALS_MAX) decimals = RANGE_DECIMALS_MAX;
  return RANGE_MINIMUM_STEPS[decimals];
}

int16_t rangeDifferenceValid(float minValue, float maxValue, int16_t decimals) {
  const double d = static_cast<double>(maxValue) - static_cast<double>(minValue);
  const double step = rangeMinimumStep(decimals);
  return d >= step * (1.0 - RANGE_STEP_TOLERANCE) && d <= RANGE_SPAN_MAXIMUM ? 1 : 0;
}
