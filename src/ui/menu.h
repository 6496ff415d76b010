#pragma once
// Drop-down menus: a white box of text rows with a black outline and a
// one-pixel shadow, the current row an inverted bar. The records are static
// tables; users set the position, the selected row and the enable flags before
// a run and read the selected row afterwards.

#include <cstdint>

#include "gfx/gfx.h"

struct DropDownMenu;

// Asked about every key; a nonzero answer ends the menu with the key, which
// the filter may have changed.
using MenuKeyFilter = int16_t (*)(DropDownMenu& menu, int16_t& key);

struct DropDownMenu {
  int16_t x = 0, y = 0;
  int16_t width = 0;  // the box spans x .. x + width
  int16_t itemCount = 0;
  int16_t itemStride = 0;  // bytes per row text in items
  int16_t barShown = 0;    // 0 = the current row only outlined (menu behind a submenu)
  int16_t selected = 0;    // -1 = no selectable row
  MenuKeyFilter keyFilter = nullptr;
  int16_t* enabledFlags = nullptr;  // itemCount flags, 0 = disabled; null = all enabled
  const char* items = nullptr;      // itemCount x itemStride bytes of NUL-terminated texts
  SavedImage* savedArea = nullptr;  // null while closed
};

// Row mark-up: an empty text is a separator; "^" and a byte n set the drawing
// position to x + 2n + 9; "~" underlines the next character; "|" ends the
// left part, the rest is right-aligned ("|»" = opens a submenu).
// MENU_PLAIN_TEXT and a count n (1..255): the next n bytes are text as they
// stand, for names from files, which may hold "^", "|" or "~".
constexpr int MENU_MARKUP_LIMIT = 256;
constexpr char MENU_PLAIN_TEXT = '\x01';

// Writes the plain-text mark, the count and the first n bytes of text (fewer
// at its NUL) to out; returns the bytes written (0 for an empty text), no NUL.
int menuPlainSpan(char* out, const char* text, int n);
constexpr int16_t MENU_ROW_PITCH = 14;

// Left and Right end the menu.
int16_t menuKeyFilterLeftRight(DropDownMenu& menu, int16_t& key);
// Ctrl+Esc ends the menu.
int16_t menuKeyFilterCtrlEsc(DropDownMenu& menu, int16_t& key);

// Saves, draws, runs and closes the menu; returns the ending key, or -1 when
// no row is selectable or there is no memory (nothing drawn).
int16_t runMenu(DropDownMenu& menu);
// Saves and draws the menu so that it stays while a submenu or dialog runs.
void openMenu(DropDownMenu& menu);
// The key loop on an open menu: 13, 27 or the key the filter accepted.
int16_t menuLoop(DropDownMenu& menu);
void closeMenu(DropDownMenu& menu);
// Turns the full bar into its outline before something opens on top.
void dimMenuSelection(DropDownMenu& menu);
void drawMenuItem(const DropDownMenu& menu, int16_t row, int16_t enabled);
void fixMenuSelection(DropDownMenu& menu);
bool menuRowSelectable(const DropDownMenu& menu, int16_t row);
inline const char* menuItemText(const DropDownMenu& menu, int16_t row) {
  return menu.items + row * menu.itemStride;
}
