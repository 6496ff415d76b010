/*
 * Does the index arithmetic for a 20-row view over a longer event list, touching neither screen
 * nor event data. A window is a top event plus a row inside it, and their sum is the current
 * event. historyMove edits the window in place and reports whether it changed.
 */
#include "calib/history_window.h"

#include "ui/keys.h"

HistoryWindow historyOpeningWindow(int16_t n, int16_t remembered) {
  int16_t b = remembered;
  if (b > n - 1) b = static_cast<int16_t>(n - 1);
  if (b < 0) b = 0;
  if (n <= HISTORY_ROWS) return {0, b};
  // With n = 50 and event 45 remembered, row 9 would put the top at 36 and run past the end, so
  // selected climbs to 15 and the top settles at 30. With event 3, selected drops to 3 and the top
  // is 0.
  int16_t selected = 9;
  for (;;) {
    const int first = b - selected;
    if (first < 0) {
      --selected;
    } else if (first + HISTORY_ROWS > n) {
      ++selected;
    } else {
      return {static_cast<int16_t>(first), selected};
    }
  }
}

bool historyMove(HistoryWindow& w, int16_t n, int16_t key) {
  const int i = w.first + w.selected;
  switch (key) {
    case KEY_UP:
      if (w.selected > 0) {
        --w.selected;
      } else if (w.first > 0) {
        --w.first;
      } else {
        return false;
      }
      return true;
    case KEY_DOWN:
      if (w.selected < HISTORY_ROWS - 1 && w.selected < n - 1) {
        ++w.selected;
      } else if (w.first < n - HISTORY_ROWS) {
        ++w.first;
      } else {
        return false;
      }
      return true;
    case KEY_PGUP:
      if (i <= 0) return false;
      if (w.first < HISTORY_ROWS) {
        w.first = 0;
        w.selected = 0;
      } else {
        w.first = static_cast<int16_t>(w.first - HISTORY_ROWS);
      }
      return true;
    case KEY_PGDN:
      if (i >= n - 1) return false;
      if (n > HISTORY_ROWS) {
        // The next page would reach the end, so the window snaps to the last 20 rows with the last
        // event selected.
        if (n - 1 < w.first + 2 * HISTORY_ROWS) {
          w.first = static_cast<int16_t>(n - HISTORY_ROWS);
          w.selected = HISTORY_ROWS - 1;
        } else {
          w.first = static_cast<int16_t>(w.first + HISTORY_ROWS);
        }
      } else {
        w.selected = static_cast<int16_t>(n - 1);
      }
      return true;
    case KEY_CTRL_PGUP:
      if (i <= 0) return false;
      w.first = 0;
      w.selected = 0;
      return true;
    case KEY_CTRL_PGDN:
      if (i >= n - 1) return false;
      if (n > HISTORY_ROWS) {
        w.first = static_cast<int16_t>(n - HISTORY_ROWS);
        w.selected = HISTORY_ROWS - 1;
      } else {
        w.selected = static_cast<int16_t>(n - 1);
      }
      return true;
    default:
      return false;
  }
}

int16_t historyKnobTop(int16_t index, int16_t count) {
  // Also keeps count - 1 from being a zero divisor.
  if (count <= 1) return HISTORY_KNOB_TOP;
  // index × 345 needs more than 16 bits from index 95 on.
  const int32_t t = HISTORY_KNOB_TOP + static_cast<int32_t>(index) * 345 / (count - 1);
  return static_cast<int16_t>(t > HISTORY_KNOB_LOWEST ? HISTORY_KNOB_LOWEST : t);
}
