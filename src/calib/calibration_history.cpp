/*
 * Shows the calibration events as a table and runs its own key loop until Esc. historyMove turns a
 * key into a new window position, and drawRows compares that with drawn, the record of what is on
 * the screen, to repaint as little as possible. drawn therefore has to be cleared whenever the
 * screen is set up anew. The selected event's index outlives the view in historyRemembered, from
 * which the next opening places its window.
 */
#include "calib/calibration_history.h"

#include <cstdio>

#include "calib/history_window.h"
#include "config/config.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "station/measurement.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/system.h"

CalibrationHistoryState calibrationHistoryState;

namespace {

// Assigning to the object keeps it in place, so the reference historyRemembered stays valid after
// a reset.
void resetCalibrationHistoryState() { calibrationHistoryState = {}; }
const StateReset calibrationHistoryStateReset(resetCalibrationHistoryState);

constexpr int16_t ROW_TOP = 60;
constexpr int16_t ROW_PITCH = 18;
constexpr int16_t BAR_LEFT = 612;
constexpr int16_t BAR_RIGHT = 625;
constexpr int16_t BAR_BOTTOM = 416;
constexpr int16_t VALUE_DIGITS = 7;

// The value -1 means nothing is drawn yet. The view needs at least one event, so a count of -1
// cannot match and the first drawRows repaints everything.
struct Drawn {
  int16_t first = -1, selected = -1, count = -1;
};
Drawn drawn;

// Row 0 starts at y 60 and row 19 at 60 + 18 * 19 = 402; the offset moves within the row.
int16_t rowY(int16_t r, int16_t offset) {
  return static_cast<int16_t>(ROW_TOP + ROW_PITCH * r + offset);
}

// An exclusive-or applied twice restores the pixels, so the same call both marks and unmarks a
// row. Callers must know the present state, which is why drawn keeps the marked row.
void invertRow(int16_t r) {
  xorRect(14, rowY(r, -1), 610, rowY(r, 13), 15);
}

// Paints only the fixed parts, once per opening; the rows and the knob are left to drawRows.
void drawFrame() {
  drawRaisedFrame(0, 25, 638, 460);
  fillRect(1, 26, 637, 57, LightGrey);
  fillRect(1, 418, 637, 459, LightGrey);
  fillRect(1, 58, 11, 417, LightGrey);
  fillRect(612, 58, 637, 417, LightGrey);
  drawSunkenFrame(12, 57, 626, 417);
  fillRect(13, 58, 611, 416, Black);
  drawSunkenFrame(12, 37, 612, 57);
  static const int16_t cells[6][2] = {{13, 83},   {84, 117},  {118, 176},
                                      {177, 256}, {257, 433}, {434, 611}};
  static const int16_t titleX[6] = {23, 95, 129, 188, 268, 445};
  const char* titles[6] = {K("Čas"), K("K."), K("α"), K("ß"), K("Bod 1"), K("Bod 2")};
  for (int i = 0; i < 6; ++i) {
    drawRaisedPanel(cells[i][0], 38, cells[i][1], 57, LightGrey);
    drawText(titleX[i], 42, titles[i], fontBold, Black, LightGrey);
  }
  for (int16_t x : {84, 118, 177, 257, 434}) drawVLine(x, 58, BAR_BOTTOM, DarkGrey);
}

void drawScrollBar(int16_t index, int16_t count) {
  // The knob covers t to t + 13. At its lowest position, 403, it ends at 416, exactly BAR_BOTTOM,
  // and the fill below it would start at 417 and is skipped.
  const int16_t t = historyKnobTop(index, count);
  const auto bottom = static_cast<int16_t>(t + 13);
  drawHLine(BAR_LEFT, BAR_RIGHT, t, DarkGrey);
  drawVLine(BAR_LEFT, t, bottom, DarkGrey);
  drawHLine(BAR_LEFT + 1, BAR_RIGHT, bottom, DarkGrey);
  drawVLine(BAR_RIGHT, static_cast<int16_t>(t + 1), bottom, DarkGrey);
  drawRaisedPanel(BAR_LEFT + 1, static_cast<int16_t>(t + 1), BAR_RIGHT - 1,
                  static_cast<int16_t>(t + 12), LightGrey);
  // At either end one of the fills is empty; drawn, it would cover the knob.
  if (t > HISTORY_KNOB_TOP)
    fillRect(BAR_LEFT, HISTORY_KNOB_TOP, BAR_RIGHT, static_cast<int16_t>(t - 1), LightGrey);
  if (t + 14 <= BAR_BOTTOM)
    fillRect(BAR_LEFT, static_cast<int16_t>(t + 14), BAR_RIGHT, BAR_BOTTOM, LightGrey);
}

void drawEvent(int16_t r, const CalibrationEventRecord& e, bool selected) {
  const int16_t fg = selected ? Black : White;
  const int16_t bg = selected ? White : Black;
  const int16_t y = rowY(r, 0);
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(e.stamp, year, month, day, hour, minute, second);
  char text[24];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  drawText(23, y, text, fontBold, fg, bg);
  std::snprintf(text, sizeof text, "%2d", e.channel + 1);
  drawText(95, y, text, fontBold, fg, bg);
  formatNumberText(text, e.alpha, 4, 3);
  drawText(129, y, text, fontBold, fg, bg);
  // A record from a file may name a channel that does not exist.
  const bool known = e.channel >= 0 && e.channel < CHANNEL_COUNT;
  const int16_t decimals = known ? channels[e.channel].decimals : 0;
  formatNumberText(text, e.beta, VALUE_DIGITS, decimals);
  drawText(188, y, text, fontBold, fg, bg);
  // Such an event shows no points. Both cells must still be cleared, because the row may hold the
  // points of the event shown there before scrolling.
  if (e.coefficientsByHand != 0) {
    fillRect(259, rowY(r, 0), 432, rowY(r, 11), bg);
    fillRect(436, rowY(r, 0), 610, rowY(r, 11), bg);
    return;
  }
  static const char ARROW[2] = {static_cast<char>(0xAF), 0};
  static const int16_t xs[2][3] = {{268, 342, 365}, {445, 519, 542}};
  // Each point takes two neighbouring values: point 1 uses points[0] and points[1], point 2 uses
  // points[2] and points[3].
  for (int p = 0; p < 2; ++p) {
    formatNumberText(text, e.points[2 * p], VALUE_DIGITS, decimals);
    drawText(xs[p][0], y, text, fontBold, fg, bg);
    drawText(xs[p][1], y, ARROW, fontBold, fg, bg);
    formatNumberText(text, e.points[2 * p + 1], VALUE_DIGITS, decimals);
    drawText(xs[p][2], y, text, fontBold, fg, bg);
  }
}

// The fills stop short of the column lines, which drawFrame painted only once: the first ends at x
// 82 and the next begins at 86, around the line at 84.
void drawEmptyRow(int16_t r) {
  static const int16_t cells[6][2] = {{14, 82},   {86, 116},  {120, 175},
                                      {179, 255}, {259, 432}, {436, 610}};
  for (const auto& c : cells) fillRect(c[0], rowY(r, 0), c[1], rowY(r, 11), Black);
}

void drawRows(const HistoryWindow& w, int16_t count) {
  // With the same events in the rows, a moved selection needs no text. Going from row 4 to row 5
  // flips those two rows and moves the knob.
  if (w.first == drawn.first && count == drawn.count) {
    if (w.selected != drawn.selected) {
      if (drawn.selected >= 0) invertRow(drawn.selected);
      invertRow(w.selected);
      drawn.selected = w.selected;
      drawScrollBar(static_cast<int16_t>(w.first + w.selected), count);
    }
    return;
  }
  // drawEvent paints little more than the text itself, so the rest of the bar has to be flipped
  // here before the rows are written in matching colours.
  if (w.selected != drawn.selected) {
    if (drawn.selected >= 0) invertRow(drawn.selected);
    invertRow(w.selected);
  }
  for (int16_t r = 0; r < HISTORY_ROWS; ++r) {
    const int e = w.first + r;
    if (e < count) {
      drawEvent(r, *calibrationEventSlot(static_cast<int16_t>(e)), r == w.selected);
    } else {
      drawEmptyRow(r);
    }
  }
  // The knob stands for the event, not the row: first 30 with row 5 selected gives index 35.
  drawScrollBar(static_cast<int16_t>(w.first + w.selected), count);
  drawn = {w.first, w.selected, count};
}

}  // namespace

void showCalibrationHistory() {
  // The count is taken once, so events added while the view is open appear only after it is opened
  // again.
  const int16_t count = calibrationEventCount;
  if (count < 1) return;
  HistoryWindow w = historyOpeningWindow(count, historyRemembered);
  drawn = Drawn{};
  drawFrame();
  drawRows(w, count);
  for (;;) {
    if (idleHook != nullptr) idleHook();
    // Tested on each turn before the key is read, so a communication error is handled even if
    // nobody presses a key.
    if (programMode == MODE_MEASURING && commErrorFlag) stationFailure(1);
    const int16_t key = getKey();
    if (key == KEY_NONE) continue;
    limitTypeAhead();
    if (key == KEY_ESC) {
      historyRemembered = static_cast<int16_t>(w.first + w.selected);
      break;
    }
    if (historyMove(w, count, key)) drawRows(w, count);
  }
  drawn = Drawn{};
}
