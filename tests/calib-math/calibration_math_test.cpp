/*
 * Feeds tables of inputs to the calibration and history-list arithmetic and compares the results
 * with worked figures, without opening a dialog. The calibration half turns a channel range and a
 * set of percentage limits into a scale, then uses that scale both to compute alpha and beta from
 * two points and to judge single values. The history half treats the visible list as a first index
 * plus a selected row, so the event meant is their sum. A case's description or inputs are printed
 * on failure, which tells table rows apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calib/calibration_math.h"
#include "calib/history_window.h"
#include "config/config.h"
#include "ui/keys.h"

namespace {

// Shares are percentages of the span: point 1 at -20..20, point 2 at 80..120, at least 50 between
// the points, and beta at -20..20. Alpha's 0.8..1.2 is absolute. The expected values below depend
// on these numbers.
const CalibrationLimits DEFAULTS = {-20, 20, 80, 120, 50, 0.8f, 1.2f, -20, 20};

// The kind and range are set after setDefaultChannel, because in the other order the defaults
// could overwrite them.
ChannelConfig rangeOf(float low, float high) {
  ChannelConfig c{};
  setDefaultChannel(c, 0);
  c.kind = CHANNEL_PHYSICAL;
  c.valueMin = low;
  c.valueMax = high;
  return c;
}

TEST(CalibrationCoefficients, WorkedExamples) {
  // Alpha is (k2 - k1) / (m2 - m1) and beta is k1 - alpha * m1: points 100/100 and 900/1100 give
  // 1000 / 800 = 1.25 and 100 - 125 = -25. Distance counts for the k values too: m 0 and 1000 with
  // k 0 and 100 still asks, since 100 is below half the span. Equal m values are refused even when
  // the span is 0, where alpha would need a division by zero.
  struct Case {
    const char* what;
    float low, high;
    float m1, k1, m2, k2;
    int16_t refusal;
    uint8_t questions;
    float alpha, beta;  // checked when nothing is refused
  } cases[] = {
      {"0..1000, 102/895 to 100/900", 0, 1000, 102, 100, 895, 900, CAL_REFUSE_NONE, 0,
       800.0f / 793.0f, 100.0f - 800.0f / 793.0f * 102.0f},
      {"only point 2 taken, point 1 counts as 0 = 0", 0, 1000, 0, 0, 880, 900, CAL_REFUSE_NONE, 0,
       900.0f / 880.0f, 0.0f},
      {"10 units apart: not too small, but below 50 %", 0, 1000, 100, 100, 110, 110,
       CAL_REFUSE_NONE, CAL_ASK_DISTANCE, 1.0f, 0.0f},
      {"9 units apart: too small", 0, 1000, 100, 100, 109, 109, CAL_REFUSE_DISTANCE, 0, 0, 0},
      {"-50..150: 100 apart is half the span", -50, 150, 0, 0, 100, 100, CAL_REFUSE_NONE, 0, 1.0f,
       0.0f},
      {"-50..150: 99 apart asks", -50, 150, 0, 0, 99, 99, CAL_REFUSE_NONE, CAL_ASK_DISTANCE, 1.0f,
       0.0f},
      {"900..1100 with points 920 and 1080", 900, 1100, 920, 920, 1080, 1080, CAL_REFUSE_NONE, 0,
       1.0f, 0.0f},
      {"900..1100 with a small offset", 900, 1100, 920, 925, 1080, 1085, CAL_REFUSE_NONE, 0, 1.0f,
       5.0f},
      {"-1000..0 with equal points", -1000, 0, -500, -500, -500, -400, CAL_REFUSE_DISTANCE, 0, 0,
       0},
      {"equal points on a channel without a span", 0, 0, 5, 5, 5, 6, CAL_REFUSE_DISTANCE, 0, 0, 0},
      {"alpha 1.25 asks", 0, 1000, 100, 100, 900, 1100, CAL_REFUSE_NONE, CAL_ASK_ALPHA, 1.25f,
       -25.0f},
      {"alpha 6 refused after the distance question", 0, 1000, 100, 0, 200, 600,
       CAL_REFUSE_ALPHA, CAL_ASK_DISTANCE, 0, 0},
      {"alpha 0.1 refused", 0, 1000, 0, 0, 1000, 100, CAL_REFUSE_ALPHA, CAL_ASK_DISTANCE, 0, 0},
      {"beta beyond 9999999 refused", 0, 1000, -100, 10000000, 900, 10001000, CAL_REFUSE_BETA,
       0, 0, 0},
      {"beta 300 asks (beyond 20 % of the span)", 0, 1000, 100, 400, 900, 1200, CAL_REFUSE_NONE,
       CAL_ASK_BETA, 1.0f, 300.0f},
      {"900..1100: beta 0 lies within the limits", 900, 1100, 950, 950, 1070, 1070,
       CAL_REFUSE_NONE, 0, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const CalibrationScale s = calibrationScaleFor(rangeOf(c.low, c.high), DEFAULTS);
    const CoefficientOutcome o = computeCoefficients(s, c.m1, c.k1, c.m2, c.k2);
    EXPECT_EQ(o.refusal, c.refusal) << c.what;
    // Questions are compared for refused cases as well: a question raised before a later refusal
    // stays set, as with alpha 6, where points 100 apart ask about distance first.
    EXPECT_EQ(o.questions, c.questions) << c.what;
    if (c.refusal != CAL_REFUSE_NONE) continue;
    EXPECT_NEAR(o.alpha, c.alpha, 1e-5) << c.what;
    EXPECT_NEAR(o.beta, c.beta, 1e-3) << c.what;
    EXPECT_TRUE(std::isfinite(o.alpha) && std::isfinite(o.beta)) << c.what;
  }
}

// The tolerances are half a unit of the last digit quoted: 800 / 793 is 1.008827 and 100 -
// 1.008827 * 102 is about -2.9004.
TEST(CalibrationCoefficients, TheFirstExampleMatchesItsFigures) {
  const CalibrationScale s = calibrationScaleFor(rangeOf(0, 1000), DEFAULTS);
  const CoefficientOutcome o = computeCoefficients(s, 102, 100, 895, 900);
  EXPECT_NEAR(o.alpha, 1.00883f, 5e-6);
  EXPECT_NEAR(o.beta, -2.90f, 5e-3);
}

TEST(CalibrationScale, PointsOnTheScaleDistancesAndBetaAsShares) {
  // The span is 200 and shares count from the lower end, 900. Point 1 is asked about outside 900 -
  // 40 to 900 + 40, and the outer limits lie one full span either side of its nominal place.
  // Beta's share is a plain offset, so it stays -40..40 without the 900.
  const CalibrationScale s = calibrationScaleFor(rangeOf(900, 1100), DEFAULTS);
  EXPECT_FLOAT_EQ(s.point[0].silentLow, 700);
  EXPECT_FLOAT_EQ(s.point[0].silentHigh, 1100);
  EXPECT_FLOAT_EQ(s.point[0].askedLow, 860);
  EXPECT_FLOAT_EQ(s.point[0].askedHigh, 940);
  EXPECT_FLOAT_EQ(s.point[1].silentLow, 900);
  EXPECT_FLOAT_EQ(s.point[1].silentHigh, 1300);
  EXPECT_FLOAT_EQ(s.point[1].askedLow, 1060);
  EXPECT_FLOAT_EQ(s.point[1].askedHigh, 1140);
  EXPECT_FLOAT_EQ(s.smallestDistance, 2);
  EXPECT_FLOAT_EQ(s.minimumDistance, 100);
  EXPECT_FLOAT_EQ(s.beta.askedLow, -40);
  EXPECT_FLOAT_EQ(s.beta.askedHigh, 40);
}

TEST(CalibrationScale, TypedAndTakenValues) {
  const CalibrationScale s = calibrationScaleFor(rangeOf(0, 1000), DEFAULTS);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Limits are inclusive: beta 200 is inside and 201 asks, reference 1 at -1000 asks and -1001 is
  // refused. NaN has to end as refused although comparisons with it are false, so a check written
  // as "refuse if below or above" would let it through.
  struct Case {
    int16_t field;
    float value;
    int16_t where;
  } cases[] = {
      {CAL_FIELD_ALPHA, 300, CAL_REFUSED},    {CAL_FIELD_ALPHA, 1.5f, CAL_ASK},
      {CAL_FIELD_ALPHA, 1.2f, CAL_INSIDE},    {CAL_FIELD_ALPHA, 5, CAL_ASK},
      {CAL_FIELD_ALPHA, 0.19f, CAL_REFUSED},  {CAL_FIELD_ALPHA, nan, CAL_REFUSED},
      {CAL_FIELD_BETA, 200, CAL_INSIDE},      {CAL_FIELD_BETA, 201, CAL_ASK},
      {CAL_FIELD_BETA, -9999999, CAL_ASK},    {CAL_FIELD_BETA, 1e8f, CAL_REFUSED},
      {CAL_FIELD_BETA, -inf, CAL_REFUSED},    {CAL_FIELD_REFERENCE1, -1000, CAL_ASK},
      {CAL_FIELD_REFERENCE1, -1001, CAL_REFUSED}, {CAL_FIELD_REFERENCE1, 200, CAL_INSIDE},
      {CAL_FIELD_REFERENCE2, 0, CAL_ASK},     {CAL_FIELD_REFERENCE2, -1, CAL_REFUSED},
      {CAL_FIELD_REFERENCE2, 1200, CAL_INSIDE}, {CAL_FIELD_REFERENCE2, 2001, CAL_REFUSED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(calibrationBoundsCheck(calibrationFieldBounds(s, c.field), c.value), c.where)
        << "field " << c.field << " value " << c.value;
}

TEST(HistoryWindow, Opening) {
  // The window holds 20 rows. The remembered event is first cut to the last index, then placed on
  // row 9 where the list allows: 50 of 100 gives first 41. Near the end first stops at count - 20,
  // so 90 gives 80 and row 10; lists of up to 20 events start at 0.
  struct Case {
    int16_t count, remembered, first, selected;
  } cases[] = {
      {100, 50, 41, 9}, {100, 99, 80, 19}, {100, 0, 0, 0},  {100, 5, 0, 5},
      {100, 120, 80, 19}, {5, 3, 0, 3},    {5, 9, 0, 4},    {21, 20, 1, 19},
      {20, 19, 0, 19},  {1, 0, 0, 0},     {100, 90, 80, 10},
  };
  for (const Case& c : cases) {
    const HistoryWindow w = historyOpeningWindow(c.count, c.remembered);
    EXPECT_EQ(w.first, c.first) << c.count << " events, remembered " << c.remembered;
    EXPECT_EQ(w.selected, c.selected) << c.count << " events, remembered " << c.remembered;
  }
}

TEST(HistoryWindow, Keys) {
  // The result says whether the position moved, so a key at the end of the list or an unknown key
  // gives false. Paging moves first by 20 and keeps the row, but on reaching an end it also
  // selects the outermost event: 70 with row 0 goes to 80 with row 19, not row 0.
  struct Case {
    int16_t count, first, selected, key;
    bool changed;
    int16_t firstAfter, selectedAfter;
  } cases[] = {
      {100, 70, 0, KEY_PGDN, true, 80, 19},  {100, 40, 5, KEY_PGDN, true, 60, 5},
      {100, 80, 19, KEY_PGDN, false, 80, 19}, {10, 0, 3, KEY_PGDN, true, 0, 9},
      {100, 30, 4, KEY_PGUP, true, 10, 4},   {100, 10, 4, KEY_PGUP, true, 0, 0},
      {100, 0, 0, KEY_PGUP, false, 0, 0},    {100, 50, 3, KEY_CTRL_PGUP, true, 0, 0},
      {100, 50, 3, KEY_CTRL_PGDN, true, 80, 19}, {7, 0, 1, KEY_CTRL_PGDN, true, 0, 6},
      {5, 0, 4, KEY_DOWN, false, 0, 4},      {5, 0, 3, KEY_DOWN, true, 0, 4},
      {100, 10, 19, KEY_DOWN, true, 11, 19}, {100, 80, 19, KEY_DOWN, false, 80, 19},
      {100, 10, 0, KEY_UP, true, 9, 0},      {100, 0, 0, KEY_UP, false, 0, 0},
      {100, 10, 5, KEY_UP, true, 10, 4},     {100, 10, 5, 'x', false, 10, 5},
  };
  for (const Case& c : cases) {
    // The window is rebuilt for each case because historyMove changes it in place.
    HistoryWindow w{c.first, c.selected};
    EXPECT_EQ(historyMove(w, c.count, c.key), c.changed)
        << "key " << c.key << " from " << c.first << "/" << c.selected << " of " << c.count;
    EXPECT_EQ(w.first, c.firstAfter) << "key " << c.key << " from " << c.first;
    EXPECT_EQ(w.selected, c.selectedAfter) << "key " << c.key << " from " << c.first;
  }
}

TEST(HistoryWindow, KnobArithmeticDoesNotWrap) {
  // The knob travels 345 pixels from 58 to 403, as 58 + index * 345 / (count - 1) in whole
  // numbers. Index 95 already makes the product 32775, just beyond a signed 16-bit value, so it
  // needs a wider type. A single event must give 58 without dividing by count - 1.
  struct Case {
    int16_t index, count, top;
  } cases[] = {
      {0, 1, 58},     {0, 100, 58},     {99, 100, 403},     {95, 100, 58 + 95 * 345 / 99},
      {1000, 2048, 58 + 1000 * 345 / 2047}, {2047, 2048, 403}, {50, 101, 58 + 345 / 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(historyKnobTop(c.index, c.count), c.top) << c.index << " of " << c.count;
}

}  // namespace
