/*
 * Draws a scrolling list with a position bar and runs its keyboard loop until an exit key is
 * accepted. The chosen item is top + cursorRow, and selected is brought in line with it before the
 * thumb is drawn. drawnTop and drawnCursor record what is on the screen, so that drawRows can
 * repaint just the rows that changed. drawListBox must come before runListBox, because it paints
 * the frame and sets up these fields. The onListEvent callback hears of drawing, key presses and
 * exit keys, and its answer to an exit key decides whether the loop ends.
 */
#include "ui/listbox.h"

#include "gfx/gfx.h"
#include "gfx/text.h"
#include "ui/frames.h"
#include "ui/keys.h"

namespace {

constexpr int16_t TEXT_INDENT = 9;
constexpr int16_t TEXT_DROP = 8;  // glyph top below the row's 14-pixel step
constexpr int16_t THUMB_SIZE = 13;

// Items lie in one block at a fixed stride, each ending with a NUL within its slot.
const char* itemText(const ListBox& l, int16_t index) {
  return l.items + static_cast<int32_t>(index) * l.itemStride;
}

int16_t rowTop(const ListBox& l, int16_t row) {
  return static_cast<int16_t>(l.y + LIST_ROW_PITCH * row + TEXT_DROP - 1);
}

int16_t clampTo(int v, int lo, int hi) {
  return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v);
}

// Puts index into the view, in the middle row when the list is longer than the view.
void showCentred(ListBox& l, int16_t index) {
  if (l.itemCount > l.visibleRows) {
    // With 20 items and 7 rows, index 10 gives top 7 and row 3. Near the ends the clamp wins:
    // index 19 gives top 13 and row 6, so no empty rows appear.
    l.top = clampTo(index - (l.visibleRows - 1) / 2, 0, l.itemCount - l.visibleRows);
  } else {
    l.top = 0;
  }
  l.cursorRow = static_cast<int16_t>(index - l.top);
  l.selected = index;
}

void drawItemText(const ListBox& l, int16_t row, const char* text, int16_t fg, int16_t bg) {
  // Characters that would pass the text area are left out.
  int16_t x = static_cast<int16_t>(l.x + TEXT_INDENT);
  const int16_t limit = static_cast<int16_t>(l.x + l.width - 1);
  const auto y = static_cast<int16_t>(l.y + LIST_ROW_PITCH * row + TEXT_DROP);
  for (const char* c = text; *c != 0; ++c) {
    const int16_t w = charWidth(static_cast<uint8_t>(*c), fontBold);
    // Stops at the first character that does not fit, even if a narrower one after it would.
    if (x + w - 1 > limit) break;
    drawChar(x, y, static_cast<uint8_t>(*c), fontBold, fg, bg);
    x = static_cast<int16_t>(x + w);
  }
}

void drawRow(const ListBox& l, int16_t row) {
  const int16_t index = static_cast<int16_t>(l.top + row);
  const bool cursor = row == l.cursorRow;
  const bool inverted = cursor && l.active;
  const int16_t bg = inverted ? Black : White;
  const int16_t y1 = rowTop(l, row);
  const auto y2 = static_cast<int16_t>(y1 + LIST_ROW_PITCH - 1);
  const auto x1 = static_cast<int16_t>(l.x + 1);
  const auto x2 = static_cast<int16_t>(l.x + l.width);
  // The background is cleared before the index test, so rows past the last item become blank.
  fillRect(x1, y1, x2, y2, bg);
  if (index >= l.itemCount) return;
  drawItemText(l, row, itemText(l, index), inverted ? White : Black, bg);
  // While the list is inactive, a frame instead of inversion marks the chosen row; it comes last
  // so that the text background cannot cover it.
  if (cursor && !l.active)
    drawRect(static_cast<int16_t>(x1 + 2), y1, static_cast<int16_t>(x2 - 2), y2, Black);
}

