/*
 * Compares the four pairs in turn; equal values or a NaN count as conflicts.
 */
#include "calib/limits.h"

int16_t calibrationLimitsConflict(const CalibrationLimits& l) {
  if (!(l.point1Min < l.point1Max)) return 1;
  if (!(l.point2Min < l.point2Max)) return 2;
  if (!(l.alphaMin < l.alphaMax)) return 3;
  if (!(l.betaMin < l.betaMax)) return 4;
  return 0;
}
