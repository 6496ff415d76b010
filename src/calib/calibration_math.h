#pragma once
// The arithmetic of the two-point calibration: the scale positions of a
// channel, the checks of a taken point, of a typed value and of the computed
// coefficients. Pure functions; the dialog shows the messages.

#include <cstdint>

#include "config/calibration_file.h"
#include "config/config.h"

// Where a value lies: within the asked bounds, outside them but within the
// fixed ones (a question), or outside the fixed ones (refused).
constexpr int16_t CAL_INSIDE = 0;
constexpr int16_t CAL_ASK = 1;
constexpr int16_t CAL_REFUSED = 2;

struct CalibrationBounds {
  float silentLow, silentHigh;  // outside: refused
  float askedLow, askedHigh;    // outside: asked
};

// The limits of one channel in its units. Point positions are values on the
// scale (valueMin + x % of the span); distances and β are shares of the span.
struct CalibrationScale {
  CalibrationBounds point[2];
  CalibrationBounds alpha;
  CalibrationBounds beta;
  float smallestDistance;  // 1 % of the span
  float minimumDistance;   // minPointDistance % of the span
};

CalibrationScale calibrationScaleFor(const ChannelConfig& channel, const CalibrationLimits& limits);

/// CAL_INSIDE, CAL_ASK or CAL_REFUSED; a value that is not finite is refused.
int16_t calibrationBoundsCheck(const CalibrationBounds& bounds, float value);

// The fields the operator may type into, in the order of the dialog.
constexpr int16_t CAL_FIELD_REFERENCE1 = 0;
constexpr int16_t CAL_FIELD_REFERENCE2 = 1;
constexpr int16_t CAL_FIELD_ALPHA = 2;
constexpr int16_t CAL_FIELD_BETA = 3;
const CalibrationBounds& calibrationFieldBounds(const CalibrationScale& scale, int16_t field);

// The outcome of "α,ß" for two points: the first refusal (0 = none) and the
// questions asked before it, in the order distance, α, β.
constexpr int16_t CAL_REFUSE_NONE = 0;
constexpr int16_t CAL_REFUSE_DISTANCE = 1;
constexpr int16_t CAL_REFUSE_ALPHA = 2;
constexpr int16_t CAL_REFUSE_BETA = 3;
constexpr uint8_t CAL_ASK_DISTANCE = 0x01;
constexpr uint8_t CAL_ASK_ALPHA = 0x02;
constexpr uint8_t CAL_ASK_BETA = 0x04;

struct CoefficientOutcome {
  float alpha, beta;
  int16_t refusal;
  uint8_t questions;
};

CoefficientOutcome computeCoefficients(const CalibrationScale& scale, float measured1,
                                       float reference1, float measured2, float reference2);
