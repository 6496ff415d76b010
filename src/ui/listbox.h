#pragma once
// The list box: a scrolling list of fixed-stride texts with a cursor row, a
// scroll thumb and quick selection by first letter.

#include <cstdint>

struct ListBox;

// Called with key 0 when the list is drawn, after every cursor movement and on
// each exit key. On exit keys the result decides: -1 redraw the list and stay,
// 0 stay, anything else leave with the key.
using ListEventRoutine = int16_t (*)(ListBox* list, int16_t* key);

struct ListBox {
  int16_t x, y;   // top-left of the text area
  int16_t width;  // of the text area; the 14-pixel scroll bar follows
  int16_t visibleRows;
  int16_t itemStride;
  int16_t itemCount;
  int16_t enabled;
  int16_t active;  // cursor row inverted while the list runs, outlined otherwise
  int16_t selected;
  int16_t top;
  int16_t cursorRow;              // selected = top + cursorRow
  int16_t drawnTop, drawnCursor;  // what the screen shows; -1 = nothing
  ListEventRoutine onListEvent;
  const char* items;  // itemCount * itemStride bytes of NUL-terminated texts
};

constexpr int16_t LIST_ROW_PITCH = 14;
constexpr int16_t LIST_BAR_WIDTH = 14;

int16_t drawListBox(ListBox& list);
// Returns the key that left the list, or 0 at once when it has no items.
int16_t runListBox(ListBox& list);
