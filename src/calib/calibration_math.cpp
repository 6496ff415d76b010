/*
 * Turns percentage limits into the units of a channel and judges values against them.
 * calibrationScaleFor builds the limits once per channel; calibrationBoundsCheck and
 * computeCoefficients then work from that scale alone. A refusal ends the computation at once,
 * while questions gather as bits for the caller to ask.
 */
#include "calib/calibration_math.h"

#include <cmath>

namespace {

// On a scale of 20 to 120, 0 % is 20, -100 % is -80 and 200 % is 220.
float position(const ChannelConfig& c, float percent) {
  return c.valueMin + percent * (c.valueMax - c.valueMin) / 100.0f;
}

// Leaves out valueMin because distances and β are differences: on a scale of 20 to 120, 5 % is 5.
float share(const ChannelConfig& c, float percent) {
  return percent * (c.valueMax - c.valueMin) / 100.0f;
}

bool outside(float low, float high, float v) {
  return v < low || v > high;
}

}  // namespace

CalibrationScale calibrationScaleFor(const ChannelConfig& c, const CalibrationLimits& l) {
  CalibrationScale s{};
  s.point[0] = {position(c, -100.0f), position(c, 100.0f), position(c, l.point1Min),
                position(c, l.point1Max)};
  s.point[1] = {position(c, 0.0f), position(c, 200.0f), position(c, l.point2Min),
                position(c, l.point2Max)};
  s.alpha = {CAL_ALPHA_LOWEST, CAL_ALPHA_HIGHEST, l.alphaMin, l.alphaMax};
  s.beta = {-CAL_BETA_LARGEST, CAL_BETA_LARGEST, share(c, l.betaMin), share(c, l.betaMax)};
  s.smallestDistance = share(c, 1.0f);
  s.minimumDistance = share(c, l.minPointDistance);
  return s;
}

int16_t calibrationBoundsCheck(const CalibrationBounds& b, float v) {
  // The finite check is needed because comparisons with NaN are false, so outside would let NaN
  // through. A value equal to a bound lies within it.
  if (!std::isfinite(v) || outside(b.silentLow, b.silentHigh, v)) return CAL_REFUSED;
  if (outside(b.askedLow, b.askedHigh, v)) return CAL_ASK;
  return CAL_INSIDE;
}

const CalibrationBounds& calibrationFieldBounds(const CalibrationScale& s, int16_t field) {
  switch (field) {
    case CAL_FIELD_REFERENCE1:
      return s.point[0];
    case CAL_FIELD_REFERENCE2:
      return s.point[1];
    case CAL_FIELD_ALPHA:
      return s.alpha;
    default:
      return s.beta;
  }
}

CoefficientOutcome computeCoefficients(const CalibrationScale& s, float measured1,
                                       float reference1, float measured2, float reference2) {
  CoefficientOutcome out{0.0f, 0.0f, CAL_REFUSE_NONE, 0};
  // Absolute distances let the two points come in either order; the signed differences further
  // down keep the sign of the slope.
  const float dXm = std::fabs(measured2 - measured1);
  const float dXk = std::fabs(reference2 - reference1);
  // Equal points give α = 0/0 whatever the span says.
  if (!(dXm > 0.0f) || !std::isfinite(dXm) || !std::isfinite(dXk) || dXm < s.smallestDistance ||
      dXk < s.smallestDistance) {
    out.refusal = CAL_REFUSE_DISTANCE;
    return out;
  }
  if (dXm < s.minimumDistance || dXk < s.minimumDistance) out.questions |= CAL_ASK_DISTANCE;
  // Measured 10 and 90 with references 10 and 110 give α = 100 / 80 = 1.25 and β = 10 - 12.5 =
  // -2.5.
  out.alpha = (reference2 - reference1) / (measured2 - measured1);
  out.beta = reference1 - out.alpha * measured1;
  const int16_t alpha = calibrationBoundsCheck(s.alpha, out.alpha);
  if (alpha == CAL_REFUSED) {
    out.refusal = CAL_REFUSE_ALPHA;
    return out;
  }
  if (alpha == CAL_ASK) out.questions |= CAL_ASK_ALPHA;
  const int16_t beta = calibrationBoundsCheck(s.beta, out.beta);
  if (beta == CAL_REFUSED) {
    out.refusal = CAL_REFUSE_BETA;
    return out;
  }
  if (beta == CAL_ASK) out.questions |= CAL_ASK_BETA;
  return out;
}
