/*
 * Holds the view state of the graph with its lookup tables and works out where the visible window
 * starts after a scroll. The state is cleared by a function handed to a StateReset object.
 * Scrolling reads no globals: the caller passes position, sample count and step, and gets the new
 * first sample back.
 */
#include "config/range_rule.h"
#include "gfx/gfx.h"
#include "graph/graph.h"
#include "state/state.h"

GraphViewState graphViewState;

namespace {
void resetGraphViewState() {
  graphViewState = {};
}
const StateReset graphViewStateReset(resetGraphViewState);
}  // namespace

const int16_t pixelsPerSample[4] = {6, 3, 2, 1};
// Parallel to pixelsPerSample: each pair multiplies to 90 (6 * 15, 3 * 30), so labels stay 90
// pixels apart at every scale.
const int16_t labelStepSamples[4] = {15, 30, 45, 90};
const int16_t slotColours[6] = {LightRed, Yellow, LightGreen, LightBlue, Magenta, PaleGrey};
const float minimumGraphRange[7] = {RANGE_MINIMUM_STEPS[0], RANGE_MINIMUM_STEPS[1],
                                    RANGE_MINIMUM_STEPS[2], RANGE_MINIMUM_STEPS[3],
                                    RANGE_MINIMUM_STEPS[4], RANGE_MINIMUM_STEPS[5],
                                    RANGE_MINIMUM_STEPS[6]};

// Smallest first: 1, 2.5 and 5 times each power of ten from 10^-6 to 10^6.
const float axisSteps[AXIS_STEP_COUNT] = {
    0.000001f, 0.0000025f, 0.000005f, 0.00001f,  0.000025f,  0.00005f,   0.0001f,   0.00025f,
    0.0005f,   0.001f,     0.0025f,   0.005f,    0.01f,      0.025f,     0.05f,     0.1f,
    0.25f,     0.5f,       1.0f,      2.5f,      5.0f,       10.0f,      25.0f,     50.0f,
    100.0f,    250.0f,     500.0f,    1000.0f,   2500.0f,    5000.0f,    10000.0f,  25000.0f,
    50000.0f,  100000.0f,  250000.0f, 500000.0f, 1000000.0f, 2500000.0f, 5000000.0f};

int32_t movedGraphWindow(int16_t move, int32_t first, int32_t count, int32_t step) {
  switch (move) {
    case GRAPH_MOVE_HOME:
      return 0;
    case GRAPH_MOVE_LEFT:
      if (first < 1) return first;
      return first - step < 0 ? 0 : first - step;
    case GRAPH_MOVE_RIGHT:
      return first + 4 * step < count ? first + step : first;
    case GRAPH_MOVE_END: {
      // Needs a nonzero step. With count 200 and step 30 this gives 180 - 90 = 90; short data
      // gives a negative start, returned as 0.
      const int32_t n = (count / step) * step - 3 * step;
      return n < 0 ? 0 : n;
    }
    default:
      return first;
  }
}
