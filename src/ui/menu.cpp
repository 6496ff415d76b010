/*
 * Draws a drop-down box of marked-up text rows and runs its key loop. The pixels under the box and
 * its shadow go to an allocated block in savedArea, and a non-null savedArea is what marks the
 * menu as open. runMenu does the whole cycle in one call; openMenu, menuLoop, dimMenuSelection and
 * closeMenu split it so that the menu can stay up under a submenu. The bar is moved by XOR, so
 * barShown and selected must match the screen, or the next inversion leaves stray pixels behind.
 */
#include "ui/menu.h"

#include <cstring>

#include "gfx/text.h"
#include "platform/memory.h"
#include "ui/keys.h"

namespace {

int16_t rowTop(const DropDownMenu& m, int16_t row) {
  return static_cast<int16_t>(m.y + MENU_ROW_PITCH * row);
}
// The extra 14 leave 7 pixels above the first bar and 7 below the last: three rows at y = 20 give
// a bottom of 76, and the bar of row 2 ends at 69.
int16_t boxBottom(const DropDownMenu& m) {
  return static_cast<int16_t>(m.y + MENU_ROW_PITCH * m.itemCount + 14);
}

// A second XOR with the same value gives the old pixels back, so this both draws and removes the
// bar.
void invertBar(const DropDownMenu& m, int16_t row) {
  const int16_t top = rowTop(m, row);
  xorRect(static_cast<int16_t>(m.x + 2), static_cast<int16_t>(top + 7),
          static_cast<int16_t>(m.x + m.width - 2), static_cast<int16_t>(top + 21), 15);
}

// The inside of the outlined bar: inverting it turns the outline into the
// full bar and back.
void invertBarInside(const DropDownMenu& m, int16_t row) {
  // One pixel inside invertBar on each side, so the edge drawn by outlineBar stays as it is.
  const int16_t top = rowTop(m, row);
  xorRect(static_cast<int16_t>(m.x + 3), static_cast<int16_t>(top + 8),
          static_cast<int16_t>(m.x + m.width - 3), static_cast<int16_t>(top + 20), 15);
}

void outlineBar(const DropDownMenu& m, int16_t row) {
  const int16_t top = rowTop(m, row);
  drawRect(static_cast<int16_t>(m.x + 2), static_cast<int16_t>(top + 7),
           static_cast<int16_t>(m.x + m.width - 2), static_cast<int16_t>(top + 21), Black);
}

// The area reaches one pixel past the box to the right and below, where the shadow lines go. On
// failure savedArea is unchanged.
bool saveMenuArea(DropDownMenu& m) {
  const auto right = static_cast<int16_t>(m.x + m.width + 1);
  const auto bottom = static_cast<int16_t>(boxBottom(m) + 1);
  auto* area = static_cast<SavedImage*>(farAlloc(savedImageSize(m.x, m.y, right, bottom)));
  if (area == nullptr) return false;
  saveImage(m.x, m.y, right, bottom, area);
  m.savedArea = area;
  return true;
}

void drawMenu(const DropDownMenu& m) {
  const int16_t bottom = boxBottom(m);
  const auto right = static_cast<int16_t>(m.x + m.width);
  drawRect(m.x, m.y, right, bottom, Black);
  drawVLine(static_cast<int16_t>(right + 1), static_cast<int16_t>(m.y + 2), bottom, DarkGrey);
  drawHLine(static_cast<int16_t>(m.x + 2), static_cast<int16_t>(right + 1),
            static_cast<int16_t>(bottom + 1), DarkGrey);
  fillRect(static_cast<int16_t>(m.x + 1), static_cast<int16_t>(m.y + 1),
           static_cast<int16_t>(right - 1), static_cast<int16_t>(bottom - 1), White);
  // The rows come before the bar because the bar inverts finished text; text drawn later would put
  // its white background over it.
  for (int16_t row = 0; row < m.itemCount; ++row)
    drawMenuItem(m, row, m.enabledFlags == nullptr || m.enabledFlags[row] != 0);
  if (m.selected < 0) return;
  if (m.barShown) {
    invertBar(m, m.selected);
  } else {
    outlineBar(m, m.selected);
  }
}

// The next selectable row from `from` in direction step (+1 / -1), wrapping;
// `from` itself when no other row is selectable.
int16_t nextSelectable(const DropDownMenu& m, int16_t from, int16_t step) {
  int16_t row = from;
  for (int16_t k = 0; k < m.itemCount; ++k) {
    // Adding itemCount keeps the dividend from going negative: up from row 0 of 5 gives (0 - 1 +
    // 5) % 5 = 4.
    row = static_cast<int16_t>((row + step + m.itemCount) % m.itemCount);
    if (menuRowSelectable(m, row)) return row;
  }
  return from;
}

}  // namespace

// The count has to fit one byte, hence the cap at 255; out needs room for two bytes more than the
// text.
int menuPlainSpan(char* out, const char* text, int n) {
  int length = 0;
  while (length < n && length < 255 && text[length] != 0) ++length;
  if (length == 0) return 0;
  out[0] = MENU_PLAIN_TEXT;
  out[1] = static_cast<char>(length);
  std::memcpy(out + 2, text, static_cast<size_t>(length));
  return length + 2;
}

int16_t menuKeyFilterLeftRight(DropDownMenu&, int16_t& key) {
  return key == KEY_LEFT || key == KEY_RIGHT ? 1 : 0;
}