void drawThumb(const ListBox& l) {
  const auto bx = static_cast<int16_t>(l.x + l.width + 1);
  const auto barTop = static_cast<int16_t>(l.y + 1);
  const auto barBottom = static_cast<int16_t>(l.y + LIST_ROW_PITCH * l.visibleRows + 13);
  fillRect(bx, barTop, static_cast<int16_t>(bx + THUMB_SIZE - 1), barBottom, LightGrey);
  int32_t ty = barTop;
  // The thumb follows the selected item, not the first visible one. With 5 rows of 14 pixels and
  // 11 items, item 5 moves it by 69 * 5 / 10 = 34 pixels. A single item would divide by zero and
  // stays at the top.
  if (l.itemCount > 1)
    ty +=
        (static_cast<int32_t>(LIST_ROW_PITCH * l.visibleRows - 1) * l.selected) / (l.itemCount - 1);
  if (ty > barBottom - THUMB_SIZE + 1) ty = barBottom - THUMB_SIZE + 1;
  drawRaisedPanel(bx, static_cast<int16_t>(ty), static_cast<int16_t>(bx + THUMB_SIZE - 1),
                  static_cast<int16_t>(ty + THUMB_SIZE - 1), LightGrey);
}

// Redraws the rows that changed since the last drawing.
void drawRows(ListBox& l) {
  // A scroll changes every row; otherwise just the old and new cursor rows differ.
  for (int16_t row = 0; row < l.visibleRows; ++row)
    if (l.drawnTop != l.top || row == l.cursorRow || row == l.drawnCursor) drawRow(l, row);
  l.drawnTop = l.top;
  l.drawnCursor = l.cursorRow;
  drawThumb(l);
}

bool isExitKey(int16_t key) {
  switch (key) {
    case KEY_TAB:
    case KEY_CTRL_ENTER:
    case KEY_ENTER:
    case KEY_ESC:
    case KEY_SHIFT_TAB:
    case KEY_LEFT:
    case KEY_RIGHT:
      return true;
    default:
      return false;
  }
}

int16_t foldCase(int16_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<int16_t>(c + 32) : c;
}

int16_t firstChar(const ListBox& l, int16_t index) {
  // The unsigned cast keeps codes above 127 positive, so they can equal a typed key of 128 to 255.
  return foldCase(static_cast<uint8_t>(itemText(l, index)[0]));
}

// Moves the cursor for a movement key; false for any other key.
bool moveCursor(ListBox& l, int16_t key) {
  const int16_t vr = l.visibleRows, n = l.itemCount;
  const int16_t selected = static_cast<int16_t>(l.top + l.cursorRow);
  switch (key) {
    case KEY_HOME:
    case KEY_CTRL_PGUP:
      l.top = 0;
      l.cursorRow = 0;
      return true;
    case KEY_END:
    case KEY_CTRL_PGDN:
      l.top = n > vr ? static_cast<int16_t>(n - vr) : 0;
      l.cursorRow = static_cast<int16_t>(n - 1 - l.top);
      return true;
    case KEY_UP:
      // The cursor moves inside the view first, and the list scrolls once it reaches the edge. At
      // the very first item nothing moves, but the key still counts as handled.
      if (l.cursorRow > 0) {
        --l.cursorRow;
      } else if (l.top > 0) {
        --l.top;
      }
      return true;
    case KEY_DOWN:
      if (l.cursorRow + 1 < vr && selected + 1 < n) {
        ++l.cursorRow;
      } else if (l.top + vr < n) {
        ++l.top;
      }
      return true;
    case KEY_PGUP:
      if (selected - vr < 0) {
        l.top = 0;
        l.cursorRow = 0;
      } else {
        // The target item is selected - vr, and the row makes up for a clamped top: with 7 rows,
        // top 3 and row 6, item 9 leads to item 2 at top 0, row 2.
        l.top = clampTo(l.top - vr, 0, n);
        l.cursorRow = static_cast<int16_t>(selected - vr - l.top);
      }
      return true;
    case KEY_PGDN:
      if (selected + vr >= n) {
        return moveCursor(l, KEY_END);
      }
      // With 20 items, 7 rows, top 10 and row 1, the target is item 18; top stops at 13 and the
      // row becomes 5.
      l.top = clampTo(l.top + vr, 0, n > vr ? n - vr : 0);
      l.cursorRow = static_cast<int16_t>(selected + vr - l.top);
      return true;
    default:
      return false;
  }
}

}  // namespace

