/*
 * Checks the list box by drawing it, feeding it scripted keys and reading back both its fields and
 * the pixels on the screen. A test builds a box with list(), draws it with drawListBox, loads keys
 * with runScript and calls runListBox, which takes keys until one ends the run. The script must be
 * loaded before the run and, for a list with items, end in a key that closes it. Pixels from
 * during the run come from keyScript.snapshot, later ones from getPixel or screenCopy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/listbox.h"
#include "ui_test_util.h"

namespace {

constexpr int16_t STRIDE = 12;
// Row n begins n * STRIDE bytes in, so a name has room for 11 characters and its zero. The
// capitals in Gama and Zeta let a typed small letter prove that case is ignored.
const char ITEMS[10][STRIDE] = {"alfa", "beta", "Gama",  "delta", "epsilon",
                                "Zeta", "eta",  "theta", "iota",  "kappa"};

class ListBoxTest : public UiTest {
 protected:
  // drawnTop and drawnCursor start at -1, which is no valid row; drawing sets them to the real top
  // and cursor row.
  ListBox list(int16_t count = 10, int16_t selected = 0, ListEventRoutine onEvent = nullptr) {
    return ListBox{.x = 100,
                   .y = 100,
                   .width = 150,
                   .visibleRows = 4,
                   .itemStride = STRIDE,
                   .itemCount = count,
                   .enabled = 1,
                   .selected = selected,
                   .drawnTop = -1,
                   .drawnCursor = -1,
                   .onListEvent = onEvent,
                   .items = &ITEMS[0][0]};
  }
};

TEST_F(ListBoxTest, DrawingPlacesTheSelectedItem) {
  // The selection is clamped to the list and placed in the second row, then top is held between 0
  // and count - 4. Item 5 gives top 4, row 1; item 20 becomes 9, whose top of 8 is cut to 6, so it
  // lands in row 3.
  struct Case {
    int16_t count, selected, top, row;
  } cases[] = {{10, 5, 4, 1},  {10, 9, 6, 3}, {10, 0, 0, 0}, {10, 20, 6, 3},
               {10, -3, 0, 0}, {3, 2, 0, 2},  {10, 1, 0, 1}};
  for (const Case& c : cases) {
    ListBox l = list(c.count, c.selected);
    EXPECT_EQ(drawListBox(l), 0);
    EXPECT_EQ(l.top, c.top) << c.count << "/" << c.selected;
    EXPECT_EQ(l.cursorRow, c.row) << c.count << "/" << c.selected;
    EXPECT_EQ(l.selected, c.top + c.row);
    EXPECT_EQ(l.drawnTop, l.top);
    EXPECT_EQ(l.drawnCursor, l.cursorRow);
  }
}

TEST_F(ListBoxTest, FrameRowsAndThumb) {
  ListBox l = list(10, 9);
  drawListBox(l);
  const Screen s = screenCopy();
  EXPECT_EQ(pixelOf(s, 100, 100), DarkGrey);
  EXPECT_EQ(pixelOf(s, 264, 100), DarkGrey);
  EXPECT_EQ(pixelOf(s, 100, 170), DarkGrey);
  EXPECT_EQ(pixelOf(s, 101, 170), PaleGrey);
  EXPECT_EQ(pixelOf(s, 264, 101), PaleGrey);
  EXPECT_EQ(pixelOf(s, 101, 101), White);
  EXPECT_EQ(pixelOf(s, 250, 169), White);
  EXPECT_EQ(pixelOf(s, 263, 101), LightGrey);
  for (int row = 0; row < 4; ++row)
    EXPECT_TRUE(
        textShownAt(s, 109, static_cast<int16_t>(108 + 14 * row), ITEMS[6 + row], fontBold, Black))
        << row;
  // Inactive: the cursor row (the last) is outlined, not inverted.
  EXPECT_EQ(pixelOf(s, 103, 100 + 14 * 3 + 7), Black);
  EXPECT_EQ(pixelOf(s, 101, 100 + 14 * 3 + 8), White);
  // Thumb of the last item: 55 pixels down the bar.
  EXPECT_EQ(pixelOf(s, 251, 156), White);
  EXPECT_EQ(pixelOf(s, 251, 155), LightGrey);
  EXPECT_EQ(pixelOf(s, 263, 168), DarkGrey);

  // With one item the thumb sits at the start of the bar, with the same height: 101 to 113 here,
  // 156 to 168 above.
  ListBox one = list(1, 0);
  drawListBox(one);
  EXPECT_EQ(getPixel(251, 101), White);
  EXPECT_EQ(getPixel(263, 113), DarkGrey);
}

struct RunCase {
  std::vector<int16_t> keys;
  int16_t selected, top, row, result;
};

TEST_F(ListBoxTest, Keys) {
  // Up and Down scroll only when the cursor would leave the four rows, while the page keys keep
  // its row unless top hits a limit: a second PgDn moves to item 8, but top stops at 6, so the row
  // becomes 2. A letter picks an item by its first character; a second 'e' stays on epsilon (4)
  // and does not go on to eta (6).
  const RunCase cases[] = {
      {{KEY_DOWN, KEY_ENTER}, 1, 0, 1, KEY_ENTER},
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_TAB}, 4, 1, 3, KEY_TAB},
      {{KEY_UP, KEY_ENTER}, 0, 0, 0, KEY_ENTER},
      {{KEY_END, KEY_ESC}, 9, 6, 3, KEY_ESC},  // the last item in the bottom row
      {{KEY_END, KEY_DOWN, KEY_ESC}, 9, 6, 3, KEY_ESC},
      {{KEY_END, KEY_PGUP, KEY_ESC}, 5, 2, 3, KEY_ESC},
      {{KEY_DOWN, KEY_DOWN, KEY_PGUP, KEY_ESC}, 0, 0, 0, KEY_ESC},
      {{KEY_PGDN, KEY_ESC}, 4, 4, 0, KEY_ESC},
      {{KEY_PGDN, KEY_PGDN, KEY_ESC}, 8, 6, 2, KEY_ESC},
      {{KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_ESC}, 9, 6, 3, KEY_ESC},
      {{KEY_END, KEY_UP, KEY_UP, KEY_UP, KEY_UP, KEY_ESC}, 5, 5, 0, KEY_ESC},
      {{KEY_END, KEY_HOME, KEY_LEFT}, 0, 0, 0, KEY_LEFT},
      {{KEY_CTRL_PGDN, KEY_RIGHT}, 9, 6, 3, KEY_RIGHT},
      {{KEY_END, KEY_CTRL_PGUP, KEY_SHIFT_TAB}, 0, 0, 0, KEY_SHIFT_TAB},
      {{'d', KEY_CTRL_ENTER}, 3, 2, 1, KEY_CTRL_ENTER},
      {{'D', 'd', KEY_ESC}, 3, 2, 1, KEY_ESC},
      {{'z', KEY_ESC}, 5, 4, 1, KEY_ESC},
      {{'e', 'e', KEY_ESC}, 4, 3, 1, KEY_ESC},
      {{'q', KEY_F5, KEY_ESC}, 0, 0, 0, KEY_ESC},
      {{'k', KEY_ESC}, 9, 6, 3, KEY_ESC},
  };
  for (const RunCase& c : cases) {
    ListBox l = list();
    drawListBox(l);
    runScript(c.keys);
    std::string keys;
    for (int16_t k : c.keys) keys.append(1, ' ').append(std::to_string(k));
    EXPECT_EQ(runListBox(l), c.result) << keys;
    EXPECT_EQ(l.selected, c.selected) << keys;
    EXPECT_EQ(l.top, c.top) << keys;
    EXPECT_EQ(l.cursorRow, c.row) << keys;
    EXPECT_EQ(l.active, 0);
    // The run must stop at the closing key, having read the whole script.
    EXPECT_EQ(keyScript.next, c.keys.size());
    // Only changed rows are redrawn; the screen still shows the whole state.
    const Screen shown = screenCopy();
    for (int16_t row = 0; row < 4; ++row) {
      const int16_t rowY = static_cast<int16_t>(107 + 14 * row);
      EXPECT_TRUE(textShownAt(shown, 109, static_cast<int16_t>(rowY + 1), ITEMS[c.top + row],
                              fontBold, Black))
          << keys << " row " << row;
      // The outline begins at column 103, so column 101 is black only while the row is inverted;
      // after the run it must be white in each row.
      EXPECT_EQ(pixelOf(shown, 103, rowY), row == c.row ? Black : White) << keys << " row " << row;
      EXPECT_EQ(pixelOf(shown, 101, rowY), White) << keys << " row " << row;
    }
  }
}

TEST_F(ListBoxTest, ShortList) {
  const RunCase cases[] = {
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2, 0, 2, KEY_ENTER},
      {{KEY_END, KEY_ENTER}, 2, 0, 2, KEY_ENTER},
      {{KEY_PGDN, KEY_PGUP, KEY_ENTER}, 0, 0, 0, KEY_ENTER},
      {{'g', KEY_ENTER}, 2, 0, 2, KEY_ENTER},
  };
  for (const RunCase& c : cases) {
    ListBox l = list(3);
    drawListBox(l);
    runScript(c.keys);
    EXPECT_EQ(runListBox(l), c.result);
    EXPECT_EQ(l.selected, c.selected);
    EXPECT_EQ(l.top, c.top);
  }
  // An empty list returns 0 at once, without waiting for the scripted Enter.
  ListBox empty = list(0);
  drawListBox(empty);
  runScript({KEY_ENTER});
  EXPECT_EQ(runListBox(empty), 0);
  EXPECT_EQ(keyScript.passes, 0);
}

TEST_F(ListBoxTest, ActiveCursorRowIsInverted) {
  ListBox l = list();
  drawListBox(l);
  runScript({KEY_ENTER});
  runListBox(l);
  const Screen& s = keyScript.snapshot;
  EXPECT_EQ(pixelOf(s, 101, 107), Black);
  EXPECT_EQ(pixelOf(s, 250, 120), Black);
  EXPECT_TRUE(textShownAt(s, 109, 108, ITEMS[0], fontBold, White));
  EXPECT_EQ(pixelOf(s, 101, 121), White);
  EXPECT_EQ(getPixel(101, 107), White);
  EXPECT_EQ(getPixel(103, 107), Black);
}

std::vector<int16_t> eventKeys;
int enterCount = 0;

// The return value steers the run: -1 swallows Tab, which would otherwise end it, 0 lets the run
// go on even after Enter, and 1 ends it with whatever the callback left in *key.
int16_t listEvent(ListBox*, int16_t* key) {
  eventKeys.push_back(*key);
  if (*key == KEY_TAB) return -1;
  if (*key == KEY_ENTER && ++enterCount == 1) return 0;
  if (*key == KEY_ENTER) {
    *key = KEY_F10;
    return 1;
  }
  return 0;
}

TEST_F(ListBoxTest, EventCallback) {
  eventKeys.clear();
  enterCount = 0;
  ListBox l = list(10, 0, listEvent);
  EXPECT_EQ(drawListBox(l), 0);
  runScript({KEY_TAB, KEY_ENTER, KEY_DOWN, 'z', KEY_ENTER});
  EXPECT_EQ(runListBox(l), KEY_F10);
  EXPECT_EQ(l.selected, 5);
  // Key 0 reaches the callback before the first scripted key and again after the Tab answered with
  // -1.
  const std::vector<int16_t> expected = {0, KEY_TAB, 0, KEY_ENTER, KEY_DOWN, 'z', KEY_ENTER};
  EXPECT_EQ(eventKeys, expected);
}

}  // namespace