int16_t menuKeyFilterCtrlEsc(DropDownMenu&, int16_t& key) {
  return key == KEY_CTRL_ESC ? 1 : 0;
}

bool menuRowSelectable(const DropDownMenu& m, int16_t row) {
  if (row < 0 || row >= m.itemCount) return false;
  if (menuItemText(m, row)[0] == 0) return false;
  return m.enabledFlags == nullptr || m.enabledFlags[row] != 0;
}

void fixMenuSelection(DropDownMenu& m) {
  if (m.selected >= 0 && menuRowSelectable(m, m.selected)) return;
  m.selected = -1;
  for (int16_t row = 0; row < m.itemCount; ++row)
    if (menuRowSelectable(m, row)) {
      m.selected = row;
      return;
    }
}

void drawMenuItem(const DropDownMenu& m, int16_t row, int16_t enabled) {
  const char* t = menuItemText(m, row);
  const int16_t top = rowTop(m, row);
  if (t[0] == 0) {
    drawHLine(static_cast<int16_t>(m.x + 1), static_cast<int16_t>(m.x + m.width - 1),
              static_cast<int16_t>(top + 14), Black);
    return;
  }
  const int16_t colour = enabled ? Black : LightGrey;
  const auto textY = static_cast<int16_t>(top + 8);
  auto p = static_cast<int16_t>(m.x + 9);
  bool marked = false;
  int plain = 0;  // bytes of a plain span still to come
  for (int k = 0; k < MENU_MARKUP_LIMIT && t[k] != 0; ++k) {
    const auto c = static_cast<uint8_t>(t[k]);
    if (plain > 0) {
      --plain;
      // Never past the box's right edge.
      if (p + charWidth(c, fontBold) <= m.x + m.width - 2)
        p = drawChar(p, textY, c, fontBold, colour, White);
    } else if (c == static_cast<uint8_t>(MENU_PLAIN_TEXT)) {
      // A mark at the very end has no argument byte; going on would step over the NUL.
      if (t[k + 1] == 0) break;
      plain = static_cast<uint8_t>(t[++k]);
    } else if (c == '^') {
      if (t[k + 1] == 0) break;
      const auto n = static_cast<uint8_t>(t[++k]);
      // Measured from the menu's left edge, not from p, so columns line up across rows: n = 100
      // gives x + 209.
      p = static_cast<int16_t>(m.x + ((2 * n) & 0x1FF) + 9);
    } else if (c == '|') {
      const char* rest = t + k + 1;
      drawText(static_cast<int16_t>(m.x + m.width - textWidth(rest, fontBold) - 7), textY, rest,
               fontBold, colour, White);
      break;
    } else if (c == '~') {
      marked = true;
    } else {
      const int16_t start = p;
      p = drawChar(p, textY, c, fontBold, colour, White);
      if (marked) {
        drawHLine(start, static_cast<int16_t>(p - 2), static_cast<int16_t>(top + 19), colour);
        marked = false;
      }
    }
  }
}

// Failure is not reported: a savedArea still null afterwards means that the menu is not shown.
void openMenu(DropDownMenu& m) {
  fixMenuSelection(m);
  if (m.selected < 0) return;
  // Opened twice: draw again over the first save, which still restores.
  if (m.savedArea == nullptr && !saveMenuArea(m)) return;
  drawMenu(m);
}

int16_t menuLoop(DropDownMenu& m) {
  // A menu dimmed for a submenu gets its full bar back first, since the moves below invert whole
  // bars.
  if (!m.barShown && m.selected >= 0) {
    invertBarInside(m, m.selected);
    m.barShown = 1;
  }
  // The filter is asked once with key 0 before any key is read, so it can end the loop at once
  // with a key of its own.
  if (m.keyFilter != nullptr) {
    int16_t key = 0;
    if (m.keyFilter(m, key) != 0) return key;
  }
  for (;;) {
    if (idleHook != nullptr) idleHook();
    int16_t key = getKey();
    if (key == KEY_NONE) continue;
    // The filter comes before the built-in keys and sees Enter and Esc too. If it changes the key
    // but returns 0, the loop goes on with the changed key.
    if (m.keyFilter != nullptr && m.keyFilter(m, key) != 0) return key;
    if (key == KEY_ENTER || key == KEY_ESC) return key;
    if ((key != KEY_UP && key != KEY_DOWN) || m.selected < 0) continue;
    const int16_t next = nextSelectable(m, m.selected, key == KEY_UP ? -1 : 1);
    if (next == m.selected) continue;
    invertBar(m, m.selected);
    invertBar(m, next);
    m.selected = next;
  }
}

void closeMenu(DropDownMenu& m) {
  if (m.savedArea == nullptr) return;
  restoreImage(m.savedArea);
  farFree(m.savedArea);
  m.savedArea = nullptr;
}

void dimMenuSelection(DropDownMenu& m) {
  // A second call must do nothing, as another inversion would fill the outline again.
  if (!m.barShown) return;
  m.barShown = 0;
  if (m.selected >= 0) invertBarInside(m, m.selected);
}

int16_t runMenu(DropDownMenu& m) {
  fixMenuSelection(m);
  if (m.selected < 0) return -1;
  // An open menu is closed first so that its save is not lost.
  if (m.savedArea != nullptr) closeMenu(m);
  if (!saveMenuArea(m)) return -1;
  drawMenu(m);
  const int16_t key = menuLoop(m);
  closeMenu(m);
  return key;
}
