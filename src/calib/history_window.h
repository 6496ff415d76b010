#pragma once
// The window arithmetic of the calibration history: 20 rows over the events,
// the selected row within them and the scroll bar's knob.

#include <cstdint>

constexpr int16_t HISTORY_ROWS = 20;
constexpr int16_t HISTORY_KNOB_TOP = 58;
constexpr int16_t HISTORY_KNOB_LOWEST = 403;

struct HistoryWindow {
  int16_t first;     // event in the top row
  int16_t selected;  // row 0..19
};

/// The window on opening with count events (count ≥ 1): the remembered event
/// in row 9 where the ends allow.
HistoryWindow historyOpeningWindow(int16_t count, int16_t remembered);
/// Applies a key of the view; false when it changes nothing (or is not one).
bool historyMove(HistoryWindow& window, int16_t count, int16_t key);
/// Top y of the knob for event index of count events.
int16_t historyKnobTop(int16_t index, int16_t count);
