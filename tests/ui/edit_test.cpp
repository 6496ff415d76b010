/*
 * Drives the text field editor with scripted keys and checks the resulting text, the returned key
 * and the pixels of box, text and cursor. The fixture owns one text buffer, and field() wraps it
 * in an EditField, so one field is in use at a time. The usual order is field(), drawEditField,
 * runScript, then runEdit, which works on the field already on the screen. Two key routines,
 * upperNoDigits and shortenOnEnter, stand between the keyboard and the editor to check that they
 * can replace keys and rewrite the live text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kamenicky.h"
#include "ui/edit.h"
#include "ui_test_util.h"

namespace {

class EditTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The checks take this grey as the background around and inside the text, so the field has to
    // be drawn on it.
    fillScreen(LightGrey);
  }
  // Copies the initial text into the fixture's buffer and returns a field that points at it; a
  // second call therefore changes the text of the first field too. With x 100, the box starts at
  // 160, the text at 165 and the unit label at 300.
  EditField field(int16_t columns, int16_t rows, const char* initial,
                  EditKeyRoutine onKey = nullptr) {
    std::strcpy(text, initial);
    return EditField{.x = 100,
                     .y = 100,
                     .boxOffset = 60,
                     .unitOffset = 200,
                     .columns = columns,
                     .enabled = 1,
                     .rows = rows,
                     .label = K("Jméno"),
                     .unitLabel = "%",
                     .onKey = onKey,
                     .text = text};
  }
  char text[EDIT_MAX_CAPACITY + 1] = {};
};

struct EditCase {
  int16_t columns;
  const char* initial;
  // A character replaces the old text and becomes its first letter; -1 and 13 edit the old text
  // with the cursor at its start; 0 and -5 return 0 at once without reading a key.
  int16_t startKey;
  std::vector<int16_t> keys;
  int16_t result;
  const char* text;
};

TEST_F(EditTest, KeysWithoutFilter) {
  // Editing starts in insert mode and Ins toggles it. In a full field the cursor stays on the last
  // character: with three columns, "abc" and then d inserts d before c, and the c falls off,
  // leaving "abd". Esc gives back the initial text even after a starting character has replaced
  // it.
  const EditCase cases[] = {
      {10, "ABC", -1, {KEY_ENTER}, KEY_ENTER, "ABC"},
      {10, "ABC", 13, {'Q', KEY_ENTER}, KEY_ENTER, "QABC"},
      {10, "ABC", 'x', {KEY_ENTER}, KEY_ENTER, "x"},
      {10, "ABC", 'x', {'y', 'z', KEY_ENTER}, KEY_ENTER, "xyz"},
      {10, "ABC", -1, {'Z', KEY_ENTER}, KEY_ENTER, "ZABC"},
      {10, "ABC", -1, {KEY_INS, 'Z', KEY_ENTER}, KEY_ENTER, "ZBC"},
      {10, "ABC", -1, {KEY_INS, KEY_INS, 'Z', KEY_ENTER}, KEY_ENTER, "ZABC"},
      {10, "ABC", -1, {KEY_END, 'D', KEY_ENTER}, KEY_ENTER, "ABCD"},
      {10, "ABC", -1, {KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER}, KEY_ENTER, "BC"},
      {10, "ABC", -1, {KEY_BACKSPACE, KEY_ENTER}, KEY_ENTER, "ABC"},
      {10, "ABC", -1, {KEY_END, KEY_DEL, KEY_ENTER}, KEY_ENTER, "ABC"},
      {10, "ABC", -1, {KEY_DEL, KEY_ENTER}, KEY_ENTER, "BC"},
      {10, "ABC", -1, {KEY_RIGHT, KEY_RIGHT, KEY_LEFT, KEY_DEL, KEY_ENTER}, KEY_ENTER, "AC"},
      {10, "ABC", -1, {KEY_END, KEY_HOME, 'x', KEY_ENTER}, KEY_ENTER, "xABC"},
      {10,
       "ABC",
       -1,
       {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'x', KEY_ENTER},
       KEY_ENTER,
       "ABCx"},
      {10, "ABC", -1, {KEY_TAB, KEY_F1, KEY_UP, KEY_CTRL_ESC, KEY_ENTER}, KEY_ENTER, "ABC"},
      {10, "ABC", 'x', {'y', KEY_ESC}, KEY_ESC, "ABC"},
      {10, "ABC", 0, {}, 0, "ABC"},
      {10, "ABC", -5, {}, 0, "ABC"},
      {3, "", 'a', {'b', 'c', 'd', KEY_ENTER}, KEY_ENTER, "abd"},  // the last one falls off
      {3, "abc", -1, {KEY_END, 'X', KEY_ENTER}, KEY_ENTER, "abX"},
      {3, "abc", -1, {KEY_INS, KEY_END, 'X', 'Y', KEY_ENTER}, KEY_ENTER, "abY"},
      {1, "a", 'q', {'r', KEY_ENTER}, KEY_ENTER, "r"},
  };
  for (const EditCase& c : cases) {
    EditField f = field(c.columns, 1, c.initial);
    drawEditField(f);
    runScript(c.keys);
    std::string keys;
    for (int16_t k : c.keys) keys.append(1, ' ').append(std::to_string(k));
    EXPECT_EQ(runEdit(f, c.startKey), c.result) << c.initial << " start " << c.startKey << keys;
    EXPECT_STREQ(text, c.text) << c.initial << " start " << c.startKey << keys;
    // Shows that runEdit read the whole script, so no key before the last one ended the edit.
    EXPECT_EQ(keyScript.next, c.keys.size());
    EXPECT_TRUE(textShownAt(screenCopy(), 165, 94, c.text[0] ? c.text : " ", fontBold, Black) ||
                c.text[0] == 0)
        << keys;
  }
}

TEST_F(EditTest, FieldDrawing) {
  EditField f = field(10, 1, "ABC");
  drawEditField(f);
  const Screen s = screenCopy();
  EXPECT_EQ(pixelOf(s, 160, 92), DarkGrey);
  EXPECT_EQ(pixelOf(s, 248, 92), DarkGrey);
  EXPECT_EQ(pixelOf(s, 248, 93), White);
  EXPECT_EQ(pixelOf(s, 248, 108), White);
  EXPECT_EQ(pixelOf(s, 160, 108), DarkGrey);
  EXPECT_TRUE(textShownAt(s, 100, 94, K("Jméno"), fontNormal, Black));
  EXPECT_TRUE(textShownAt(s, 300, 94, "%", fontNormal, Black));
  EXPECT_TRUE(textShownAt(s, 165, 94, "ABC", fontBold, Black));

  fillScreen(LightGrey);
  f.enabled = 0;
  drawEditField(f);
  const Screen d = screenCopy();
  EXPECT_TRUE(textShownAt(d, 100, 94, K("Jméno"), fontNormal, Grey));
  EXPECT_TRUE(textShownAt(d, 165, 94, "ABC", fontBold, Grey));
  // The disabled text is drawn in grey with some pale grey pixels beside it; their exact places
  // are not checked, just that there are some.
  int pale = 0;
  for (int y = 94; y < 108; ++y)
    for (int x = 165; x < 200; ++x) pale += pixelOf(d, x, y) == PaleGrey;
  EXPECT_GT(pale, 0);

  // drawEditField shortens the buffer itself, not just what it shows. Ten columns in one row keep
  // 10 of these 14 characters.
  std::strcpy(text, "ABCDEFGHIJKLMN");  // longer than the capacity
  f.enabled = 1;
  drawEditField(f);
  EXPECT_STREQ(text, "ABCDEFGHIJ");
}

TEST_F(EditTest, CursorShapes) {
  EditField f = field(10, 1, "ABC");
  drawEditField(f);
  runScript({KEY_INS, KEY_INS, KEY_ENTER});
  keyScript.captureEveryPass = true;
  runEdit(f, -1);
  // One screen is kept per key: before the first Ins, between the two, and after the second. The
  // check is fatal because the indexes below rely on it.
  ASSERT_EQ(keyScript.passes_.size(), 3u);
  const int16_t w = charWidth('A', fontBold);
  auto underlined = [&](const Screen& s) {
    for (int x = 165; x < 165 + w; ++x)
      if (pixelOf(s, x, 106) != Black) return false;
    return pixelOf(s, 165 + w, 106) == LightGrey;
  };
  auto blackIn = [&](const Screen& s) {
    int n = 0;
    for (int y = 94; y <= 105; ++y)
      for (int x = 165; x < 165 + w; ++x) n += pixelOf(s, x, y) == Black;
    return n;
  };
  EXPECT_TRUE(underlined(keyScript.passes_[0]));
  EXPECT_FALSE(underlined(keyScript.passes_[1]));
  // The overwrite cursor inverts the character's cell of w by 12 pixels, so what was not black
  // becomes black and the other way round.
  EXPECT_EQ(blackIn(keyScript.passes_[1]), w * 12 - blackIn(keyScript.passes_[0]));
  EXPECT_TRUE(underlined(keyScript.passes_[2]));
  // Accepting removes the cursor.
  EXPECT_EQ(getPixel(165, 106), LightGrey);
}

TEST_F(EditTest, TextWrapsIntoRows) {
  // Two columns and two rows make a capacity of four, and the third character starts the second
  // row, 14 pixels lower.
  EditField f = field(2, 2, "");
  drawEditField(f);
  runScript({'b', 'c', KEY_ENTER});
  EXPECT_EQ(runEdit(f, 'a'), KEY_ENTER);
  EXPECT_STREQ(text, "abc");
  const Screen s = screenCopy();
  EXPECT_TRUE(textShownAt(s, 165, 94, "ab", fontBold, Black));
  EXPECT_TRUE(textShownAt(s, 165, 108, "c", fontBold, Black));

  fillScreen(Blue);
  const int16_t wa = charWidth('A', fontBold);
  // The width of two A glyphs breaks "AAAA" after the second one, so the result must equal two
  // separate lines.
  const PixelSet wrapped = pixelsDrawnBy(
      [&] { drawWrappedText(10, 10, static_cast<int16_t>(2 * wa), "AAAA", Black, -1); });
  const PixelSet rows = pixelsDrawnBy([] {
    drawText(10, 10, "AA", fontBold, Black, -1);
    drawText(10, 24, "AA", fontBold, Black, -1);
  });
  EXPECT_EQ(wrapped, rows);
  // With a background colour the whole given width is filled, not just the glyph: x 10 to 49 and y
  // 50 to 61.
  drawWrappedText(10, 50, 40, "A", Black, LightGrey);
  EXPECT_EQ(getPixel(49, 50), LightGrey);
  EXPECT_EQ(getPixel(49, 61), LightGrey);
  EXPECT_EQ(getPixel(50, 50), Blue);
  EXPECT_EQ(getPixel(49, 62), Blue);
}

std::string liveAtEnter;

// Changes the key before the editor sees it. A key set to 0 is dropped, EDIT_KEY_ACCEPT ends the
// edit with result 0, and editCursorKey(n) moves the cursor to position n. On Enter it records the
// live text, to show that the routine sees the finished text before runEdit returns.
int16_t upperNoDigits(EditField* f, int16_t* key) {
  if (*key >= 'a' && *key <= 'z') *key = static_cast<int16_t>(*key - 32);
  if (*key >= '0' && *key <= '9') *key = 0;
  if (*key == '!') *key = EDIT_KEY_ACCEPT;
  if (*key == KEY_F2) *key = editCursorKey(1);
  if (*key == KEY_F3) *key = editCursorKey(50);
  if (*key == KEY_F4) *key = editCursorKey(12);
  if (*key == KEY_ENTER) liveAtEnter = f->liveText;
  return 0;
}

TEST_F(EditTest, KeyCallback) {
  // The starting key passes through the routine as well: 'a' becomes "A", 'b' adds B and '1' is
  // dropped, giving "AB". When '5' is dropped as the starting key, the edit ends at once with 0
  // and the text stays.
  const EditCase cases[] = {
      {10, "ABC", 'a', {'b', '1', KEY_ENTER}, KEY_ENTER, "AB"},
      {10, "ABC", 'a', {'b', '!'}, 0, "AB"},
      {10, "ABC", -1, {KEY_F2, 'z', KEY_ENTER}, KEY_ENTER, "AZBC"},
      {10, "ABC", -1, {KEY_F3, 'z', KEY_ENTER}, KEY_ENTER, "ABCZ"},
      {10, "ABC", '5', {}, 0, "ABC"},  // a starting key the callback drops
      {10, "ABC", -1, {'q', KEY_ESC}, KEY_ESC, "ABC"},
  };
  for (const EditCase& c : cases) {
    EditField f = field(c.columns, 1, c.initial, upperNoDigits);
    drawEditField(f);
    runScript(c.keys);
    liveAtEnter.clear();
    EXPECT_EQ(runEdit(f, c.startKey), c.result) << c.startKey;
    EXPECT_STREQ(text, c.text) << c.startKey;
    if (c.result == KEY_ENTER) {
      EXPECT_EQ(liveAtEnter, c.text);
    }
    // Compares addresses, not characters: after the run liveText has to point at the field's own
    // buffer.
    EXPECT_EQ(f.liveText, text);
  }
}

// Rewrites the text while the cursor is still on the screen, to a shorter one on Enter and to a
// longer one on '+'.
int16_t shortenOnEnter(EditField* f, int16_t* key) {
  if (*key == KEY_ENTER) std::strcpy(f->liveText, "1");
  if (*key == '+') {
    std::strcpy(f->liveText, "123456789");
    *key = EDIT_KEY_ACCEPT;
  }
  return 0;
}

TEST_F(EditTest, CursorIsRemovedWhereItWasDrawnWhenTheKeyRoutineRewritesTheText) {
  // Insert cursor (an underline) at the end of a long text, then a short text;
  // overwrite cursor (inverted) at the start of a short text, then a long one.
  struct Case {
    const char* initial;
    std::vector<int16_t> keys;
    const char* text;
  } cases[] = {{"ABCDEFGH", {KEY_END, KEY_ENTER}, "1"},
               {"AB", {KEY_INS, '+'}, "123456789"},
               {"AB", {KEY_END, '+'}, "123456789"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    fillScreen(LightGrey);
    EditField f = field(12, 1, c.initial, shortenOnEnter);
    drawEditField(f);
    runScript(c.keys);
    runEdit(f, -1);
    EXPECT_STREQ(text, c.text);
    // Draws the field afresh without a cursor to get the expected screen, then puts the real one
    // back, because changedPixels compares with what is on the screen now.
    const Screen expected = [&] {
      const Screen now = screenCopy();
      fillScreen(LightGrey);
      drawEditField(f);
      const Screen clean = screenCopy();
      screenRestore(now);
      return clean;
    }();
    EXPECT_TRUE(changedPixels(expected).empty()) << "a cursor stayed behind";
  }
}

TEST_F(EditTest, CursorKeyReachesTheSecondRowOfATwoRowField) {
  const struct {
    int16_t key;
    const char* text;
  } cases[] = {
      {KEY_F4, "ABCDEFGHIJKLZMNO"},  // position 12 lies in the second row
      {KEY_F3, "ABCDEFGHIJKLMNOZ"},  // beyond the text: its end
  };
  for (const auto& c : cases) {
    // Fifteen characters in a capacity of 20 leave room for one more. Position 12 puts Z between L
    // and M; position 50 is cut to 15, the end of the text.
    EditField f = field(10, 2, "ABCDEFGHIJKLMNO", upperNoDigits);
    drawEditField(f);
    runScript({c.key, 'z', KEY_ENTER});
    EXPECT_EQ(runEdit(f, -1), KEY_ENTER);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
