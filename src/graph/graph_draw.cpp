// The time graph of the main screen: curve points from the sample store, the
// grid with its break lines, the curves, the time labels and the value axis.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fixed_text.h"
#include "config/config.h"
#include "config/range_rule.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "state/state.h"
#include "ui/format.h"
#include "ui/frames.h"

namespace {

// Inside the sunken frame (3, 28) - (473, 457) of the main screen.
constexpr int16_t AREA_LEFT = 4;
constexpr int16_t AREA_TOP = 29;
constexpr int16_t AREA_RIGHT = 472;
constexpr int16_t AREA_BOTTOM = 456;

constexpr int16_t FRAME_LEFT = 72;
constexpr int16_t FRAME_TOP = 64;
constexpr int16_t FRAME_RIGHT = 452;
constexpr int16_t FRAME_BOTTOM = 429;

constexpr int16_t TITLE_CENTRE_X = 262;
constexpr int16_t TITLE_Y = 40;

constexpr int16_t AXIS_RIGHT = 66;  // last column of the name and the value labels
// One column left of the frame at 72, so clearing the axis strip does not erase the frame.
constexpr int16_t AXIS_AREA_RIGHT = 71;
constexpr int16_t AXIS_NAME_Y = 35;
constexpr int16_t AXIS_UNITS_Y = 45;
constexpr int16_t AXIS_UNITS_RIGHT = 67;
constexpr int16_t AXIS_LABELS_TOP = 60;

// At a spacing of 90 the lines stand at x = 83, 173, 263, 353 and 443, which spans the 360 pixels
// of the plot.
constexpr int16_t GRID_LINES = 5;
constexpr int16_t LABEL_DIGITS = 8;
// Well inside int16_t and below CURVE_END (0x7FFF), so a real point cannot be mistaken for the end
// of a curve.
constexpr float POINT_CLAMP = 5000.0f;

template <typename T>
T clampTo(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Keeps a scale index outside the range from reading past the four-entry tables.
int16_t scaleIndex() {
  return clampTo<int16_t>(graphScaleIndex, 0, GRAPH_SCALE_COUNT - 1);
}

const DisplaySlot& slotAt(int16_t position) {
  const int16_t page = clampTo<int16_t>(graphPage, 0, 1);
  const int16_t p = clampTo<int16_t>(position, 0, GRAPH_POSITIONS - 1);
  return displaySlots[page * DISPLAY_SLOTS_PER_PAGE + p];
}

// nullptr for a channel number outside the table (a damaged file).
const ChannelConfig* channelOf(const DisplaySlot& slot) {
  if (slot.channel < 0 || slot.channel >= CHANNEL_COUNT) return nullptr;
  return &channels[slot.channel];
}

int16_t colourOf(const DisplaySlot& slot) {
  return slotColours[clampTo<int16_t>(slot.colour, 0, 5)];
}

// Returns -1 both for a channel outside the table and for a range that cannot be drawn. Callers
// test this before they index by channel or divide by the range.
int16_t slotDecimals(const DisplaySlot& slot) {
  const ChannelConfig* ch = channelOf(slot);
  if (ch == nullptr) return -1;
  return axisDecimals(slot.graphMin, slot.graphMax, ch->decimals);
}

// Screen y of a value; far values end on the clamps so that their lines run
// out of the plot. NaN has no place and is drawn like the high mark.
int16_t pointOf(float value, float scale, float offset) {
  // For a range of 20 to 80 the scale is 6 and the offset 120, so the value 50 gives 426 - (300 -
  // 120) = 246, the middle of the plot.
  const float y = static_cast<float>(GRAPH_PLOT_BOTTOM) - (value * scale - offset);
  // Must be tested by itself: NaN fails both comparisons below and would reach the conversion to
  // int16_t, which is undefined for it.
  if (std::isnan(y)) return static_cast<int16_t>(-POINT_CLAMP);
  if (y > POINT_CLAMP) return static_cast<int16_t>(POINT_CLAMP);
  if (y < -POINT_CLAMP) return static_cast<int16_t>(-POINT_CLAMP);
  return static_cast<int16_t>(y);
}

void emptyAllCurves() {
  // An end mark in the first place is enough; drawCurves then skips the position and what follows
  // it does not matter.
  for (int16_t p = 0; p < GRAPH_POSITIONS; ++p) curvePoints[p][0] = CURVE_END;
}

void drawGridDots(int16_t evenRows, int16_t colour) {
  for (int16_t i = 0; i < GRID_LINES; ++i) {
    drawDottedVLine(static_cast<int16_t>(GRAPH_PLOT_LEFT + GRAPH_GRID_SPACING * i), GRAPH_GRID_TOP,
                    GRAPH_GRID_BOTTOM, evenRows, colour);
  }
}

void drawTitle() {
  // Text fields of the configuration need not end with a NUL.
  const FixedText<MEASUREMENT_NAME_SIZE + 1> name(measurementSettings.measurementName,
                                                  MEASUREMENT_NAME_SIZE);
  drawTextCentered(TITLE_CENTRE_X, TITLE_Y, name.c_str(), fontBold, White, -1);
}

bool graphShown() {
  return mainScreenVisible == 1 && programMode != MODE_SETTING;
}

// What the curve points were last computed from. A sample that only extends
// the same window adds its own point; anything else computes them afresh.
struct SlotInputs {
  int16_t channel;
  int16_t decimals;
  int16_t displayOn;
  int16_t graphOn;
  float graphMin;
  float graphMax;
};
struct CurveInputs {
  // A changed layout count makes the inputs differ and so forces a full computation.
  uint32_t storeLayouts;
  int32_t first;
  int32_t page;
  SlotInputs slots[GRAPH_POSITIONS];
};
// Padding bytes would make equal inputs compare as different. The three leading fields take 12
// bytes and each slot 16, in all 204.
static_assert(sizeof(CurveInputs) == 12 + 16 * GRAPH_POSITIONS, "compared as bytes");

struct CurveCache {
  CurveInputs inputs;
  int32_t count = -1;  // sampleCount of the computation; -1 none
  // True where the last full computation produced a curve; scale and offset have meaning only
  // there.
  bool drawn[GRAPH_POSITIONS];
  float scale[GRAPH_POSITIONS];
  float offset[GRAPH_POSITIONS];
  // Samples arrived while the graph was hidden: computed when next drawn.
  bool deferred = false;
};
// The count of -1 after a start or reset sends the next stored sample through the full
// computation.
CurveCache curveCache = {};
const StateReset curveCacheReset([] { curveCache = {}; });

void currentCurveInputs(CurveInputs& in) {
  std::memset(&in, 0, sizeof in);
  in.storeLayouts = storeLayoutCount;
  in.first = graphFirstSample;
  // Clamped as in slotAt, so two page numbers that show the same slots also compare equal.
  in.page = clampTo<int16_t>(graphPage, 0, 1);
  for (int16_t p = 0; p < GRAPH_POSITIONS; ++p) {
    const DisplaySlot& s = slotAt(p);
    const ChannelConfig* ch = channelOf(s);
    in.slots[p] = {s.channel, ch == nullptr ? int16_t{-1} : ch->decimals, s.displayOn, s.graphOn,
                   s.graphMin, s.graphMax};
  }
}

// Marks, gap and points of shown sample k (1..359) of a window whose points
// up to k - 1 stand as a full computation left them.
void addCurvePoint(int16_t k) {
  // The caller has checked that the window and slots are unchanged. The results must match those
  // of computeCurvePoints for the same samples, so the two have to be changed together.
  const int16_t first = static_cast<int16_t>(graphFirstSample);
  sampleMarks[k] = SAMPLE_MARK_PRESENT;
  sampleGapBefore[k] = 0;
  const SampleRecord* r = sampleSlot(static_cast<int16_t>(first + k));
  const int64_t previous = sampleSlot(static_cast<int16_t>(first + k - 1))->sampleTime;
  // Sample times count up by one. With times 10, 11, 15 the third sample has a gap before it, and
  // both it and the second are marked as a break. The 64-bit sum cannot overflow at the largest
  // time.
  if (static_cast<int64_t>(r->sampleTime) != previous + 1) {
    sampleGapBefore[k] = 1;
    sampleMarks[k - 1] = SAMPLE_MARK_BREAK;
    sampleMarks[k] = SAMPLE_MARK_BREAK;
  }
  // The last mark stays empty even when sample 359 has just set it, as in the full computation.
  sampleMarks[GRAPH_WINDOW_SAMPLES - 1] = SAMPLE_MARK_NONE;
  // For k = 359 the end mark goes over the point just stored, so a full window keeps 359 points, 0
  // to 358.
  const int16_t end = k + 1 < GRAPH_WINDOW_SAMPLES ? static_cast<int16_t>(k + 1) : k;
  for (int16_t p = 0; p < GRAPH_POSITIONS; ++p) {
    if (!curveCache.drawn[p]) continue;
    // The cached channel is used; it equals the current one, and drawn[p] is true only for
    // channels inside the table.
    const float v = r->values[curveCache.inputs.slots[p].channel];
    curvePoints[p][k] = pointOf(v, curveCache.scale[p], curveCache.offset[p]);
    curvePoints[p][end] = CURVE_END;
  }
}

}  // namespace

int16_t axisDecimals(float min, float max, int16_t decimals) {
  const int16_t d = clampTo<int16_t>(decimals, 0, 6);
  if (!rangeDifferenceValid(min, max, d)) return -1;
  char text[16];
  int16_t result = d;
  // Only the returned number of decimals matters; the text is thrown away. The smaller result for
  // min and max is taken, so that both ends of the axis can be written in eight characters with
  // the same decimals.
  const int16_t keptMin = formatNumberField(text, min, LABEL_DIGITS, d);
  const int16_t keptMax = formatNumberField(text, max, LABEL_DIGITS, d);
  if (keptMin < result) result = keptMin;
  if (keptMax < result) result = keptMax;
  return result;
}

float chooseAxisStep(float range) {
  // The first match wins, so the order of the table decides: for a range of 100 both 10 (ratio 10)
  // and 20 (ratio 5) would do. A range of 0 matches nothing and yields 0, which drawValueAxis
  // takes as no axis.
  for (float step : axisSteps) {
    const float ratio = range / step;
    if (ratio > 4.5f && ratio < 12.0f) return step;
  }
  return 0.0f;
}

int32_t newestGraphWindow() {
  const int32_t step = labelStepSamples[scaleIndex()];
  // The division rounds down to a whole label step. With a step of 90, 1000 samples give 990 - 270
  // = 720, and 200 samples give 180 - 270 = -90.
  return (static_cast<int32_t>(sampleCount) / step) * step - 3 * step;
}

void computeCurvePoints() {
  // Inputs and count are recorded before the early return, so an empty window also counts as
  // computed.
  currentCurveInputs(curveCache.inputs);
  curveCache.count = sampleCount;
  curveCache.deferred = false;
  for (bool& drawn : curveCache.drawn) drawn = false;
  const int32_t n = static_cast<int32_t>(sampleCount) - graphFirstSample;
  // A negative start or one beyond the stored samples must not reach sampleSlot. The curves and
  // the first mark are emptied, which stops the loops that draw them.
  if (n <= 0 || graphFirstSample < 0) {
    emptyAllCurves();
    sampleMarks[0] = SAMPLE_MARK_NONE;
    return;
  }
  const int16_t first = static_cast<int16_t>(graphFirstSample);
  const int16_t shown = static_cast<int16_t>(n < GRAPH_WINDOW_SAMPLES ? n : GRAPH_WINDOW_SAMPLES);
  for (int16_t k = 0; k < GRAPH_WINDOW_SAMPLES; ++k) {
    sampleMarks[k] = k < n ? SAMPLE_MARK_PRESENT : SAMPLE_MARK_NONE;
    sampleGapBefore[k] = 0;
  }

  // The first shown sample gets no gap mark, whatever was stored before the window, because only
  // neighbours inside the window are compared.
  if (sampleCount > 1) {
    int64_t previous = sampleSlot(first)->sampleTime;
    for (int16_t k = 1; k < shown; ++k) {
      const int64_t t = sampleSlot(static_cast<int16_t>(first + k))->sampleTime;
      if (t != previous + 1) {
        sampleGapBefore[k] = 1;
        sampleMarks[k - 1] = SAMPLE_MARK_BREAK;
        sampleMarks[k] = SAMPLE_MARK_BREAK;
      }
      previous = t;
    }
  }
  sampleMarks[GRAPH_WINDOW_SAMPLES - 1] = SAMPLE_MARK_NONE;

  for (int16_t p = 0; p < GRAPH_POSITIONS; ++p) {
    const DisplaySlot& s = slotAt(p);
    int16_t* points = curvePoints[p];
    // slotDecimals comes first because it also rejects a channel outside the table, which would
    // index past the values of a sample below.
    if (slotDecimals(s) == -1 || s.displayOn == 0 || s.graphOn == 0) {
      points[0] = CURVE_END;
      continue;
    }
    // The plot is 360 pixels high, from 66 to 426. With the offset taken out once per curve, each
    // point costs one multiplication and subtraction in pointOf.
    const float scale = 360.0f / (s.graphMax - s.graphMin);
    const float offset = s.graphMin * scale;
    curveCache.drawn[p] = true;
    curveCache.scale[p] = scale;
    curveCache.offset[p] = offset;
    for (int16_t k = 0; k < shown; ++k) {
      const float v = sampleSlot(static_cast<int16_t>(first + k))->values[s.channel];
      points[k] = pointOf(v, scale, offset);
    }
    // A partly filled window ends after its last point; a full one gives up point 359 for the end
    // mark, as addCurvePoint does.
    points[n < GRAPH_WINDOW_SAMPLES ? n : GRAPH_WINDOW_SAMPLES - 1] = CURVE_END;
  }
}

void curvePointsAfterSample() {
  if (mainScreenVisible != 1) {
    curveCache.deferred = true;
    return;
  }
  const int32_t n = static_cast<int32_t>(sampleCount) - graphFirstSample;
  CurveInputs now;
  currentCurveInputs(now);
  // The short way needs exactly one new sample, identical inputs and an earlier sample in the
  // window to compare times with. Anything else, such as a changed range or page, is computed in
  // full.
  if (curveCache.deferred || curveCache.count < 0 || sampleCount != curveCache.count + 1 ||
      graphFirstSample < 0 || n < 2 || std::memcmp(&now, &curveCache.inputs, sizeof now) != 0) {
    computeCurvePoints();
    return;
  }
  // Counted even when the sample lies beyond the window; otherwise the next one would look like
  // two new samples and cause a full computation.
  curveCache.count = sampleCount;
  // A sample beyond the window changes nothing shown.
  if (n <= GRAPH_WINDOW_SAMPLES) addCurvePoint(static_cast<int16_t>(n - 1));
}

void clearGraphArea() {
  fillRect(AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM, Black);
}

void drawGraphGrid() {
  // Columns 82 and 444 lie just outside the outer grid lines at 83 and 443, where the strips
  // cleared below do not reach.
  drawVLine(GRAPH_PLOT_LEFT - 1, GRAPH_GRID_TOP, GRAPH_GRID_BOTTOM, Black);
  drawVLine(GRAPH_PLOT_LEFT + GRAPH_WINDOW_SAMPLES + 1, GRAPH_GRID_TOP, GRAPH_GRID_BOTTOM, Black);
  for (int16_t i = 0; i < GRID_LINES - 1; ++i) {
    const int16_t x = static_cast<int16_t>(GRAPH_PLOT_LEFT + GRAPH_GRID_SPACING * i);
    // Clears only between the grid lines, columns 84 to 172 in the first strip. The line columns
    // themselves are repainted by the two dotting passes.
    fillRect(static_cast<int16_t>(x + 1), GRAPH_GRID_TOP,
             static_cast<int16_t>(x + GRAPH_GRID_SPACING - 1), GRAPH_GRID_BOTTOM, Black);
  }
  drawGridDots(0, LightGrey);

  const int16_t d = pixelsPerSample[scaleIndex()];
  // Uses the marks left by computeCurvePoints, which must run first. At 4 pixels per sample the
  // loop ends after k = 90, the right edge of the plot.
  for (int16_t k = 0; k < GRAPH_WINDOW_SAMPLES && sampleMarks[k] != SAMPLE_MARK_NONE &&
                      k * d <= GRAPH_WINDOW_SAMPLES;
       ++k) {
    if (sampleMarks[k] == SAMPLE_MARK_BREAK) {
      drawVLine(static_cast<int16_t>(GRAPH_PLOT_LEFT + k * d), GRAPH_GRID_TOP, GRAPH_GRID_BOTTOM,
                White);
    }
  }
  // A break line that fell on a grid line has covered its dotting.
  drawGridDots(1, Black);
}

void drawTimeLabels() {
  // Guarantees that the first shown sample exists, so the first label has a real time to start
  // from.
  if (static_cast<int32_t>(sampleCount) <= graphFirstSample || graphFirstSample < 0) return;
  static const int32_t UNIT_SECONDS[3] = {1, 10, 60};
  const int16_t code = clampTo<int16_t>(measurementSettings.samplingCode, 0, 2);
  const int64_t unit = UNIT_SECONDS[code];
  const int32_t step = labelStepSamples[scaleIndex()];
  int64_t t = 0;
  for (int16_t i = 0; i < GRID_LINES; ++i) {
    const int32_t index = graphFirstSample + i * step;
    // Labels past the stored samples continue from the one before. With one-second sampling, a
    // step of 90 and only 10:00:00 stored, the next label reads 10:01:30.
    if (i == 0 || index < sampleCount) {
      t = unit * sampleSlot(static_cast<int16_t>(index))->sampleTime;
    } else {
      t += unit * step;
    }
    // Whole days are dropped anyway; reducing first keeps the sum in range.
    int64_t secondsOfDay = t % 86400;
    // The remainder keeps the sign of t: -10 becomes 86390, which is 23:59:50.
    if (secondsOfDay < 0) secondsOfDay += 86400;
    int16_t hours = 0, minutes = 0, seconds = 0;
    splitSeconds(static_cast<int32_t>(secondsOfDay), hours, minutes, seconds);
    char text[24];
    if (code == 2) {
      std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
    } else {
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    }
    drawTextCentered(static_cast<int16_t>(GRAPH_PLOT_LEFT + GRAPH_GRID_SPACING * i), GRAPH_LABEL_Y,
                     text, fontNormal, White, Black);
  }
}

void drawCurves() {
  if (mainScreenVisible != 1) return;
  // Catches up on samples that arrived while the main screen was hidden; without it the curves
  // would show old points.
  if (curveCache.deferred) computeCurvePoints();
  drawTimeLabels();
  const int16_t d = pixelsPerSample[scaleIndex()];
  for (int16_t p = 0; p < GRAPH_POSITIONS; ++p) {
    const DisplaySlot& s = slotAt(p);
    const ChannelConfig* ch = channelOf(s);
    const int16_t* points = curvePoints[p];
    if (ch == nullptr || ch->kind == CHANNEL_UNUSED || s.displayOn == 0 || s.graphOn == 0 ||
        points[0] == CURVE_END)
      continue;
    const int16_t colour = colourOf(s);
    // Starts at 1 because each segment joins a point to the one before it, so a curve of a single
    // point draws nothing.
    for (int16_t b = 1;
         b < GRAPH_WINDOW_SAMPLES && points[b] != CURVE_END && b * d <= GRAPH_WINDOW_SAMPLES; ++b) {
      const int16_t x = static_cast<int16_t>(GRAPH_PLOT_LEFT + b * d);
      // Both neighbours of a break are marked, but only the pair that
      // straddles it has a gap; the break is not bridged, a tick shows
      // where the curve goes on.
      if (sampleGapBefore[b] != 0) {
        drawClippedLine(x, static_cast<int16_t>(points[b] - 1), x,
                        static_cast<int16_t>(points[b] + 1), GRAPH_CLIP_TOP, GRAPH_CLIP_BOTTOM,
                        colour);
      } else if (s.thickLine != 0) {
        drawClippedThickLine(static_cast<int16_t>(x - d), points[b - 1], x, points[b],
                             GRAPH_CLIP_TOP, GRAPH_CLIP_BOTTOM, colour);
      } else {
        drawClippedLine(static_cast<int16_t>(x - d), points[b - 1], x, points[b], GRAPH_CLIP_TOP,
                        GRAPH_CLIP_BOTTOM, colour);
      }
    }
  }
}

void drawValueAxis() {
  const DisplaySlot& s = slotAt(graphSelectedPosition);
  const ChannelConfig* ch = channelOf(s);
  const int16_t dec = slotDecimals(s);
  const float range = s.graphMax - s.graphMin;
  const float step = chooseAxisStep(range);
  // graphOn is not tested here, so the axis also appears for a slot whose curve is switched off.
  // When there is nothing to label, the whole strip is cleared.
  if (ch == nullptr || ch->kind == CHANNEL_UNUSED || s.displayOn == 0 || dec == -1 ||
      step == 0.0f) {
    fillRect(AREA_LEFT, AREA_TOP, AXIS_AREA_RIGHT, GRAPH_LABEL_Y, Black);
    return;
  }
  const int16_t colour = colourOf(s);

  const FixedText<CHANNEL_NAME_SIZE + 1> name(ch->name, CHANNEL_NAME_SIZE);
  int16_t w = textWidth(name.c_str(), fontNormal);
  // Names are right-aligned. Clearing up to where the text begins removes the rest of a longer
  // earlier name, and the text paints its own background.
  fillRect(AREA_LEFT, AXIS_NAME_Y, static_cast<int16_t>(AXIS_RIGHT - w), AXIS_NAME_Y + 12, Black);
  drawText(static_cast<int16_t>(AXIS_RIGHT - w), AXIS_NAME_Y, name.c_str(), fontNormal, colour,
           Black);

  const FixedText<CHANNEL_UNITS_SIZE + 1> units(ch->units, CHANNEL_UNITS_SIZE);
  if (units.c_str()[0] != 0) {
    char bracketed[CHANNEL_UNITS_SIZE + 3];
    std::snprintf(bracketed, sizeof bracketed, "[%s]", units.c_str());
    w = textWidth(bracketed, fontNormal);
    fillRect(AREA_LEFT, AXIS_UNITS_Y, static_cast<int16_t>(AXIS_UNITS_RIGHT - w), AXIS_UNITS_Y + 12,
             Black);
    drawText(static_cast<int16_t>(AXIS_UNITS_RIGHT - w), AXIS_UNITS_Y, bracketed, fontNormal,
             colour, Black);
  } else {
    fillRect(AREA_LEFT, AXIS_UNITS_Y, AXIS_UNITS_RIGHT, AXIS_UNITS_Y + 12, Black);
  }

  // The first multiple of the step at or above the minimum: a minimum of 23 with a step of 10
  // starts at 30.
  const float first = step * std::ceil(s.graphMin / step);
  const float scale = 360.0f / range;
  const float offset = s.graphMin * scale;
  // Top of the area already painted; the labels are built from the bottom upwards.
  int16_t prev = GRAPH_LABEL_Y;
  // The range holds fewer than 12 steps, so the value at i = 12 lies above graphMax and the loop
  // leaves through the return, which clears the space over the last label.
  for (int16_t i = 0; i <= 12; ++i) {
    const float v = static_cast<float>(i) * step + first;
    const int16_t y = static_cast<int16_t>(GRAPH_PLOT_BOTTOM -
                                           static_cast<int32_t>(std::trunc(scale * v - offset)));
    if (y < GRAPH_PLOT_TOP || v > s.graphMax) {
      fillRect(AREA_LEFT, AXIS_LABELS_TOP, AXIS_AREA_RIGHT, prev, Black);
      return;
    }
    drawChar(AXIS_RIGHT, static_cast<int16_t>(y - 6), AXIS_TICK_GLYPH, fontNormal, White, Black);
    char label[16];
    formatNumberField(label, v, LABEL_DIGITS, dec);
    w = textWidth(label, fontNormal);
    fillRect(AREA_LEFT, static_cast<int16_t>(y - 6), static_cast<int16_t>(AXIS_RIGHT - w),
             static_cast<int16_t>(y + 6), Black);
    drawText(static_cast<int16_t>(AXIS_RIGHT - w), static_cast<int16_t>(y - 6), label, fontNormal,
             White, Black);
    // Clears the space between this label and the one below. A label on the minimum has y = 426,
    // and its lower edge of 432 meets the starting value of prev.
    fillRect(AREA_LEFT, static_cast<int16_t>(y + 6), AXIS_AREA_RIGHT, prev, Black);
    prev = static_cast<int16_t>(y - 6);
  }
}

void drawGraphScreen() {
  clearGraphArea();
  drawTitle();
  drawRect(FRAME_LEFT, FRAME_TOP, FRAME_RIGHT, FRAME_BOTTOM, White);
  // The points come before the grid, which needs the break marks, and the grid before the curves,
  // because it clears the plot.
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
  drawValueAxis();
}

void redrawGraph() {
  // Title and frame are not repainted, so this relies on drawGraphScreen having drawn them.
  if (!graphShown()) return;
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
  drawValueAxis();
}

void redrawGraphCurves() {
  if (!graphShown()) return;
  computeCurvePoints();
  drawGraphGrid();
  drawCurves();
}

void redrawValueAxis() {
  if (!graphShown()) return;
  drawValueAxis();
}

void drawCurvesAfterSample() {
  if (graphAutoScroll == 0) {
    drawCurves();
    return;
  }
  const int32_t s = newestGraphWindow();
  // Draws when the window already shows the newest samples or when there are too few to scroll. In
  // the remaining case the window is about to move, and curves drawn now would be replaced at
  // once.
  if (s == graphFirstSample || s < 0) drawCurves();
}
