#pragma once
// The list box: a scrolling list of fixed-stride texts with a cursor row, a
// scroll thumb and quick selection by first letter.

#include <cstdint>

struct ListBox;

// Called with key 0 when the list is drawn, after every cursor movement and on
// each exit key. On exit keys the result decides: -1 redraw the list and stay,
// 0 stay, anything else leave with the key.
using ListEventRoutine = int16_t (*)(ListBox* list, int16_t* key);

// Every member has a default, so a table names only what it sets.
struct ListBox {
  int16_t x = 0, y = 0;  // top-left of the text area
  int16_t width = 0;     // of the text area; the 14-pixel scroll bar follows
  int16_t visibleRows = 0;
  int16_t itemStride = 0;
  int16_t itemCount = 0;
  int16_t enabled = 0;
  int16_t active = 0;  // cursor row inverted while the list runs, outlined otherwise
  int16_t selected = 0;
  int16_t top = 0;
  int16_t cursorRow = 0;                  // selected = top + cursorRow
  int16_t drawnTop = 0, drawnCursor = 0;  // what the screen shows; -1 = nothing
  ListEventRoutine onListEvent = nullptr;
  const char* items = nullptr;  // itemCount * itemStride bytes of NUL-terminated texts
};

constexpr int16_t LIST_ROW_PITCH = 14;
constexpr int16_t LIST_BAR_WIDTH = 14;

int16_t drawListBox(ListBox& list);
// Returns the key that left the list, or 0 at once when it has no items.
int16_t runListBox(ListBox& list);
