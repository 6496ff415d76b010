#pragma once
// Graph state and the constant tables of the time graph, and the drawing of
// the graph on the main screen.

#include <cstdint>

constexpr int16_t GRAPH_POSITIONS = 12;
constexpr int16_t GRAPH_WINDOW_SAMPLES = 360;
constexpr int16_t CURVE_POINT_CAPACITY = 362;
constexpr int16_t CURVE_END = 0x7FFF;

constexpr int16_t SAMPLE_MARK_NONE = 0;
constexpr int16_t SAMPLE_MARK_PRESENT = 1;
constexpr int16_t SAMPLE_MARK_BREAK = 2;

constexpr int16_t GRAPH_SCALE_COUNT = 4;
constexpr int16_t AXIS_STEP_COUNT = 39;

// Screen geometry of the graph.
constexpr int16_t GRAPH_PLOT_LEFT = 83;
constexpr int16_t GRAPH_PLOT_TOP = 66;
constexpr int16_t GRAPH_PLOT_BOTTOM = 426;
constexpr int16_t GRAPH_CLIP_TOP = 67;
constexpr int16_t GRAPH_CLIP_BOTTOM = 426;
constexpr int16_t GRAPH_GRID_TOP = 65;
constexpr int16_t GRAPH_GRID_BOTTOM = 428;
constexpr int16_t GRAPH_GRID_SPACING = 90;
constexpr int16_t GRAPH_LABEL_Y = 432;
constexpr int16_t AXIS_TICK_GLYPH = 0xF0;

// The graph's window on the samples and its curve cache.
struct GraphViewState {
  int32_t graphFirstSample = 0;
  int16_t graphScaleIndex = 0;
  int16_t graphPage = 0;
  int16_t graphSelectedPosition = 0;
  // The screen y of each shown sample per position, CURVE_END after the last
  // point: rebuilt in full by computeCurvePoints, extended by one point by
  // curvePointsAfterSample.
  int16_t curvePoints[GRAPH_POSITIONS][CURVE_POINT_CAPACITY] = {};
  int16_t sampleMarks[GRAPH_WINDOW_SAMPLES] = {};
  // 1 where shown sample k does not follow sample k - 1 in time: the curve is
  // not bridged between the two.
  uint8_t sampleGapBefore[GRAPH_WINDOW_SAMPLES] = {};
};
extern GraphViewState graphViewState;
inline int32_t& graphFirstSample = graphViewState.graphFirstSample;
inline int16_t& graphScaleIndex = graphViewState.graphScaleIndex;
inline int16_t& graphPage = graphViewState.graphPage;
inline int16_t& graphSelectedPosition = graphViewState.graphSelectedPosition;
inline int16_t (&curvePoints)[GRAPH_POSITIONS][CURVE_POINT_CAPACITY] = graphViewState.curvePoints;
inline int16_t (&sampleMarks)[GRAPH_WINDOW_SAMPLES] = graphViewState.sampleMarks;
inline uint8_t (&sampleGapBefore)[GRAPH_WINDOW_SAMPLES] = graphViewState.sampleGapBefore;

extern const int16_t pixelsPerSample[4];
extern const int16_t labelStepSamples[4];
extern const int16_t slotColours[6];
extern const float minimumGraphRange[7];
extern const float axisSteps[AXIS_STEP_COUNT];

// Drawing. The redraw entry points (redrawGraph, redrawGraphCurves,
// redrawValueAxis) do nothing unless the main screen is visible and a data
// file or measurement is present; drawCurves needs only the visible screen.
void drawGraphScreen();
void clearGraphArea();
void redrawGraph();
void redrawGraphCurves();
void redrawValueAxis();
void computeCurvePoints();
/// The sample-stored hook: the new sample's point alone while the window and
/// the slots stay as they were, a full computation otherwise; nothing while
/// the main screen is hidden, which leaves the computation to the next
/// drawCurves.
void curvePointsAfterSample();
void drawGraphGrid();
void drawCurves();
void drawTimeLabels();
void drawValueAxis();

/// -1 when max - min cannot be drawn, else the decimals of the value labels.
int16_t axisDecimals(float min, float max, int16_t decimals);
/// The first axisSteps entry giving 4.5 < range / step < 12; 0 when none does.
float chooseAxisStep(float range);
/// The window start that shows the newest samples, (sampleCount div step) x
/// step - 3 x step; negative while fewer than three steps are stored.
int32_t newestGraphWindow();

// Moves of the time window in the graph view.
constexpr int16_t GRAPH_MOVE_HOME = 0;
constexpr int16_t GRAPH_MOVE_LEFT = 1;
constexpr int16_t GRAPH_MOVE_RIGHT = 2;
constexpr int16_t GRAPH_MOVE_END = 3;
/// The window start after a move from first with count samples stored and
/// step samples per label; first itself when the move does nothing.
int32_t movedGraphWindow(int16_t move, int32_t first, int32_t count, int32_t step);

/// After a sample was stored and processed: draws the curves unless the main
/// loop is about to move the window on.
void drawCurvesAfterSample();