int16_t drawListBox(ListBox& l) {
  // Brings a stale selection back into range after the item count has changed; an empty list uses
  // 0.
  l.selected = l.itemCount > 0 ? clampTo(l.selected, 0, l.itemCount - 1) : 0;
  showCentred(l, l.selected);
  const auto right = static_cast<int16_t>(l.x + l.width + LIST_BAR_WIDTH);
  const auto bottom = static_cast<int16_t>(l.y + LIST_ROW_PITCH * l.visibleRows + 14);
  drawHLine(l.x, right, l.y, DarkGrey);
  drawVLine(l.x, l.y, bottom, DarkGrey);
  drawHLine(static_cast<int16_t>(l.x + 1), right, bottom, PaleGrey);
  drawVLine(right, static_cast<int16_t>(l.y + 1), bottom, PaleGrey);
  fillRect(static_cast<int16_t>(l.x + 1), static_cast<int16_t>(l.y + 1),
           static_cast<int16_t>(l.x + l.width), static_cast<int16_t>(bottom - 1), White);
  fillRect(static_cast<int16_t>(l.x + l.width + 1), static_cast<int16_t>(l.y + 1),
           static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1), LightGrey);
  // No real row is -1, so the next drawRows repaints the whole view.
  l.drawnTop = -1;
  l.drawnCursor = -1;
  drawRows(l);
  if (l.onListEvent == nullptr) return 0;
  int16_t key = 0;
  return l.onListEvent(&l, &key);
}

int16_t runListBox(ListBox& l) {
  // An empty list returns KEY_NONE at once, without calling the callback.
  if (l.itemCount <= 0) return 0;
  // Just the cursor row looks different when active, and drawRows repaints that row even without
  // movement.
  l.active = 1;
  drawRows(l);
  for (;;) {
    // getKey does not wait, so this hook runs on every pass, with or without a key.
    if (idleHook != nullptr) idleHook();
    int16_t key = getKey();
    if (key == KEY_NONE) continue;
    if (isExitKey(key)) {
      l.selected = static_cast<int16_t>(l.top + l.cursorRow);
      if (l.onListEvent != nullptr) {
        const int16_t answer = l.onListEvent(&l, &key);
        // Answer -1 repaints the whole box, recentres the selection and calls the callback again
        // with key 0; answer 0 repaints the changed rows. Both stay in the loop, while other
        // answers leave it with whatever the callback left in key.
        if (answer == -1) {
          drawListBox(l);
          continue;
        }
        if (answer == 0) {
          drawRows(l);
          continue;
        }
      }
      l.active = 0;
      drawRows(l);
      return key;
    }
    if (!moveCursor(l, key) && key > 0 && key < 256) {
      const int16_t wanted = foldCase(key);
      // Typing a letter jumps to the first item starting with it, ignoring ASCII case. If the
      // cursor is already on such an item it stays there, so repeating the letter does not step
      // through the matches.
      if (firstChar(l, static_cast<int16_t>(l.top + l.cursorRow)) != wanted) {
        for (int16_t i = 0; i < l.itemCount; ++i)
          if (firstChar(l, i) == wanted) {
            showCentred(l, i);
            break;
          }
      }
    }
    // selected must be updated before drawRows, which places the thumb by it, and before the
    // callback. The callback's answer is ignored here.
    l.selected = static_cast<int16_t>(l.top + l.cursorRow);
    drawRows(l);
    if (l.onListEvent != nullptr) l.onListEvent(&l, &key);
  }
}
