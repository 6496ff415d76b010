/*
 * Exercises the drop-down menu toolkit by drawing menus, comparing pixels and feeding scripted
 * keys to the menu loop. ScratchMenu builds a menu inside one test, while the four OwnMenu objects
 * are globals that outlive the tests, so MenuTest resets their bar, selection, saved area and
 * flags before each test. Keys must be queued with runScript before runMenu or menuLoop is called.
 * Tests that look at the screen between the steps use openMenu, menuLoop and closeMenu separately;
 * runMenu covers a whole run in one call and leaves the chosen row in selected.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kamenicky.h"
#include "ui/menu.h"
#include "ui/ui_test_util.h"

namespace {

// Row r starts at byte r * 40 of the text table, so this constant has to size the table and also
// be the menu's itemStride.
constexpr int16_t STRIDE = 40;

// A menu of our own rows at (100, 50), width 160.
struct ScratchMenu {
  // The zero fill supplies the terminators: rows are copied in below without their NUL.
  char text[8][STRIDE] = {};
  int16_t flags[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  DropDownMenu menu{};

  // The menu keeps pointers into this object. A copy of a ScratchMenu would hold a menu that still
  // reads the rows of the first one, so tests build it in place and pass s.menu by reference.
  explicit ScratchMenu(const std::vector<std::string>& rows, bool withFlags = false) {
    // Copying by size takes mark-up bytes as they are and lets a row run on past its 40 bytes. The
    // long row of the mark-up test has 257 bytes, starts at offset 40 and ends at 297 of the
    // table's 320; a further row after it would overwrite its tail.
    for (size_t r = 0; r < rows.size(); ++r) std::memcpy(text[r], rows[r].data(), rows[r].size());
    menu = DropDownMenu{.x = 100,
                        .y = 50,
                        .width = 160,
                        .itemCount = static_cast<int16_t>(rows.size()),
                        .itemStride = STRIDE,
                        .barShown = 1,
                        .enabledFlags = withFlags ? flags : nullptr,
                        .items = &text[0][0]};
  }
};

// Menus of the test's own, laid out as the program's drop-downs (whose
// tables the state module's suite checks), so that the toolkit is tested alone.
template <int Rows>
struct OwnMenu {
  // Twenty bytes hold 19 characters and the NUL. With one byte per letter, "Uložení konfigurace"
  // fills its row exactly, so a longer text needs a wider table and a larger stride in the
  // constructor.
  char text[Rows][20] = {};
  int16_t enables[Rows] = {};
  DropDownMenu menu;
  // The menu's values are given by position, so they depend on the order of the fields in
  // DropDownMenu. The 20 is the stride and must equal the row size of text. The row list may not
  // hold more than Rows entries, since the copy loop doesn't check; missing ones stay empty and so
  // become separators.
  OwnMenu(int16_t x, int16_t y, int16_t width, bool withEnables,
          std::initializer_list<const char*> rows)
      : menu{x,
             y,
             width,
             Rows,
             20,
             1,
             0,
             menuKeyFilterLeftRight,
             withEnables ? enables : nullptr,
             &text[0][0],
             nullptr} {
    int r = 0;
    for (const char* row : rows) std::strcpy(text[r++], row);
  }
};

// Row 3 is an empty text, which the menu draws as a line and passes over when the bar moves.
OwnMenu<6> configuration(3, 24, 160, true,
                         {K("Program"), K("Kanály|»"), K("Kalibrace"), "", K("Uložení konfigurace"),
                          K("Načtení konfigurace")});
// Row 6 is a separator whose flag SetUp leaves at 1: the empty text alone is enough to make it
// unselectable.
OwnMenu<9> measurement(105, 24, 160, true,
                       {K("Start"), K("Náhradní hodnoty|»"), K("Poznámka"), K("Kalibrace|»"),
                        K("Přerušení"), K("Konec měření"), "", K("Uložení kalibrací"),
                        K("Načtení kalibrací")});
OwnMenu<7> data(207, 24, 160, true,
                {K("Soubor"), K("Integrál 1"), K("Integrál 2"), K("Poznámky"), K("Kalibrace"),
                 K("Export|»"), K("Konec prohlížení")});
// Built without a flag table, so enabledFlags is null and its rows count as enabled.
OwnMenu<3> exports(264, 40, 120, false, {"ASCII", "QUATTRO (\"\")", "dBASE III"});

DropDownMenu& configurationDropDown = configuration.menu;
DropDownMenu& measurementDropDown = measurement.menu;
DropDownMenu& dataDropDown = data.menu;
DropDownMenu& exportDropDown = exports.menu;
// References to arrays keep the length, which lets the loops in SetUp run over the whole table; a
// pointer would not.
int16_t (&configurationMenuEnables)[6] = configuration.enables;
int16_t (&measurementMenuEnables)[9] = measurement.enables;
int16_t (&dataMenuEnables)[7] = data.enables;

// Puts back the state that a test changes by running a menu. The saved area is forgotten here, not
// released, so a test that opens a menu also closes it.
void resetTable(DropDownMenu& m) {
  m.barShown = 1;
  m.selected = 0;
  m.savedArea = nullptr;
}

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (DropDownMenu* m :
         {&configurationDropDown, &measurementDropDown, &dataDropDown, &exportDropDown})
      resetTable(*m);
    // Tests overwrite these shared flags, so they are set again each time; otherwise the result of
    // a test would depend on which ones ran before it.
    for (int16_t& f : configurationMenuEnables) f = 1;
    configurationMenuEnables[3] = 0;
    for (int16_t& f : measurementMenuEnables) f = 1;
    for (int16_t& f : dataMenuEnables) f = 1;
  }
};

// A run of glyphs that a row text must produce, drawn by hand from x (relative
// to the menu's x); underlined: the first glyph of the run is underlined.
struct Ink {
  std::string glyphs;
  int x;
  bool underlined;
};
struct MarkupCase {
  std::string text;
  // A new entry starts where a tab stop moves x or an underline begins, because both belong to the
  // start of a run.
  std::vector<Ink> ink;
  // Drawn so that it ends 7 pixels before the menu's right edge; empty when the row has no such
  // part.
  std::string right;  // the right-aligned part
};

// Draws a row through drawMenuItem, keeps that screen, draws the same row by hand and expects no
// difference. Text starts 9 pixels into the menu, and the byte after ^ counts steps of two pixels
// from there: 0x14 is 20, giving 9 + 40 = 49; 0xC8 is 200, giving 409; 2 gives 13, which lies left
// of where the A ended.
TEST_F(MenuTest, RowMarkupPlacesTabStopsUnderlinesAndTheRightPart) {
  const int16_t w = 160;
  const int ada = charWidth('a', fontBold);
  std::string longRow;
  // The X behind these 256 bytes is expected not to appear at all, so the case has neither ink nor
  // a right part.
  for (int k = 0; k < 128; ++k) longRow += "^\x01";  // 256 bytes of tab stops
  longRow += "X";
  // Byte 1 opens a plain span and the next byte is its length. In "A\x01\x02^\x14^\x14X" the first
  // ^\x14 is two bytes of text, while the second one is a tab stop that puts X at 49. A mark at
  // the very end of a row draws nothing, as in "A^", "A~" and "A\x01". Just the first | splits a
  // row, so "ab|c" stays whole.
  const MarkupCase cases[] = {
      {"Ab", {{"Ab", 9, false}}, ""},
      {"^\x14X", {{"X", 49, false}}, ""},
      {"A^", {{"A", 9, false}}, ""},
      {"A^\xC8Z", {{"A", 9, false}, {"Z", 409, false}}, ""},
      {"A^\002B", {{"A", 9, false}, {"B", 13, false}}, ""},  // a tab stop may move back
      {"~Soubor", {{"Soubor", 9, true}}, ""},
      {"a~bc", {{"a", 9, false}, {"bc", 9 + ada, true}}, ""},
      {"A~", {{"A", 9, false}}, ""},
      {std::string(K("Kanály|»")), {{std::string(K("Kanály")), 9, false}}, std::string(K("»"))},
      {"X|ab|c", {{"X", 9, false}}, "ab|c"},
      {"|R", {}, "R"},
      {longRow, {}, ""},
      // Plain spans: their bytes are text, the mark-up after them works.
      {"\x01\x03^|~X", {{"^|~X", 9, false}}, ""},
      {"A\x01\x02^\x14^\x14X", {{"A^\x14", 9, false}, {"X", 49, false}}, ""},
      {"A\x01", {{"A", 9, false}}, ""},
  };
  for (const MarkupCase& c : cases) {
    // The tested text is row 1, not row 0, so that the row's offset in the table and on the screen
    // takes part in the check.
    ScratchMenu s({"first", c.text});
    fillScreen(White);
    drawMenuItem(s.menu, 1, 1);
    const Screen drawn = screenCopy();

    fillScreen(White);
    const int16_t y = 50 + 14 + 8;
    for (const Ink& i : c.ink) {
      auto x = static_cast<int16_t>(100 + i.x);
      for (size_t k = 0; k < i.glyphs.size(); ++k) {
        const int16_t start = x;
        // drawChar returns the start of the next glyph; the underline runs from this glyph's start
        // to two pixels before that.
        x = drawChar(x, y, static_cast<uint8_t>(i.glyphs[k]), fontBold, Black, White);
        if (k == 0 && i.underlined)
          drawHLine(start, static_cast<int16_t>(x - 2), 50 + 14 + 19, Black);
      }
    }
    if (!c.right.empty())
      drawText(static_cast<int16_t>(100 + w - textWidth(c.right.c_str(), fontBold) - 7), y,
               c.right.c_str(), fontBold, Black, White);
    // The hand-drawn screen is the current one and is compared with the kept one; the message
    // names the first differing pixel.
    const PixelSet differing = changedPixels(drawn);
    EXPECT_TRUE(differing.empty()) << "row \"" << c.text << "\" differs at "
                                   << (differing.empty() ? 0 : differing.begin()->first) << ", "
                                   << (differing.empty() ? 0 : differing.begin()->second);
  }
}

TEST_F(MenuTest, SeparatorAndDisabledRows) {
  ScratchMenu s({"Jedna", "", "Dva"});
  const PixelSet line = pixelsDrawnBy([&] { drawMenuItem(s.menu, 1, 1); }, White);
  PixelSet expected;
  // The box spans 100 to 260, so the line stops one pixel inside both edges, 14 pixels below the
  // top of row 1: 50 + 14 + 14 = 78.
  for (int x = 101; x <= 259; ++x) expected.insert({x, 50 + 14 + 14});
  EXPECT_EQ(line, expected);

  fillScreen(White);
  // The last argument 0 draws the row as disabled, which changes the text colour from black to
  // light grey.
  drawMenuItem(s.menu, 2, 0);
  EXPECT_TRUE(textShownAt(screenCopy(), 109, 50 + 28 + 8, "Dva", fontBold, LightGrey));
  EXPECT_FALSE(textShownAt(screenCopy(), 109, 50 + 28 + 8, "Dva", fontBold, Black));
}

TEST_F(MenuTest, OpenMenuGeometry) {
  fillScreen(Blue);
  // With row 1 selected, row 0 can show that an unselected row has no bar.
  dataDropDown.selected = 1;
  openMenu(dataDropDown);
  ASSERT_NE(dataDropDown.savedArea, nullptr);
  // x 207, y 24, width 160, 7 rows: box 207..367 x 24..136.
  struct Case {
    int x, y, colour;
    const char* what;
  } cases[] = {
      {207, 24, Black, "top left"},
      {367, 24, Black, "top right"},
      {207, 136, Black, "bottom left"},
      {367, 136, Black, "bottom right"},
      {368, 24, Blue, "beside the top"},
      {368, 25, Blue, "shadow starts at y + 2"},
      {368, 26, DarkGrey, "shadow"},
      {368, 136, DarkGrey, "shadow bottom"},
      {368, 137, DarkGrey, "shadow corner"},
      {208, 137, Blue, "shadow starts at x + 2"},
      {209, 137, DarkGrey, "shadow"},
      {369, 137, Blue, "outside"},
      {208, 25, White, "inside"},
      {366, 135, White, "inside"},
      // Row 1's bar: 209..365 x 45..59, inverted white.
      {209, 45, Black, "bar corner"},
      {365, 59, Black, "bar corner"},
      {208, 45, White, "left of the bar"},
      {209, 44, White, "above the bar"},
      {209, 60, White, "below the bar"},
      {209, 31, White, "row 0 unselected"},
  };
  const Screen s = screenCopy();
  for (const Case& c : cases)
    EXPECT_EQ(pixelOf(s, c.x, c.y), c.colour) << c.what << " (" << c.x << ", " << c.y << ")";
  // The bar of row 1 covers y 24 + 14 + 7 = 45 to 59 and inverts what is under it, so this text
  // turns white while row 0 stays black.
  EXPECT_TRUE(textShownAt(s, 216, 24 + 14 + 8, K("Integrál 1"), fontBold, White));
  EXPECT_TRUE(textShownAt(s, 216, 24 + 8, K("Soubor"), fontBold, Black));
  closeMenu(dataDropDown);
  EXPECT_EQ(dataDropDown.savedArea, nullptr);
  // The shadow lies outside the box, so this also proves that the saved area includes it.
  EXPECT_TRUE(changedPixels(Screen(VIDEO_WIDTH * VIDEO_HEIGHT, Blue)).empty());
}

TEST_F(MenuTest, DimmedBarIsAnOutlineAndMenuLoopFillsItAgain) {
  openMenu(exportDropDown);
  const Screen full = screenCopy();
  dimMenuSelection(exportDropDown);
  EXPECT_EQ(exportDropDown.barShown, 0);
  const Screen dim = screenCopy();
  // Row 0's bar 266..382 x 47..61: the outline stays black, the inside is white again.
  EXPECT_EQ(pixelOf(dim, 266, 47), Black);
  EXPECT_EQ(pixelOf(dim, 382, 61), Black);
  EXPECT_EQ(pixelOf(dim, 267, 48), White);
  EXPECT_EQ(pixelOf(dim, 381, 60), White);
  EXPECT_TRUE(textShownAt(dim, 273, 48, "ASCII", fontBold, Black));
  dimMenuSelection(exportDropDown);  // already dim: nothing changes
  EXPECT_TRUE(changedPixels(dim).empty());

  // Opening a dim menu draws the outline; the loop turns it into the full bar.
  closeMenu(exportDropDown);
  // Closing and opening leave barShown at 0, which is why the menu comes back dim.
  openMenu(exportDropDown);
  EXPECT_TRUE(changedPixels(dim).empty());
  runScript({KEY_ESC}, 1);
  EXPECT_EQ(menuLoop(exportDropDown), KEY_ESC);
  EXPECT_EQ(exportDropDown.barShown, 1);
  EXPECT_TRUE(changedPixels(full).empty());
  closeMenu(exportDropDown);
}

struct MoveCase {
  const char* name;
  std::vector<int16_t> flags;  // configuration menu, 6 rows
  int16_t start;
  // The Enter that ends the run is appended by the test.
  std::vector<int16_t> keys;
  int16_t selected;
};

TEST_F(MenuTest, UpAndDownWrapOverSeparatorsAndDisabledRows) {
  // In "several moves" the bar goes 0, 1, 2, then over the separator to 4, and Up takes it back to
  // 2. Left and Right can't serve as ignored keys here, because this menu's filter ends the run on
  // them.
  const MoveCase cases[] = {
      {"up from the first row", {1, 1, 1, 0, 1, 1}, 0, {KEY_UP}, 5},
      {"down over the separator", {1, 1, 1, 0, 1, 1}, 2, {KEY_DOWN}, 4},
      {"up over the separator", {1, 1, 1, 0, 1, 1}, 4, {KEY_UP}, 2},
      {"down from the last row", {1, 1, 1, 0, 1, 1}, 5, {KEY_DOWN}, 0},
      {"viewing: up skips disabled rows", {0, 1, 1, 0, 1, 0}, 1, {KEY_UP}, 4},
      {"viewing: down wraps past disabled rows", {0, 1, 1, 0, 1, 0}, 4, {KEY_DOWN}, 1},
      {"a separator with flag 1 is still skipped", {1, 1, 1, 1, 1, 1}, 2, {KEY_DOWN}, 4},
      {"other keys do nothing", {1, 1, 1, 0, 1, 1}, 1, {'a', KEY_LEFT + 1, KEY_PGDN}, 1},
      {"several moves", {1, 1, 1, 0, 1, 1}, 0, {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_UP}, 2},
      {"disabled selection reopens on the first enabled row", {0, 0, 1, 0, 1, 0}, 1, {}, 2},
  };
  for (const MoveCase& c : cases) {
    std::copy(c.flags.begin(), c.flags.end(), configurationMenuEnables);
    configurationDropDown.selected = c.start;
    std::vector<int16_t> keys = c.keys;
    keys.push_back(KEY_ENTER);
    runScript(keys);
    EXPECT_EQ(runMenu(configurationDropDown), KEY_ENTER) << c.name;
    EXPECT_EQ(configurationDropDown.selected, c.selected) << c.name;
  }
}

TEST_F(MenuTest, MovingTheBarInvertsOnlyTheTwoBars) {
  openMenu(configurationDropDown);
  const Screen before = screenCopy();
  runScript({KEY_DOWN, KEY_ESC}, 2);
  EXPECT_EQ(menuLoop(configurationDropDown), KEY_ESC);
  const PixelSet changed = changedPixels(before);
  PixelSet expected;
  // Row 0's bar covers y 31 to 45 and row 1's covers 45 to 59.
  for (int row : {0, 1})
    for (int y = 24 + 14 * row + 7; y <= 24 + 14 * row + 21; ++y)
      for (int x = 5; x <= 161; ++x) expected.insert({x, y});
  // The two bars overlap in one line, inverted twice.
  for (int x = 5; x <= 161; ++x) expected.erase({x, 45});
  EXPECT_EQ(changed, expected);
  closeMenu(configurationDropDown);
}

TEST_F(MenuTest, SingleSelectableRowKeepsTheBar) {
  int16_t flags[6] = {0, 0, 0, 0, 1, 0};
  std::copy(flags, flags + 6, configurationMenuEnables);
  // The selection is 0 here and that row is disabled, so openMenu itself has to move it to row 4.
  openMenu(configurationDropDown);
  EXPECT_EQ(configurationDropDown.selected, 4);
  const Screen before = screenCopy();
  // The search for another row wraps round to row 4. The screen must be unchanged both in the
  // snapshot taken during the loop and at its end.
  runScript({KEY_UP, KEY_DOWN, KEY_DOWN, KEY_ESC}, 4);
  EXPECT_EQ(menuLoop(configurationDropDown), KEY_ESC);
  EXPECT_TRUE(changedPixels(before).empty());
  EXPECT_TRUE(changedPixels(keyScript.snapshot).empty());
  EXPECT_EQ(configurationDropDown.selected, 4);
  closeMenu(configurationDropDown);
}

TEST_F(MenuTest, NoSelectableRowOrNoMemoryDrawsNothing) {
  ScratchMenu blank({"", "", ""});
  fillPattern();
  const Screen before = screenCopy();
  // No keys are queued, so runMenu has to return before it waits for one.
  EXPECT_EQ(runMenu(blank.menu), -1);
  EXPECT_EQ(blank.menu.selected, -1);
  openMenu(blank.menu);
  EXPECT_EQ(blank.menu.savedArea, nullptr);

  for (int16_t& f : dataMenuEnables) f = 0;
  EXPECT_EQ(runMenu(dataDropDown), -1);
  EXPECT_EQ(dataDropDown.selected, -1);

  // The 100 bytes left are too few for the pixels under the menu. Nothing may be drawn then, since
  // it could not be taken away again.
  farSetLimit(farInUse() + 100);
  EXPECT_EQ(runMenu(exportDropDown), -1);
  openMenu(exportDropDown);
  EXPECT_EQ(exportDropDown.savedArea, nullptr);
  farSetLimit(0);
  EXPECT_TRUE(changedPixels(before).empty());
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(MenuTest, RunMenuRestoresTheScreen) {
  fillPattern();
  const Screen before = screenCopy();
  runScript({KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2);
  EXPECT_EQ(runMenu(measurementDropDown), KEY_ENTER);
  EXPECT_EQ(measurementDropDown.selected, 2);
  EXPECT_EQ(measurementDropDown.savedArea, nullptr);
  EXPECT_TRUE(changedPixels(before).empty());
  // While it ran, the box was drawn over the pattern.
  EXPECT_EQ(pixelOf(keyScript.snapshot, 105, 24), Black);
  EXPECT_EQ(pixelOf(keyScript.snapshot, 106, 25), White);
}

TEST_F(MenuTest, KeyFilters) {
  struct Case {
    MenuKeyFilter filter;
    int16_t key;
    int16_t answer;
  } cases[] = {
      {menuKeyFilterLeftRight, KEY_LEFT, 1},     {menuKeyFilterLeftRight, KEY_RIGHT, 1},
      {menuKeyFilterLeftRight, KEY_UP, 0},       {menuKeyFilterLeftRight, KEY_ESC, 0},
      {menuKeyFilterLeftRight, KEY_CTRL_ESC, 0}, {menuKeyFilterLeftRight, 0, 0},
      {menuKeyFilterCtrlEsc, KEY_CTRL_ESC, 1},   {menuKeyFilterCtrlEsc, KEY_ESC, 0},
      {menuKeyFilterCtrlEsc, KEY_LEFT, 0},       {menuKeyFilterCtrlEsc, 0, 0},
  };
  for (const Case& c : cases) {
    // Filters receive the key by reference and may replace it, so a copy is passed and compared
    // afterwards.
    int16_t key = c.key;
    EXPECT_EQ(c.filter(exportDropDown, key) != 0, c.answer != 0) << std::hex << c.key;
    EXPECT_EQ(key, c.key);
  }
}

// Counts calls across menu runs until a test sets it back to 0.
int16_t filterCalls = 0;
// Ends at once when asked with key 0 on its third use; turns 'x' into Right.
int16_t testFilter(DropDownMenu&, int16_t& key) {
  ++filterCalls;
  // Key 0 is the question asked before any key is read; answering 1 to it ends the menu with
  // result 0.
  if (key == 0) return filterCalls >= 3 ? 1 : 0;
  if (key == 'x') {
    key = KEY_RIGHT;
    return 1;
  }
  return 0;
}

TEST_F(MenuTest, FilterIsAskedFirstWithKeyZeroAndMayChangeTheKey) {
  ScratchMenu s({"Jedna", "Dva"});
  s.menu.keyFilter = testFilter;
  filterCalls = 0;
  runScript({KEY_DOWN, 'x'});
  EXPECT_EQ(runMenu(s.menu), KEY_RIGHT);
  EXPECT_EQ(s.menu.selected, 1);
  EXPECT_EQ(filterCalls, 3);  // key 0, Down, 'x'

  // The counter still stands at 3 from the first run, so the opening question is call 4 and is
  // answered with 1; no key is read.
  runScript({});
  EXPECT_EQ(runMenu(s.menu), 0);  // third use of key 0 ends the menu at once
  EXPECT_EQ(keyScript.passes, 0);
}

}  // namespace
