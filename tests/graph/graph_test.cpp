/*
 * Checks how stored samples become a graph, from the axis arithmetic to the pixels on the screen.
 * Fixture tests put samples into the store, computeCurvePoints turns those in the window into rows
 * in curvePoints and into marks and gaps, and drawGraphGrid and drawCurves paint from these
 * arrays. Drawing does not recompute after a mere change of settings, so a test that calls
 * drawCurves itself computes the points first. The later tests cover when redrawing is allowed,
 * and compare curves extended sample by sample with a full computation. Settings, window and store
 * are globals that the fixture resets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/kamenicky.h"
#include "platform/video.h"
#include "platform/video_png.h"
#include "state/state.h"
#include "support/screen.h"
#include "support/temp_drive.h"
#include "ui/format.h"
#include "ui/frames.h"

namespace {

// The buffer holds VIDEO_WIDTH entries a row. The coordinates are not checked, so callers must
// stay on the screen.
int px(int x, int y) {
  return videoPixels()[y * VIDEO_WIDTH + x];
}

// True when text stands on the screen in colour with its last column at right.
bool textEndsAt(int16_t right, int16_t y, const char* text, int16_t colour) {
  return textShownAt(screenCopy(), static_cast<int16_t>(right - textWidth(text, fontNormal)), y,
                     text, fontNormal, colour);
}

// A text 50 pixels wide centred at x 83 starts at 83 - 25 + 1 = 59; an odd width is halved
// downwards.
bool textCentredAt(int16_t cx, int16_t y, const char* text, FontHandle font, int16_t colour) {
  return textShownAt(screenCopy(), static_cast<int16_t>(cx - textWidth(text, font) / 2 + 1), y,
                     text, font, colour);
}

// Starts with an empty store, the window at sample 0, the first scale and a screen filled with
// Blue. Blue marks what a routine has left untouched, so the tests count it to find the limits of
// a drawing.
class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::layout(SAMPLING_1S, 0);
    resetConfiguration();
    graphFirstSample = 0;
    graphScaleIndex = 0;
    graphPage = 0;
    graphSelectedPosition = 0;
    programMode = MODE_VIEWING;
    mainScreenVisible = 1;
    graphAutoScroll = 0;
    fillScreen(Blue);
  }
  void TearDown() override {
    SampleStore::close();
    emsConfigure(0);
    resetConfiguration();
    programMode = MODE_VIEWING;
    mainScreenVisible = 1;
    graphAutoScroll = 0;
  }

  static void useChannel(int i, const char* name, const char* units, int16_t decimals) {
    ChannelConfig& c = channels[i];
    std::memset(c.name, 0, sizeof c.name);
    std::memset(c.units, 0, sizeof c.units);
    std::strncpy(c.name, name, sizeof c.name - 1);
    std::strncpy(c.units, units, sizeof c.units - 1);
    c.decimals = decimals;
    c.kind = CHANNEL_PHYSICAL;
  }
  // Slot p of page 0 shows channel p.
  static void setSlot(int p, float min, float max, int16_t thick = 0) {
    // The colour is not set here: a test that looks for a curve's colour sets it or reads it back
    // from the slot.
    DisplaySlot& s = displaySlots[p];
    s.channel = static_cast<int16_t>(p);
    s.displayOn = 1;
    s.graphOn = 1;
    s.graphMin = min;
    s.graphMax = max;
    s.thickLine = thick;
  }
  static void addSample(int32_t time, float v0, float v1 = 0.0f, float v2 = 0.0f) {
    // Writes the record straight into the next place of the store and bypasses storeSample. A test
    // can so store repeated times, which storeSample drops, and no sampleStored hook runs, so the
    // curves stay as they were until something computes them. The count is not checked against the
    // capacity.
    SampleRecord* r = sampleSlot(sampleCount);
    std::memset(r, 0, sizeof *r);
    r->kind = RECORD_SAMPLE;
    r->sampleTime = time;
    r->values[0] = v0;
    r->values[1] = v1;
    r->values[2] = v2;
    ++sampleCount;
  }
};

// --- pure computations -------------------------------------------------

TEST(GraphScale, AxisDecimals) {
  struct Case {
    float min, max;
    int16_t decimals, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The result is -1 when the range cannot be drawn. Otherwise the decimals are cut until the
  // larger limit fits in seven digits: 1000 has four, so three decimals stay even when 9 are asked
  // for. The range must also reach 100 units of the last decimal, which is 0.1 for three decimals.
  const Case cases[] = {
      {0, 1000, 0, 0},  {0, 1000, 3, 3},       {0, 100, 6, 4},  // 7 digits leave 4
      {0, 1e6f, 6, 0},  {-12.5f, 12.5f, 2, 2}, {5, 5, 2, -1},
      {10, 5, 0, -1},   {0, 0.05f, 3, -1},     {0, 0.1f, 3, 3},
      {0, 99, 0, -1},   {0, 100, 0, 0},        {0, 0.0001f, 6, 6},
      {0, 3e7f, 0, -1}, {nan, 10, 1, -1},      {0, 1000, 9, 3},  // decimals limited to 6
      {0, nan, 2, -1},  {0, inf, 0, -1},       {-inf, 0, 0, -1}, {-inf, inf, 3, -1},
      {0, 1000, -4, 0},  // decimals from a damaged file
      // The channel dialog's rule: one step that float arithmetic makes a
      // little short passes, and 2e7 is beyond 19999999.
      {0.3f, 0.4f, 3, 3},
      {-1e7f, 1e7f, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " dec " << c.decimals);
    EXPECT_EQ(axisDecimals(c.min, c.max, c.decimals), c.expected);
  }
}

TEST(GraphScale, AxisStepChoice) {
  struct Case {
    float range, step;
  };
  // The expected step is the smallest in the table that divides the range into ten parts or fewer.
  // For 360, a step of 25 would give 14.4 parts, so 50 is taken; for 12, a step of 1 would give
  // 12, so 2.5 is taken.
  const Case cases[] = {{1000, 100},        {10, 1},   {3, 0.5f},  {1, 0.1f},
                        {0.1f, 0.01f},      {360, 50}, {12, 2.5f}, {19999999.0f, 2500000},
                        {0.0001f, 0.00001f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    EXPECT_FLOAT_EQ(chooseAxisStep(c.range), c.step);
  }
  // Even the largest step, 5000000, would give far more than ten parts here; 0 reports that no
  // step fits.
  EXPECT_EQ(chooseAxisStep(1e12f), 0.0f);
}

TEST(GraphScale, ConstantTables) {
  EXPECT_FLOAT_EQ(axisSteps[0], 0.000001f);
  EXPECT_FLOAT_EQ(axisSteps[1], 0.0000025f);
  EXPECT_FLOAT_EQ(axisSteps[AXIS_STEP_COUNT - 1], 5000000.0f);
  // The steps repeat in threes, 1, 2.5 and 5 times a power of ten, so an entry is ten times the
  // one three places before it.
  for (int i = 0; i + 3 < AXIS_STEP_COUNT; ++i)
    EXPECT_FLOAT_EQ(axisSteps[i + 3], axisSteps[i] * 10);
  for (int d = 0; d < 7; ++d) EXPECT_FLOAT_EQ(minimumGraphRange[d], 100.0f / std::pow(10.0f, d));
  const int16_t colours[6] = {10, 12, 8, 6, 13, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(slotColours[i], colours[i]);
  // Time labels stand 90 pixels apart at all four scales: 6 pixels times 15 samples at the first,
  // 1 times 90 at the last.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelsPerSample[i] * labelStepSamples[i], 90);
}

// --- curve points -------------------------------------------------------

TEST_F(GraphTest, CurvePointOfOneValue) {
  struct Case {
    float min, max, value;
    int16_t y;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A range of 360 covers 360 rows, so a value v lands on row 426 - v with the fraction cut off:
  // 0.5 gives 425.5 and so 425, -0.5 gives 426.5 and so 426. Rows are limited to -5000 and 5000.
  // The high and low marks and the infinities end at these limits, and NaN is treated like the
  // high mark.
  const Case cases[] = {
      {0, 360, 0, 426},
      {0, 360, 360, 66},
      {0, 360, 180, 246},
      {0, 360, 0.5f, 425},
      {0, 360, -0.5f, 426},
      {0, 360, 426.5f, 0},  // toward zero
      {0, 360, 427, -1},
      {0, 360, 5425.5f, -4999},
      {0, 360, 5427, -5000},
      {0, 360, -4574, 5000},
      {0, 360, -4575, 5000},
      {-100, 100, 0, 246},
      {-100, 100, 100, 66},
      {0, 1000, VALUE_HIGH_MARK, -5000},
      {0, 1000, VALUE_LOW_MARK, 5000},
      {0, 1000, nan, -5000},
      {0, 1000, std::numeric_limits<float>::infinity(), -5000},
      {0, 1000, -std::numeric_limits<float>::infinity(), 5000},
  };
  useChannel(0, "A", "", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " v " << c.value);
    SampleStore::layout(SAMPLING_1S, 0);
    setSlot(0, c.min, c.max);
    addSample(100, c.value);
    computeCurvePoints();
    EXPECT_EQ(curvePoints[0][0], c.y);
    // One sample makes one point; the end mark and an empty sample mark follow directly behind it.
    EXPECT_EQ(curvePoints[0][1], CURVE_END);
    EXPECT_EQ(sampleMarks[0], SAMPLE_MARK_PRESENT);
    EXPECT_EQ(sampleMarks[1], SAMPLE_MARK_NONE);
  }
}

TEST_F(GraphTest, SlotsWithoutCurve) {
  struct Case {
    const char* what;
    int16_t displayOn, graphOn, channel;
    float min, max;
    int16_t decimals;
    bool drawn;
  };
  // The other cases each differ from the first in what the label says. With three decimals the
  // range must be at least 0.1, so 0.05 has no curve and 0.1 has one.
  const Case cases[] = {
      {"shown", 1, 1, 0, 0, 1000, 3, true},
      {"display off", 0, 1, 0, 0, 1000, 3, false},
      {"graph off", 1, 0, 0, 0, 1000, 3, false},
      {"min = max", 1, 1, 0, 50, 50, 3, false},
      {"range below minimum", 1, 1, 0, 0, 0.05f, 3, false},
      {"range at minimum", 1, 1, 0, 0, 0.1f, 3, true},
      {"channel outside the table", 1, 1, 30, 0, 1000, 3, false},
  };
  addSample(1, 5);
  addSample(2, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    useChannel(0, "A", "", c.decimals);
    setSlot(0, c.min, c.max);
    displaySlots[0].displayOn = c.displayOn;
    displaySlots[0].graphOn = c.graphOn;
    displaySlots[0].channel = c.channel;
    computeCurvePoints();
    EXPECT_EQ(curvePoints[0][0] != CURVE_END, c.drawn);
  }
}

TEST_F(GraphTest, WindowWithoutSamplesHasNoCurves) {
  struct Case {
    int16_t samples;
    int32_t first;
  };
  // An empty store, then windows that begin right behind the last sample, further beyond it, and
  // before sample 0.
  const Case cases[] = {{0, 0}, {3, 3}, {3, 5}, {3, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " from " << c.first);
    SampleStore::layout(SAMPLING_1S, 0);
    for (int k = 0; k < c.samples; ++k) addSample(k, 1);
    graphFirstSample = c.first;
    // A stale mark is planted, so that the check below shows it being cleared.
    sampleMarks[0] = 1;
    computeCurvePoints();
    for (int p = 0; p < GRAPH_POSITIONS; ++p) EXPECT_EQ(curvePoints[p][0], CURVE_END);
    EXPECT_EQ(sampleMarks[0], SAMPLE_MARK_NONE);
  }
}

TEST_F(GraphTest, CurveEndsAtWindowOrLastSample) {
  struct Case {
    int16_t samples;
    int32_t first;
    int16_t endIndex;
  };
  // A curve has at most 359 points, so the end index is the smaller of 359 and the number of
  // samples from the window's start: 500 - 200 = 300, but 500 - 140 = 360 is cut to 359.
  const Case cases[] = {
      {10, 0, 10}, {500, 0, 359}, {500, 200, 300}, {500, 140, 359}, {360, 0, 359}};
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " from " << c.first);
    SampleStore::layout(SAMPLING_1S, 0);
    for (int k = 0; k < c.samples; ++k) addSample(k, static_cast<float>(k));
    graphFirstSample = c.first;
    computeCurvePoints();
    EXPECT_EQ(curvePoints[0][c.endIndex], CURVE_END);
    for (int k = 0; k < c.endIndex; ++k) {
      // 1000 units over 360 rows make 0.36 rows a unit, and a sample's value is its number in the
      // store.
      ASSERT_EQ(curvePoints[0][k], static_cast<int16_t>(426.0f - (c.first + k) * 0.36f)) << k;
    }
    const int32_t n = c.samples - c.first;
    for (int k = 0; k < 359; ++k) ASSERT_EQ(sampleMarks[k], k < n ? 1 : 0) << k;
    EXPECT_EQ(sampleMarks[359], SAMPLE_MARK_NONE);
  }
}

TEST_F(GraphTest, BreaksInSamplingTimesAreMarked) {
  struct Case {
    std::vector<int32_t> times;
    std::vector<int16_t> marks;
    std::vector<uint8_t> gaps;  // per sample: no curve segment from the one before
  };
  // A mark is 1 for a sample and 2 for one on either side of a break, so both 101 and 105 get 2.
  // The gap belongs to the later sample alone. In 100, 105, 106, 110 the marks are 2 throughout,
  // and it takes the gaps to tell that 105 and 106 are joined.
  const Case cases[] = {
      {{100, 101, 105, 106}, {1, 2, 2, 1, 0}, {0, 0, 1, 0}},
      {{100, 101, 102}, {1, 1, 1, 0}, {0, 0, 0}},
      {{100, 100, 101}, {2, 2, 1, 0}, {0, 1, 0}},  // a repeated time is a break too
      {{7}, {1, 0}, {0}},
      // 105 -> 106 lies between two breaks but is itself contiguous.
      {{100, 105, 106, 110}, {2, 2, 2, 2, 0}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.times));
    SampleStore::layout(SAMPLING_1S, 0);
    for (int32_t t : c.times) addSample(t, 1);
    computeCurvePoints();
    for (size_t k = 0; k < c.marks.size(); ++k) EXPECT_EQ(sampleMarks[k], c.marks[k]) << k;
    for (size_t k = 0; k < c.gaps.size(); ++k) EXPECT_EQ(sampleGapBefore[k], c.gaps[k]) << k;
  }
}

// --- drawing -------------------------------------------------------------

TEST_F(GraphTest, GraphScreenLayout) {
  std::strcpy(measurementSettings.measurementName, K("Zkouška"));
  graphSelectedPosition = 3;  // a slot without a channel: black axis area
  drawGraphScreen();
  // The cleared area is the inside of the main screen's frame (3, 28) - (473, 457).
  EXPECT_EQ(countColourIn(Blue, 4, 29, 472, 456), 0);
  for (int y : {29, 200, 456}) {
    EXPECT_EQ(px(3, y), Blue);
    EXPECT_EQ(px(473, y), Blue);
  }
  for (int x : {4, 100, 472}) {
    EXPECT_EQ(px(x, 28), Blue) << x;
    EXPECT_EQ(px(x, 457), Blue) << x;
  }
  // Frame.
  for (int x = 72; x <= 452; ++x) {
    ASSERT_EQ(px(x, 64), White) << x;
    ASSERT_EQ(px(x, 429), White) << x;
  }
  for (int y = 64; y <= 429; ++y) {
    ASSERT_EQ(px(72, y), White) << y;
    ASSERT_EQ(px(452, y), White) << y;
  }
  EXPECT_EQ(px(73, 65), Black);
  // Grid: odd rows light grey on five lines, the rest of the plot black.
  for (int x : {83, 173, 263, 353, 443}) {
    for (int y = 65; y <= 428; ++y)
      ASSERT_EQ(px(x, y), (y & 1) ? LightGrey : Black) << x << "," << y;
  }
  // Rows 65 to 428 contain 182 odd ones. The count over the whole plot also shows that nothing but
  // the five lines is light grey.
  EXPECT_EQ(countColourIn(LightGrey, 73, 65, 451, 428), 5 * 182);
  EXPECT_TRUE(textCentredAt(262, 40, K("Zkouška"), fontBold, White));
  // No samples: no time labels.
  EXPECT_EQ(countColourIn(White, 4, 432, 472, 455), 0);
}

TEST_F(GraphTest, AFewStoredSamplesAreDrawn) {
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  displaySlots[0].colour = 0;
  // Quarters of the range are 90 rows apart, from 426 up to 66, and the samples stand at x 83 to
  // 107 in steps of 6. The point (86, 381) checked below lies halfway along the first segment.
  const float values[] = {0, 250, 500, 750, 1000};
  for (int k = 0; k < 5; ++k) addSample(36000 + k, values[k]);
  drawGraphScreen();
  const int16_t c = slotColours[0];
  EXPECT_EQ(curvePoints[0][4], 66);
  for (auto [x, y] : {std::pair{83, 426}, {89, 336}, {95, 246}, {101, 156}, {86, 381}})
    EXPECT_EQ(px(x, y), c) << x << "," << y;
  EXPECT_EQ(countColourIn(c, 83, 28, 472, 66), 0);  // clipped below y 67
  // The last point, on row 66, is just above the plot, yet the line towards it must still reach
  // row 67.
  EXPECT_GT(countColourIn(c, 101, 67, 107, 67), 0);
  EXPECT_EQ(countColourIn(c, 108, 28, 472, 455), 0);
}

TEST_F(GraphTest, BreakLineAndTick) {
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  displaySlots[0].colour = 0;
  // The four samples stand at x 83, 89, 95 and 101, with the break between 89 and 95.
  for (int32_t t : {100, 101, 105, 106}) addSample(t, 500);  // y 246
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
  const int16_t c = slotColours[0];
  // Both samples beside the break get a white line down the plot; the one at x 101 gets none, and
  // at x 83 the grid line stays.
  EXPECT_EQ(px(89, 100), White);
  EXPECT_EQ(px(95, 100), White);
  EXPECT_EQ(px(101, 100), Black);
  EXPECT_EQ(px(83, 101), LightGrey);
  for (int x = 83; x <= 89; ++x) EXPECT_EQ(px(x, 246), c) << x;
  for (int x = 90; x <= 94; ++x) EXPECT_EQ(px(x, 246), Black) << x;
  // The sample after a gap has no segment leading to it and starts with a tick three pixels high;
  // above and below it the break line shows.
  for (int y = 245; y <= 247; ++y) EXPECT_EQ(px(95, y), c) << y;
  EXPECT_EQ(px(95, 244), White);
  EXPECT_EQ(px(95, 248), White);
  for (int x = 96; x <= 101; ++x) EXPECT_EQ(px(x, 246), c) << x;
}

TEST_F(GraphTest, SegmentBetweenTwoBreaksIsALine) {
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  displaySlots[0].colour = 0;
  for (int32_t t : {100, 105, 106, 110}) addSample(t, 500);  // y 246
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
  const int16_t c = slotColours[0];
  // 105 at x 89 and 106 at x 95: joined; the breaks before them are ticks only.
  for (int x = 90; x <= 94; ++x) EXPECT_EQ(px(x, 246), c) << x;
  for (int x = 84; x <= 88; ++x) EXPECT_EQ(px(x, 246), Black) << x;
  for (int x = 96; x <= 100; ++x) EXPECT_EQ(px(x, 246), Black) << x;
}

TEST_F(GraphTest, BreakLineOnGridLineKeepsDotting) {
  // The jump from 14 to 100 puts samples 14 and 15 on the two sides of a break. They stand at x 83
  // + 6 * 14 = 167 and at x 173, which is a grid line.
  for (int k = 0; k < 16; ++k) addSample(k < 15 ? k : 100, 1);
  computeCurvePoints();
  drawGraphGrid();  // samples 14 and 15 mark; 15 lies on x 173
  for (int y = 65; y <= 428; ++y) ASSERT_EQ(px(173, y), (y & 1) ? White : Black) << y;
  // Off the grid the break line is solid: row 100 is even and still white.
  EXPECT_EQ(px(167, 100), White);
}

TEST_F(GraphTest, OneSamplePerPixelDraws359Points) {
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  graphScaleIndex = 3;
  for (int k = 0; k < 500; ++k) addSample(k, 500);
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
  const int16_t c = slotColours[displaySlots[0].colour];
  // At one pixel a sample, 359 points from x 83 on end at x 441, although 500 samples are stored.
  for (int x = 83; x <= 441; ++x) ASSERT_EQ(px(x, 246), c) << x;
  EXPECT_NE(px(442, 246), c);
}

TEST_F(GraphTest, FarValuesAreCutAtThePlotEdges) {
  for (int16_t thick : {0, 1}) {
    SCOPED_TRACE(thick);
    SampleStore::layout(SAMPLING_1S, 0);
    fillScreen(Blue);
    useChannel(0, "A", "", 0);
    setSlot(0, 0, 1000, thick);
    displaySlots[0].colour = 3;
    // The marks become rows -5000 and 5000, so the curve runs almost upright through the plot.
    // From (83, 246) to (89, -5000) it moves 6 pixels in 5246 rows, so on row 150 a thin line is
    // one pixel wide.
    const float values[] = {500, VALUE_HIGH_MARK, 500, VALUE_LOW_MARK, 500, 1e6f};
    for (int k = 0; k < 6; ++k) addSample(k, values[k]);
    computeCurvePoints();
    drawGraphGrid();
    drawCurves();
    const int16_t c = slotColours[3];
    EXPECT_EQ(countColourIn(c, 0, 0, 639, 66), 0);
    EXPECT_EQ(countColourIn(c, 0, 427, 639, 479), 0);
    EXPECT_GT(countColourIn(c, 83, 67, 110, 67), 0);
    EXPECT_GT(countColourIn(c, 83, 426, 110, 426), 0);
    // The steep first segment: one pixel wide, or at least two when thick.
    const int width = countColourIn(c, 80, 150, 86, 150);
    if (thick) {
      EXPECT_GE(width, 2);
    } else {
      EXPECT_EQ(width, 1);
    }
  }
}

// Rows 66 and 427, the frame and the labels below stay clean.
TEST_F(GraphTest, FlatThickCurvesAtThePlotEdgesStayInsideTheFrame) {
  useChannel(0, "A", "", 0);
  for (float v : {359.0f, 0.0f}) {  // y 67 and y 426, the first and last rows drawn
    SCOPED_TRACE(v);
    SampleStore::layout(SAMPLING_1S, 0);
    fillScreen(Blue);
    setSlot(0, 0, 360, 1);
    displaySlots[0].colour = 3;
    for (int k = 0; k < 4; ++k) addSample(k, v);
    computeCurvePoints();
    drawCurves();
    const int16_t c = slotColours[3];
    // Four samples cover the 19 columns from 83 to 101, and a thick line takes at least two rows.
    // At either edge the further row has to lie inside the plot.
    EXPECT_GE(countColourIn(c, 83, 67, 101, 426), 2 * 19);
    EXPECT_EQ(countColourIn(c, 0, 0, 639, 66), 0);
    EXPECT_EQ(countColourIn(c, 0, 427, 639, 479), 0);
  }
}

TEST_F(GraphTest, TimeLabels) {
  struct Case {
    int16_t samplingCode;
    int32_t firstTime;
    const char* first;
    const char* second;
  };
  // Times count in sampling steps and whole days drop out: at 10 s a day has 8640 steps, so 8640 *
  // 2 + 3600 is 10:00:00. The second label is 15 samples on, which is 15 s, 150 s or 15 minutes,
  // and past midnight it starts again from 00:00:00. At 60 s the labels show no seconds.
  const Case cases[] = {
      {SAMPLING_1S, 36000, "10:00:00", "10:00:15"},
      {SAMPLING_1S, 86400 * 5 + 3600 * 23 + 59 * 60 + 50, "23:59:50", "00:00:05"},
      {SAMPLING_10S, 8640 * 2 + 3600, "10:00:00", "10:02:30"},
      {SAMPLING_60S, 1440 * 3 + 605, "10:05", "10:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    SampleStore::layout(c.samplingCode, 0);
    fillScreen(Blue);
    measurementSettings.samplingCode = c.samplingCode;
    for (int k = 0; k < 20; ++k) addSample(c.firstTime + k, 1);
    drawTimeLabels();
    EXPECT_TRUE(textCentredAt(83, 432, c.first, fontNormal, White));
    EXPECT_TRUE(textCentredAt(173, 432, c.second, fontNormal, White));
    EXPECT_EQ(px(83 - textWidth(c.first, fontNormal) / 2 + 1, 443), Black);  // opaque cell
  }
}

TEST_F(GraphTest, TimeLabelsPastTheLastSampleCountOn) {
  measurementSettings.samplingCode = SAMPLING_1S;
  // Samples 15 to 19 have the times 36100 to 36104. Sample 30 does not exist, so its label counts
  // on from the last one: 36104 + 11 = 36115, which is 10:01:55.
  for (int k = 0; k < 20; ++k) addSample(k < 15 ? 36000 + k : 36100 + k - 15, 1);
  graphScaleIndex = 0;
  drawTimeLabels();
  const char* expected[5] = {"10:00:00", "10:01:40", "10:01:55", "10:02:10", "10:02:25"};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(
        textCentredAt(static_cast<int16_t>(83 + 90 * i), 432, expected[i], fontNormal, White))
        << i;
  const Screen before = screenCopy();
  // The window now starts behind the last sample, number 19, and the labels already on the screen
  // must stay as they are.
  graphFirstSample = 20;
  drawTimeLabels();
  EXPECT_EQ(screenCopy(), before);
}

TEST_F(GraphTest, ValueAxisLabelsAndTicks) {
  struct Case {
    float min, max;
    int16_t decimals;
    std::vector<int> ticks;
    std::vector<std::pair<int, const char*>> labels;  // tick index, text
  };
  // Ticks go up from row 426 by 360 * step / range: 0.5 in a range of 3 gives 60 rows, 2.5 in a
  // range of 12 gives 75. From -5 the last tick is 5.0, as 7.5 would lie beyond the maximum of 7.
  const Case cases[] = {
      {0,
       1000,
       0,
       {426, 390, 354, 318, 282, 246, 210, 174, 138, 102, 66},
       {{0, "0"}, {1, "100"}, {10, "1000"}}},
      {0,
       10,
       1,
       {426, 390, 354, 318, 282, 246, 210, 174, 138, 102, 66},
       {{0, "0.0"}, {1, "1.0"}, {10, "10.0"}}},
      {0, 3, 2, {426, 366, 306, 246, 186, 126, 66}, {{0, "0.00"}, {1, "0.50"}, {6, "3.00"}}},
      {-5, 7, 1, {426, 351, 276, 201, 126}, {{0, "-5.0"}, {1, "-2.5"}, {4, "5.0"}}},  // step 2.5
  };
  useChannel(0, "TEPLOTA", K("°C"), 0);
  displaySlots[0].colour = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    fillScreen(Blue);
    channels[0].decimals = c.decimals;
    setSlot(0, c.min, c.max);
    drawValueAxis();
    std::vector<int> ticks;
    // Searches from the bottom up, so index 0 is the lowest tick. A dash is white from x 68 to 71
    // with black at x 67, which keeps a longer white line from counting.
    for (int y = 440; y >= 28; --y) {
      bool dash = px(67, y) == Black;
      for (int x = 68; x <= 71; ++x) dash = dash && px(x, y) == White;
      if (dash) ticks.push_back(y);
    }
    EXPECT_EQ(ticks, c.ticks);
    for (auto [i, text] : c.labels) {
      ASSERT_LT(static_cast<size_t>(i), ticks.size());
      EXPECT_TRUE(textEndsAt(66, static_cast<int16_t>(c.ticks[i] - 6), text, White)) << text;
    }
    EXPECT_TRUE(textEndsAt(66, 35, "TEPLOTA", slotColours[1]));
    EXPECT_TRUE(textEndsAt(67, 45, K("[°C]"), slotColours[1]));
    // The axis area has been painted over completely, while the frame's column at x 72 is left
    // alone.
    EXPECT_EQ(countColourIn(Blue, 4, 60, 71, 432), 0);
    EXPECT_EQ(px(72, 100), Blue);
  }
}

TEST_F(GraphTest, ValueAxisWithoutUnitsClearsTheirRow) {
  useChannel(0, "P", "", 0);
  setSlot(0, 0, 1000);
  drawValueAxis();
  // Neither the Blue from before nor white text may be left in the row where the units would
  // stand.
  EXPECT_EQ(countColourIn(Blue, 4, 45, 67, 57), 0);
  EXPECT_EQ(countColourIn(White, 4, 45, 67, 57), 0);
}

TEST_F(GraphTest, ValueAxisOfAnUndrawableSlotIsBlack) {
  struct Case {
    const char* what;
    ChannelKind kind;
    int16_t displayOn;
    float min, max;
  };
  const Case cases[] = {{"unused channel", CHANNEL_UNUSED, 1, 0, 1000},
                        {"display off", CHANNEL_PHYSICAL, 0, 0, 1000},
                        {"range too small", CHANNEL_PHYSICAL, 1, 0, 0.05f},
                        {"min = max", CHANNEL_PHYSICAL, 1, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillScreen(Blue);
    useChannel(0, "A", "u", 3);
    channels[0].kind = c.kind;
    setSlot(0, c.min, c.max);
    displaySlots[0].displayOn = c.displayOn;
    drawValueAxis();
    // Columns 4 to 71 and rows 29 to 432 make 68 * 404 pixels, black throughout.
    EXPECT_EQ(countColourIn(Black, 4, 29, 71, 432), 68 * 404);
    EXPECT_EQ(px(40, 28), Blue);  // the frame's top edge
    EXPECT_EQ(px(72, 100), Blue);
    EXPECT_EQ(px(4, 433), Blue);
  }
}

TEST_F(GraphTest, SelectedPositionOnSecondPage) {
  useChannel(14, "DRUHA", "", 0);
  // Page 1, position 2 is slot 12 + 2 = 14. The test sets neither the slot's channel nor its
  // switches and relies on the default configuration to show channel 14 there.
  displaySlots[14].graphMin = 0;
  displaySlots[14].graphMax = 1000;
  graphPage = 1;
  graphSelectedPosition = 2;
  drawValueAxis();
  EXPECT_TRUE(textEndsAt(66, 35, "DRUHA", slotColours[displaySlots[14].colour]));
}

TEST_F(GraphTest, RedrawsOnlyOnTheVisibleMainScreen) {
  struct Case {
    const char* what;
    int16_t visible, mode;
    bool redraws, curves;
  };
  // The three redraw routines need a visible main screen and a mode with data. drawCurves depends
  // on the screen alone, so it still paints in the last case.
  const Case cases[] = {{"visible, viewing", 1, MODE_VIEWING, true, true},
                        {"visible, measuring", 1, MODE_MEASURING, true, true},
                        {"covered", 0, MODE_VIEWING, false, false},
                        {"no data", 1, MODE_SETTING, false, true}};
  useChannel(0, "A", "u", 0);
  setSlot(0, 0, 1000);
  for (int k = 0; k < 10; ++k) addSample(k, static_cast<float>(k * 100));
  computeCurvePoints();
  using Routine = void (*)();
  const Routine redraws[] = {redrawGraph, redrawGraphCurves, redrawValueAxis};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainScreenVisible = c.visible;
    programMode = c.mode;
    for (Routine r : redraws) {
      fillScreen(Blue);
      r();
      // A count below 640 * 480 means that at least one pixel was painted.
      EXPECT_EQ(countColourIn(Blue, 0, 0, 639, 479) < 640 * 480, c.redraws);
    }
    fillScreen(Blue);
    drawCurves();
    EXPECT_EQ(countColourIn(Blue, 0, 0, 639, 479) < 640 * 480, c.curves);
  }
}

TEST_F(GraphTest, CurvesAfterANewSample) {
  struct Case {
    int16_t autoScroll, samples;
    int32_t first;
    bool draws;
  };
  // At the first scale 60 samples fill the window. With automatic scrolling the curves are drawn
  // while fewer than 60 lie in it: 74 - 15 = 59 draws, 75 - 15 = 60 does not. Without it a full
  // window is drawn too.
  const Case cases[] = {{0, 60, 0, true},  {1, 20, 0, true},  {1, 60, 0, false},
                        {1, 60, 15, true}, {1, 74, 15, true}, {1, 75, 15, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autoScroll << " " << c.samples << " " << c.first);
    SampleStore::layout(SAMPLING_1S, 0);
    for (int k = 0; k < c.samples; ++k) addSample(k, 1);
    graphAutoScroll = c.autoScroll;
    graphFirstSample = c.first;
    computeCurvePoints();
    fillScreen(Blue);
    drawCurvesAfterSample();
    EXPECT_EQ(countColourIn(Blue, 0, 0, 639, 479) < 640 * 480, c.draws);
  }
}

TEST_F(GraphTest, NewestWindow) {
  struct Case {
    int16_t scale, samples;
    int32_t window;
  };
  // The sample count is rounded down to a label step and three steps are taken off: 100 gives 90 -
  // 45 = 45, and 500 at 90 samples a step gives 450 - 270 = 180. With few samples the result is
  // negative, and the caller has to bring it to 0.
  const Case cases[] = {{0, 0, -45}, {0, 44, -15}, {0, 45, 0}, {0, 100, 45}, {3, 500, 180}};
  for (const Case& c : cases) {
    graphScaleIndex = c.scale;
    sampleCount = c.samples;
    EXPECT_EQ(newestGraphWindow(), c.window) << c.samples;
  }
  // The loop set the count without storing records, so it goes back to 0 before TearDown closes
  // the store.
  sampleCount = 0;
}

TEST_F(GraphTest, SampleStoredHookKeepsCurvesCurrent) {
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  // storeSample calls the hook once the sample is in the store, so the points are current without
  // a call from the test: the third value, 500, is on row 246.
  programHooks.sampleStored = computeCurvePoints;
  std::memset(sampleValues, 0, sizeof sampleValues);
  for (int k = 0; k < 3; ++k) {
    sampleValues[0] = 250.0f * k;
    sampleTimeNow = 1000 + k;
    storeSample();
  }
  programHooks.sampleStored = nullptr;
  EXPECT_EQ(curvePoints[0][2], 246);
  EXPECT_EQ(curvePoints[0][3], CURVE_END);
}

// Curves kept up to date one sample at a time against the same curves computed
// afresh, over random sample sequences with gaps and odd values, window moves,
// zooms, slot and page changes, hidden spells and store resets: the points,
// marks and gaps are the same arrays and the drawing the same pixels.
TEST_F(GraphTest, CurvesAfterEachSampleMatchAFreshComputation) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  for (int i = 0; i < 24; ++i) useChannel(i, "K", "", static_cast<int16_t>(i % 4));
  // The lower limit is -100 for all slots and the values go down to -200, so the curves also leave
  // the plot at the bottom.
  for (int p = 0; p < DISPLAY_SLOT_COUNT; ++p) {
    displaySlots[p] = {};
    displaySlots[p].channel = static_cast<int16_t>(p % CHANNEL_COUNT);
    displaySlots[p].displayOn = 1;
    displaySlots[p].graphOn = 1;
    displaySlots[p].graphMin = -100.0f;
    displaySlots[p].graphMax = 100.0f + 10.0f * p;
    displaySlots[p].colour = static_cast<int16_t>(p % 6);
    displaySlots[p].thickLine = static_cast<int16_t>(p % 3 == 0);
  }
  // This hook keeps the arrays current as samples arrive; computeCurvePoints further down is the
  // reference it has to match.
  programHooks.sampleStored = curvePointsAfterSample;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  int compared = 0, incremental = 0;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // The seed fixes the whole sequence of choices, so a failing seed can be run again with the
    // same steps.
    std::mt19937 random(seed);
    auto chance = [&random](int percent) {
      return static_cast<int>(random() % 100) < percent;
    };
    SampleStore::layout(SAMPLING_1S, 0);
    graphFirstSample = 0;
    graphPage = 0;
    mainScreenVisible = 1;
    int32_t t = 5000;
    // A change that nobody has computed the curves for yet: the drawing shows
    // the curves as they were, with either way of computing them.
    bool changedSinceComputed = false;
    for (int step = 0; step < 700 && sampleCount < sampleCapacity; ++step) {
      if (chance(88)) {
        // A jump of 2 to 41 seconds makes a break in the curve; otherwise the time moves on by 1.
        t += chance(6) ? 2 + static_cast<int32_t>(random() % 40) : 1;
        for (int c = 0; c < CHANNEL_COUNT; ++c) {
          const int kind = static_cast<int>(random() % 20);
          sampleValues[c] = kind == 0   ? nan
                            : kind == 1 ? 1e30f
                            : kind == 2 ? -1e30f
                                        : static_cast<float>(static_cast<int>(random() % 400) - 200);
        }
        // After a step of 1, t - 1 normally repeats the last stored time; after a jump it is still
        // newer, and the sample is stored.
        sampleTimeNow = chance(2) ? t - 1 : t;  // a sample that is not newer is dropped
        const int16_t before = sampleCount;
        storeSample();
        if (sampleCount > before) {
          // The hook has run for this sample, and on a visible screen it must also have taken in
          // changes that were still pending.
          changedSinceComputed = false;
          // Counts the samples that join others already in the window while the screen is visible,
          // where the curves can be extended.
          if (mainScreenVisible == 1 && sampleCount > graphFirstSample + 1) ++incremental;
        }
      } else {
        switch (random() % 8) {
          case 0:
            graphFirstSample = static_cast<int32_t>(random() % (sampleCount + 1));
            break;
          case 1:
            graphFirstSample = newestGraphWindow() < 0 ? 0 : newestGraphWindow();
            break;
          case 2:
            graphScaleIndex = static_cast<int16_t>(random() % GRAPH_SCALE_COUNT);
            break;
          case 3:
            displaySlots[random() % DISPLAY_SLOT_COUNT].graphOn ^= 1;
            break;
          case 4:
            displaySlots[random() % DISPLAY_SLOT_COUNT].graphMax =
                static_cast<float>(50 + random() % 500);
            break;
          case 5:
            graphPage ^= 1;
            break;
          case 6:
            mainScreenVisible = mainScreenVisible == 1 ? 0 : 1;
            break;
          default:
            if (chance(10)) {
              SampleStore::layout(SAMPLING_1S, 0);
              graphFirstSample = 0;
            }
            break;
        }
        // What the program does after a move or a change of the slots.
        if (mainScreenVisible == 1 && chance(70)) {
          computeCurvePoints();
          changedSinceComputed = false;
        } else {
          // The arrays still belong to the old window or slots, so a comparison with a fresh
          // computation would differ rightly and is put off.
          changedSinceComputed = true;
        }
      }
      if (mainScreenVisible != 1 || changedSinceComputed || !chance(15)) continue;
      fillScreen(Black);
      drawGraphGrid();
      drawCurves();
      const Screen kept = screenCopy();
      // Copied after drawCurves, because drawing can itself bring the arrays up to date after a
      // hidden spell. A point takes two bytes, so half the size in bytes is the number of
      // elements.
      std::vector<int16_t> points(&curvePoints[0][0], &curvePoints[0][0] + sizeof curvePoints / 2);
      std::vector<int16_t> marks(sampleMarks, sampleMarks + GRAPH_WINDOW_SAMPLES);
      std::vector<uint8_t> gaps(sampleGapBefore, sampleGapBefore + GRAPH_WINDOW_SAMPLES);
      // From here the same state is computed from the store again and drawn on a black screen, to
      // be compared with the copies.
      computeCurvePoints();
      fillScreen(Black);
      drawGraphGrid();
      drawCurves();
      ASSERT_EQ(points, std::vector<int16_t>(&curvePoints[0][0],
                                             &curvePoints[0][0] + sizeof curvePoints / 2))
          << "step " << step << ", " << sampleCount << " samples from " << graphFirstSample;
      ASSERT_EQ(marks, std::vector<int16_t>(sampleMarks, sampleMarks + GRAPH_WINDOW_SAMPLES));
      ASSERT_EQ(gaps, std::vector<uint8_t>(sampleGapBefore, sampleGapBefore + GRAPH_WINDOW_SAMPLES));
      ASSERT_TRUE(changedPixels(kept).empty()) << "step " << step;
      ++compared;
    }
  }
  programHooks.sampleStored = nullptr;
  // The totals guard against a run in which the random choices left hardly anything to compare.
  EXPECT_GT(compared, 1000);
  EXPECT_GT(incremental, 5000);
  gfxClose();
}

// A sample stored while the main screen is hidden costs no curve work; the
// next drawing computes the curves once, with what arrived meanwhile.
TEST_F(GraphTest, HiddenGraphComputesItsCurvesWhenNextDrawn) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  useChannel(0, "A", "", 0);
  setSlot(0, 0, 1000);
  programHooks.sampleStored = curvePointsAfterSample;
  std::memset(sampleValues, 0, sizeof sampleValues);
  sampleValues[0] = 500.0f;
  sampleTimeNow = 100;
  // One point exists now. The four samples below arrive while the screen is hidden and the hook
  // leaves the arrays alone, so index 1 still holds the end mark.
  storeSample();
  mainScreenVisible = 0;
  for (int k = 1; k < 5; ++k) {
    sampleTimeNow = 100 + k;
    storeSample();
  }
  programHooks.sampleStored = nullptr;
  EXPECT_EQ(curvePoints[0][1], CURVE_END) << "nothing computed while hidden";
  mainScreenVisible = 1;
  // The hook is already removed, so the four further points can come from drawCurves alone.
  drawCurves();
  EXPECT_EQ(curvePoints[0][4], 246);
  EXPECT_EQ(curvePoints[0][5], CURVE_END);
  gfxClose();
}

// A picture for a person to look at: three curves, one thick, one with a gap.
TEST_F(GraphTest, RenderPicture) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  fillScreen(LightGrey);
  std::strcpy(measurementSettings.measurementName, K("Kotelna - zkušební měření"));
  measurementSettings.samplingCode = SAMPLING_10S;
  useChannel(0, "TEPLOTA", K("°C"), 1);
  useChannel(1, "O2", "%", 2);
  useChannel(2, "TLAK", "kPa", 1);
  setSlot(0, 0, 200, 1);
  setSlot(1, 0, 21);
  setSlot(2, 80, 120);
  displaySlots[0].colour = 0;
  displaySlots[1].colour = 3;
  displaySlots[2].colour = 1;
  // At 10 s a step an hour has 360 steps and a day 8640.
  int32_t t = 8640 * 10 + 360 * 8;  // 08:00
  for (int k = 0; k < 200; ++k) {
    // Sample 70 comes 41 steps after sample 69 instead of 1, which is drawn as a break.
    if (k == 70) t += 40;  // the sampling stopped for a while
    addSample(t++, 120 + 50 * std::sin(k / 15.0f), 3 + k * 0.08f, k % 40 < 20 ? 95 : 105);
  }
  graphScaleIndex = 1;
  graphSelectedPosition = 0;
  drawGraphScreen();
  const TestDirectory shots("shots");
  EXPECT_TRUE(videoWritePng((shots / "graph.png").c_str()));
  // The look of the picture is left to the eye; the test asks that the file be written and that
  // the first curve set more than 100 pixels.
  EXPECT_GT(countColourIn(slotColours[0], 83, 67, 443, 426), 100);
  gfxClose();
}

}  // namespace
