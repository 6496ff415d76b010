/*
 * Checks message boxes, status boxes and panel windows pixel by pixel, along with their answers,
 * limits and behaviour when memory runs out. Most tests fill the screen with a pattern, copy it,
 * script the keys and open a box; the copy taken while the box waits is compared with a layout
 * worked out here, and the final screen with the first copy. The script has to be set before
 * messageBox, which returns only once it is answered. Status boxes and panels stay open until
 * closed, so they are examined directly on the screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/kamenicky.h"
#include "support/message_boxes.h"
#include "ui/msgbox.h"
#include "ui_test_util.h"
#include "support/golden_image.h"

namespace {

using MessageBoxTest = UiTest;

// Both corners belong to the box: right and bottom are the last pixels of its edge, so the shadow
// starts at right + 1 and bottom + 1.
struct Rect {
  int left, top, right, bottom;
  int mid() const { return (left + right) / 2; }
};

// Works out where a box should lie, independently of the box code. The 80 is the 64 pixels left of
// the text, icon included, and 16 to its right; the height has 14 per line, 23 around the text, 35
// for the button row and 16 more with a title. One untitled line at the minimum width gives 120 by
// 72, thus 260,204 to 380,276 around the screen centre.
Rect messageRect(const char* widestLine, int lines, bool titled, int cx = 320, int cy = 240,
                 int minimumWidth = 120) {
  int width = textWidth(widestLine, fontNormal) + 80;
  if (width < minimumWidth) width = minimumWidth;
  const int height = 14 * lines + (titled ? 74 : 58);
  const int left = cx - width / 2, top = cy - height / 2;
  return {left, top, left + width, top + height};
}

// Pixels under the button row (a short box's button may overlap the icon) are
// left out: bx, by is the top-left of the button area.
bool iconShownAt(const Screen& s, int x, int y, const Icon& icon, int bx = 9999, int by = 9999) {
  for (int r = 0; r < icon.height; ++r)
    for (int c = 0; c < icon.width; ++c) {
      // Both conditions must hold, so just the part to the right of bx and below by is skipped.
      // The default 9999 lies beyond the screen and skips nothing.
      if (x + c >= bx && y + r >= by) continue;
      if (pixelOf(s, x + c, y + r) != icon.pixels[r * icon.width + c]) return false;
    }
  return true;
}

// Nothing outside the box and its shadow differs between the two screens.
void expectOnlyBoxChanged(const Screen& before, const Screen& during, const Rect& r) {
  // Differences are counted and tested once, so a badly placed box gives one failure and not
  // thousands.
  int outside = 0;
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int x = 0; x < VIDEO_WIDTH; ++x) {
      // The shadow reaches 10 pixels past the right and bottom edges. The two corners it leaves
      // free also fall in this area, so expectShadow samples them itself.
      const bool inArea = x >= r.left && x <= r.right + 10 && y >= r.top && y <= r.bottom + 10;
      if (!inArea && pixelOf(before, x, y) != pixelOf(during, x, y)) ++outside;
    }
  EXPECT_EQ(outside, 0);
}

// A halftone: about every second pixel DarkGrey, the others as they were.
void expectShadow(const Screen& before, const Screen& s, const Rect& r) {
  // Each shadow pixel is either dark or as before; anything else counts as other and fails. A
  // background pixel that was DarkGrey already counts as dark, which is why there is only a lower
  // bound.
  int dark = 0, total = 0, other = 0;
  auto look = [&](int x, int y) {
    ++total;
    if (pixelOf(s, x, y) == DarkGrey) {
      ++dark;
    } else if (pixelOf(s, x, y) != pixelOf(before, x, y)) {
      ++other;
    }
  };
  // The two strips do not overlap, so no pixel is counted twice. For a 120 by 72 box they hold 63
  // * 10 and 10 * 121 pixels, 1840 in all, of which at least 908 must be dark.
  for (int y = r.top + 10; y <= r.bottom; ++y)
    for (int x = r.right + 1; x <= r.right + 10; ++x) look(x, y);
  for (int y = r.bottom + 1; y <= r.bottom + 10; ++y)
    for (int x = r.left + 10; x <= r.right + 10; ++x) look(x, y);
  EXPECT_EQ(other, 0);
  EXPECT_GE(dark, total / 2 - 12);
  // The corners beside the shadow keep the screen.
  EXPECT_EQ(pixelOf(s, r.right + 5, r.top + 5), pixelOf(before, r.right + 5, r.top + 5));
  EXPECT_EQ(pixelOf(s, r.left + 5, r.bottom + 5), pixelOf(before, r.left + 5, r.bottom + 5));
}

// Samples a few edge pixels and the label of a button whose area starts at x, y. The corner pixel
// keeps the box colour because the black outline starts one pixel further right. The label is
// centred on x + 30: a 20 pixel wide one starts at x + 20.
bool buttonAt(const Screen& s, int x, int y, const char* label) {
  const int16_t lx = static_cast<int16_t>(x + 30 - 1 - textWidth(label, fontBold) / 2 + 1);
  return pixelOf(s, x, y) == LightGrey && pixelOf(s, x + 1, y) == Black &&
         pixelOf(s, x + 60, y + 19) == Black && pixelOf(s, x + 1, y + 1) == White &&
         textShownAt(s, lx, static_cast<int16_t>(y + 4), label, fontBold, Black);
}

TEST_F(MessageBoxTest, OneLineWithoutTitle) {
  fillPattern();
  const Screen before = screenCopy();
  runScript({KEY_ENTER});
  const char* text = K("Soubor je uložen.");
  ASSERT_EQ(messageBox(text, "", MB_OK, iconWarning), 0);
  // messageBox has returned by now, so this looks at the restored screen, while the checks below
  // use the snapshot taken while it waited.
  EXPECT_TRUE(changedPixels(before).empty()) << "the screen under the box comes back";

  const Screen& s = keyScript.snapshot;
  const Rect r = messageRect(text, 1, false);
  EXPECT_EQ(r.bottom - r.top, 72);
  EXPECT_GE(r.right - r.left, 120);
  EXPECT_EQ(pixelOf(s, r.left, r.top), White);
  EXPECT_EQ(pixelOf(s, r.right, r.top), White);
  EXPECT_EQ(pixelOf(s, r.right, r.bottom), DarkGrey);
  EXPECT_EQ(pixelOf(s, r.left + 1, r.bottom), DarkGrey);
  EXPECT_EQ(pixelOf(s, r.left + 5, r.top + 5), LightGrey);  // no title bar
  EXPECT_EQ(pixelOf(s, r.right - 5, r.top + 10), LightGrey);
  expectShadow(before, s, r);
  expectOnlyBoxChanged(before, s, r);
  // The button starts 37 pixels below the top of this 72 pixel box and the icon 14 below it, so
  // icon rows from the 24th on can run under the button. That is why its corner is handed to
  // iconShownAt.
  const int bx = r.mid() - 30, by = r.bottom - 35;
  EXPECT_TRUE(iconShownAt(s, r.left + 14, r.top + 14, iconWarning, bx, by));
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.left + 64), static_cast<int16_t>(r.top + 12),
                          text, fontNormal, Black));
  EXPECT_TRUE(buttonAt(s, bx, by, "OK"));
  // One focus marker is up while the box waits, and the hand sits at a fixed offset of 46, 14 from
  // the button it points at.
  EXPECT_EQ(keyScript.markersAtSnapshot, 1);
  EXPECT_TRUE(handShownAt(s, static_cast<int16_t>(bx + 46), static_cast<int16_t>(by + 14)));
}

TEST_F(MessageBoxTest, WideTitledBox) {
  fillPattern();
  const Screen before = screenCopy();
  runScript({KEY_ENTER});
  const char* first = K("Konfigurace nebyla uložena, disk je chráněn proti zápisu.");
  const char* title = K("Chybové hlášení DOSu");
  std::string text = std::string(first) + "\r\n" + K("Zkuste to znovu.");
  ASSERT_EQ(messageBox(text.c_str(), title, MB_STOP, iconWarning), 0);

  const Screen& s = keyScript.snapshot;
  const Rect r = messageRect(first, 2, true);
  EXPECT_EQ(r.bottom - r.top, 102);
  EXPECT_EQ(r.right - r.left, textWidth(first, fontNormal) + 80);
  EXPECT_EQ(pixelOf(s, r.left, r.top), White);
  EXPECT_EQ(pixelOf(s, r.right, r.bottom), DarkGrey);
  // The title bar fills rows 4 to 18 inside the box, 4 pixels in from the sides. It moves the icon
  // and the text down by 16: from 14 to 30 and from 12 to 28.
  EXPECT_EQ(pixelOf(s, r.left + 4, r.top + 4), Black);
  EXPECT_EQ(pixelOf(s, r.right - 4, r.top + 18), Black);
  EXPECT_EQ(pixelOf(s, r.left + 3, r.top + 4), LightGrey);
  EXPECT_EQ(pixelOf(s, r.left + 4, r.top + 19), LightGrey);
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.mid() - textWidth(title, fontBold) / 2 + 1),
                          static_cast<int16_t>(r.top + 5), title, fontBold, Ochre));
  EXPECT_TRUE(iconShownAt(s, r.left + 14, r.top + 30, iconWarning));
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.left + 64), static_cast<int16_t>(r.top + 28),
                          first, fontNormal, Black));
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.left + 64), static_cast<int16_t>(r.top + 42),
                          K("Zkuste to znovu."), fontNormal, Black));
  EXPECT_TRUE(buttonAt(s, r.mid() - 30, r.bottom - 35, "STOP"));
  expectShadow(before, s, r);
  expectOnlyBoxChanged(before, s, r);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, CaretAnywhereCentresItsLine) {
  runScript({KEY_ENTER});
  const char* lines[] = {"^Centred", "in^side", "end^", "left aligned line"};
  ASSERT_EQ(
      messageBox("^Centred\r\nin^side\r\nend^\r\nleft aligned line", nullptr, MB_OK, iconQuestion),
      0);
  const Screen& s = keyScript.snapshot;
  // The caret takes no width, so the widest line is the plain one. A null title lays the box out
  // like an empty one.
  const Rect r = messageRect("left aligned line", 4, false);
  // Centred lines use the space right of the icon, which starts 48 pixels in, and so lie 24 pixels
  // right of the box centre. In a box from 260 to 380 that centre is 344.
  const int cx = (r.left + r.right + 48) / 2;
  const char* shown[] = {"Centred", "inside", "end"};
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(cx - textWidth(shown[k], fontNormal) / 2 + 1),
                            static_cast<int16_t>(r.top + 12 + 14 * k), shown[k], fontNormal, Black))
        << lines[k];
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.left + 64), static_cast<int16_t>(r.top + 54),
                          lines[3], fontNormal, Black));
}

TEST_F(MessageBoxTest, PlacedBoxAndIgnoredLineFeeds) {
  runScript({KEY_ENTER});
  ASSERT_EQ(messageBoxAt(200, 150, "A\n\nB", "", MB_OK, iconError), 0);
  // Line feeds alone are dropped without breaking the line, so the text is measured and drawn as
  // "AB" on one line; the other tests break lines with a carriage return and line feed.
  const Rect r = messageRect("AB", 1, false, 200, 150);
  EXPECT_EQ(pixelOf(keyScript.snapshot, r.left, r.top), White);
  EXPECT_EQ(pixelOf(keyScript.snapshot, r.right, r.bottom), DarkGrey);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, static_cast<int16_t>(r.left + 64),
                          static_cast<int16_t>(r.top + 12), "AB", fontNormal, Black));
}

struct AnswerCase {
  int16_t kind;
  std::vector<int16_t> keys;
  int16_t answer;
  bool pressed;  // closed through a button, with its pause
};

std::string describe(const AnswerCase& c) {
  std::string out = "kind " + std::to_string(c.kind) + " keys";
  for (int16_t k : c.keys) out.append(1, ' ').append(std::to_string(k));
  return out;
}

TEST_F(MessageBoxTest, AnswersByKind) {
  // Yes answers 1, while No, OK and STOP answer 0. Esc closes an OK box and the _ESC kinds with
  // MB_ANSWER_ESC and no pause; the plain two-button kinds ignore it and wait for Enter. STOP is
  // pressed by the other keys tried here too, Esc included. Ctrl+Esc does not count as Esc.
  const AnswerCase cases[] = {
      {MB_OK, {KEY_ENTER}, 0, true},
      {MB_OK, {KEY_ESC}, MB_ANSWER_ESC, false},
      {MB_OK, {'x', KEY_TAB, KEY_RIGHT, KEY_ENTER}, 0, true},
      {MB_OK, {KEY_CTRL_ESC, KEY_ENTER}, 0, true},
      {MB_STOP, {'q'}, 0, true},
      {MB_STOP, {KEY_ESC}, 0, true},
      {MB_STOP, {KEY_F10}, 0, true},
      {MB_YESNO, {KEY_ENTER}, 1, true},
      {MB_YESNO, {KEY_RIGHT, KEY_ENTER}, 0, true},
      {MB_YESNO, {KEY_TAB, KEY_TAB, KEY_ENTER}, 1, true},
      {MB_YESNO, {KEY_SHIFT_TAB, KEY_ENTER}, 0, true},
      {MB_YESNO, {KEY_LEFT, 'a', KEY_ENTER}, 0, true},
      {MB_YESNO, {KEY_ESC, KEY_ENTER}, 1, true},
      {MB_YESNO_NO, {KEY_ENTER}, 0, true},
      {MB_YESNO_NO, {KEY_LEFT, KEY_ENTER}, 1, true},
      {MB_YESNO_NO, {KEY_ESC, KEY_ENTER}, 0, true},
      {MB_YESNO_ESC, {KEY_ESC}, MB_ANSWER_ESC, false},
      {MB_YESNO_ESC, {KEY_RIGHT, KEY_ESC}, MB_ANSWER_ESC, false},
      {MB_YESNO_ESC, {KEY_RIGHT, KEY_ENTER}, 0, true},
      {MB_YESNO_NO_ESC, {KEY_ESC}, MB_ANSWER_ESC, false},
      {MB_YESNO_NO_ESC, {KEY_ENTER}, 0, true},
      {MB_YESNO_NO_ESC, {KEY_TAB, KEY_ENTER}, 1, true},
      {7, {KEY_ESC}, MB_ANSWER_ESC, false},
      {7, {KEY_TAB, KEY_ENTER}, 0, true},
  };
  fillPattern();
  // One copy serves all cases, because each box has to put the screen back before the next one
  // opens.
  const Screen before = screenCopy();
  for (const AnswerCase& c : cases) {
    runScript(c.keys);
    const uint64_t start = clockNowMs();
    EXPECT_EQ(messageBox(K("Otázka ?"), "Dotaz", c.kind, iconQuestion), c.answer) << describe(c);
    const uint64_t elapsed = clockNowMs() - start;
    // A pressed button is held for at least 250 ms before the box closes; Esc skips that, and the
    // elapsed time is what tells the two ways out apart.
    if (c.pressed) {
      EXPECT_GE(elapsed, 250u) << describe(c);
    } else {
      EXPECT_LT(elapsed, 250u) << describe(c);
    }
    // The box must read the whole script, with one pass of the idle routine per key, and take its
    // focus marker down on closing.
    EXPECT_EQ(keyScript.next, c.keys.size()) << describe(c);
    EXPECT_EQ(keyScript.passes, static_cast<int>(c.keys.size())) << describe(c);
    EXPECT_EQ(markerCount, 0) << describe(c);
    EXPECT_TRUE(changedPixels(before).empty()) << describe(c);
  }
}

TEST_F(MessageBoxTest, TheSeamAnswersInPlaceOfTheBoxOrLetsItShow) {
  fillPattern();
  const Screen before = screenCopy();
  {
    MessageBoxRecorder boxes;
    // Answers are handed out in order: the first box gets 1, the second MB_ANSWER_ESC, and the
    // third finds none left.
    boxes.answer({1, MB_ANSWER_ESC});
    // Set by hand because no script is loaded yet; the record must hold the idle routine that was
    // in force when the box was asked for, which first.idle checks below.
    idleHook = scriptedIdle;
    EXPECT_EQ(messageBox(K("Přepsat ?"), K("Dotaz"), MB_YESNO_NO, iconQuestion), 1);
    EXPECT_EQ(messageBoxAt(100, 100, "B", nullptr, MB_YESNO_ESC, iconWarning), MB_ANSWER_ESC);
    EXPECT_EQ(messageBox("C", "", MB_OK, iconError), 0);  // no answer left: 0
    EXPECT_EQ(keyScript.passes, 0) << "an answered box waits for no key";
    EXPECT_TRUE(changedPixels(before).empty()) << "an answered box draws nothing";
    ASSERT_EQ(boxes.boxes().size(), 3u);
    const MessageBoxRecord& first = boxes.boxes()[0];
    EXPECT_EQ(first.text, K("Přepsat ?"));
    EXPECT_EQ(first.title, K("Dotaz"));
    EXPECT_EQ(first.icon, &iconQuestion);
    EXPECT_EQ(first.kind, MB_YESNO_NO);
    EXPECT_EQ(first.idle, scriptedIdle);
    // The null title of the second box is recorded as an empty string.
    EXPECT_EQ(boxes.boxes()[1].title, "");
    EXPECT_EQ(boxes.boxes()[1].icon, &iconWarning);
    EXPECT_EQ(boxes.boxes()[2].kind, MB_OK);

    // Nested, showing: the box is drawn and the keys answer it.
    MessageBoxRecorder shown(MessageBoxRecorder::SHOW);
    // The snapshot is taken on the second pass, after Right has moved the focus and while the box
    // waits for Enter.
    runScript({KEY_RIGHT, KEY_ENTER}, 2);
    EXPECT_EQ(messageBox(K("Otázka ?"), "Dotaz", MB_YESNO, iconQuestion), 0);
    EXPECT_NE(keyScript.snapshot, before) << "the box was not shown";
    EXPECT_EQ(keyScript.next, 2u);
    EXPECT_EQ(shown.texts(), std::vector<std::string>{K("Otázka ?")});
    EXPECT_EQ(boxes.boxes().size(), 3u) << "the inner recorder took the box";
  }
  // The recorders are destroyed in reverse order, the inner one first, so each can give back the
  // hook it found; after both, none is left.
  EXPECT_EQ(messageBoxHook, nullptr) << "the recorders give the hook back";
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, TwoButtonsAndTheMovingFocus) {
  struct Case {
    int16_t kind;
    std::vector<int16_t> keys;
    // The pass on which the screen is copied. It equals the number of keys, so the focus has
    // followed all of them but the closing Enter: Tab and Left are both handled before pass 3.
    int snapshotPass;
    bool focusOnNo;
  } cases[] = {
      {MB_YESNO, {KEY_ENTER}, 1, false},
      {MB_YESNO_NO, {KEY_ENTER}, 1, true},
      {MB_YESNO_ESC, {KEY_RIGHT, KEY_ENTER}, 2, true},
      {MB_YESNO_NO_ESC, {KEY_TAB, KEY_ENTER}, 2, false},
      {MB_YESNO, {KEY_TAB, KEY_LEFT, KEY_ENTER}, 3, false},
  };
  for (const Case& c : cases) {
    runScript(c.keys, c.snapshotPass);
    // Only being shown matters here, as the answer differs from case to case; AnswersByKind checks
    // the answers.
    ASSERT_NE(messageBox("Smazat ?", K("Kontrolní dotaz"), c.kind, iconQuestion), MB_NOT_SHOWN);
    const Screen& s = keyScript.snapshot;
    const Rect r = messageRect("Smazat ?", 1, true, 320, 240, 160);
    EXPECT_EQ(r.right - r.left, 160);
    // Two buttons need a minimum width of 160. Around the centre 320 the box runs from 240 to 400,
    // with the buttons starting at 250 and 330.
    const int yesX = r.mid() - 70, noX = r.mid() + 10, y = r.bottom - 35;
    EXPECT_TRUE(buttonAt(s, yesX, y, "ANO")) << c.kind;
    EXPECT_TRUE(buttonAt(s, noX, y, "NE")) << c.kind;
    EXPECT_EQ(keyScript.markersAtSnapshot, 1);
    const int focusX = c.focusOnNo ? noX : yesX, otherX = c.focusOnNo ? yesX : noX;
    EXPECT_TRUE(handShownAt(s, static_cast<int16_t>(focusX + 46), static_cast<int16_t>(y + 14)))
        << c.kind;
    // The hand must also be gone from the other button, or a move that drew the new one without
    // removing the old would pass.
    EXPECT_FALSE(handShownAt(s, static_cast<int16_t>(otherX + 46), static_cast<int16_t>(y + 14)))
        << c.kind;
  }
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// Accepts up to 16 lines, 63 characters in a line and 1023 bytes in all, and tries each limit on
// both sides. A final line break opens one more, empty line that counts, and dropped line feeds
// still count as bytes.
TEST_F(MessageBoxTest, TextLimits) {
  struct Case {
    std::string text;
    bool shown;
  } cases[] = {
      {repeated("radek\r\n", 15) + "radek", true},   // 16 lines
      {repeated("radek\r\n", 16) + "radek", false},  // 17 lines
      {repeated("radek\r\n", 16), false},            // a 17th, empty line
      {std::string(63, 'x'), true},
      {std::string(64, 'x'), false},
      {std::string(63, 'x') + "^", true},       // the caret is not a character
      {"abc" + std::string(1020, '\n'), true},  // 1023 bytes
      {"abc" + std::string(1021, '\n'), false},
  };
  fillPattern();
  const Screen before = screenCopy();
  for (const Case& c : cases) {
    runScript({KEY_ENTER});
    EXPECT_EQ(messageBox(c.text.c_str(), "", MB_OK, iconWarning), c.shown ? 0 : MB_NOT_SHOWN)
        << c.text.size() << " bytes";
    // A refused text must neither wait for a key nor draw, so the scripted Enter stays unread.
    EXPECT_EQ(keyScript.passes, c.shown ? 1 : 0);
    EXPECT_TRUE(changedPixels(before).empty());
    EXPECT_EQ(markerCount, 0);
  }
}

TEST_F(MessageBoxTest, NoMemoryMeansNotShown) {
  fillPattern();
  const Screen before = screenCopy();
  for (uint32_t room : {0u, 1023u, 1024u, 2000u}) {
    // The limit covers all far memory in use, so room is what is left for the box. A limit of 0
    // means none, as used below, so the first case leaves one byte to keep the limit from becoming
    // 0.
    farSetLimit(farInUse() + room + (room == 0 ? 1 : 0));
    runScript({KEY_ENTER});
    EXPECT_EQ(messageBox("Chyba", "Titul", MB_YESNO, iconError), MB_NOT_SHOWN) << room;
    EXPECT_EQ(keyScript.passes, 0);
    EXPECT_TRUE(changedPixels(before).empty()) << room;
    // Whatever the box had obtained before running short must be given back.
    EXPECT_EQ(farInUse(), farInUseAtStart) << room;
  }
  farSetLimit(0);
  runScript({KEY_ENTER});
  EXPECT_EQ(messageBox("Chyba", "Titul", MB_YESNO, iconError), 1);
}

TEST_F(MessageBoxTest, WaitLoopsRunWithoutIdleHook) {
  // At start-up no idle routine is set; keys then arrive with the timer.
  static int ticks = 0;
  ticks = 0;
  timerHook = [] {
    if (++ticks == 5) typeKey(KEY_ENTER);
  };
  // The timer hook is in place before the system hooks are installed, as the box waits until the
  // fifth tick types Enter.
  installSystemHooks();
  EXPECT_EQ(messageBox("Bez hooku", "", MB_OK, iconWarning), 0);
  EXPECT_GE(ticks, 5);
  removeSystemHooks();
}

TEST_F(MessageBoxTest, ProgressStatusBox) {
  fillPattern();
  const Screen before = screenCopy();
  const char* first = K("Načítám data z měřicí ústředny ...");
  // Three line breaks after the text give four lines, the last three of them empty.
  std::string text = std::string(first) + "\r\n\r\n\r\n";
  BoxHandle box = openStatusBox(text.c_str(), nullptr, &iconWait, nullptr);
  ASSERT_NE(box, nullptr);
  const Screen s = screenCopy();
  const int width = textWidth(first, fontNormal) + 80;
  // A status box without a button lacks the 35 pixel button row: 14 * 4 + 23 = 79, so this one
  // runs from row 201 to row 280.
  const int height = 14 * 4 + 23;
  const Rect r{320 - width / 2, 240 - height / 2, 320 - width / 2 + width,
               240 - height / 2 + height};
  EXPECT_EQ(pixelOf(s, r.left, r.top), White);
  EXPECT_EQ(pixelOf(s, r.right, r.bottom), DarkGrey);
  EXPECT_TRUE(iconShownAt(s, r.left + 14, r.top + 14, iconWait));  // no button here
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.left + 64), static_cast<int16_t>(r.top + 12),
                          first, fontNormal, Black));
  expectShadow(before, s, r);
  expectOnlyBoxChanged(before, s, r);
  // The progress bar of the working code fits into the three empty lines.
  EXPECT_LT(r.left, 258);
  EXPECT_GT(r.right, 420);
  EXPECT_GT(r.bottom, 259);
  EXPECT_LT(r.top + 12 + 14, 244);
  EXPECT_EQ(markerCount, 0);
  closeStatusBox(box);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, StatusBoxWithTitleAndButton) {
  fillPattern();
  const Screen before = screenCopy();
  // No position is given: openStatusBox fills in x and y, here 290 and 249, when it places the
  // button in the box.
  Button stop{.width = 60, .height = 20, .enabled = 1, .label = "STOP"};
  BoxHandle box = openStatusBox("^Kopie", "Záloha", nullptr, &stop);
  ASSERT_NE(box, nullptr);
  const Screen s = screenCopy();
  // One line, its surround, the title and the button row, 88 in all, so the box runs from 196 to
  // 284.
  const int height = 14 + 23 + 16 + 35;
  const Rect r{320 - 60, 240 - height / 2, 320 + 60, 240 - height / 2 + height};
  EXPECT_EQ(stop.x, r.mid() - 30);
  EXPECT_EQ(stop.y, r.bottom - 35);
  EXPECT_TRUE(buttonAt(s, stop.x, stop.y, "STOP"));
  EXPECT_EQ(pixelOf(s, r.left, r.top), White);
  EXPECT_EQ(pixelOf(s, r.right, r.bottom), DarkGrey);
  EXPECT_EQ(pixelOf(s, r.left + 4, r.top + 4), Black);
  // Without an icon a centred line uses the middle of the whole box, not the space right of an
  // icon.
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(r.mid() - textWidth("Kopie", fontNormal) / 2 + 1),
                          static_cast<int16_t>(r.top + 28), "Kopie", fontNormal, Black));
  closeStatusBox(box);
  EXPECT_TRUE(changedPixels(before).empty());

  box = openStatusBox("Bez ikony", nullptr, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  // With no icon the text needs only 16 pixels on each side, hence 32 in place of 80, still with
  // the minimum of 120.
  const int width = std::max(textWidth("Bez ikony", fontNormal) + 32, 120);
  EXPECT_TRUE(textShownAt(screenCopy(), static_cast<int16_t>(320 - width / 2 + 16),
                          static_cast<int16_t>(240 - 37 / 2 + 12), "Bez ikony", fontNormal, Black));
  closeStatusBox(box);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, StatusBoxFailures) {
  fillPattern();
  const Screen before = screenCopy();
  // Sixteen line breaks make 17 lines, one over the limit, so no box is opened and there is
  // nothing to close.
  EXPECT_EQ(openStatusBox(repeated("x\r\n", 16).c_str(), nullptr, &iconWait, nullptr), nullptr);
  farSetLimit(farInUse() + 1500);
  EXPECT_EQ(openStatusBox("Kopie", nullptr, &iconWait, nullptr), nullptr);
  farSetLimit(farInUse() + 1);
  EXPECT_EQ(openStatusBox("Kopie", nullptr, &iconWait, nullptr), nullptr);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, PanelWindows) {
  fillPattern();
  const Screen before = screenCopy();
  BoxHandle panel = openPanelWindow(320, 240, 400, 300, K("Nastavení"));
  ASSERT_NE(panel, nullptr);
  const Screen s = screenCopy();
  // The first two arguments are the centre and the next two the size: 320 - 200 and 240 - 150 give
  // the left top corner.
  const Rect r{120, 90, 520, 390};
  EXPECT_EQ(pixelOf(s, 120, 90), White);
  EXPECT_EQ(pixelOf(s, 520, 390), DarkGrey);
  EXPECT_EQ(pixelOf(s, 121, 91), LightGrey);
  EXPECT_EQ(pixelOf(s, 124, 94), Black);
  EXPECT_EQ(pixelOf(s, 516, 108), Black);
  EXPECT_TRUE(textShownAt(s,
                          static_cast<int16_t>(320 - textWidth(K("Nastavení"), fontBold) / 2 + 1),
                          95, K("Nastavení"), fontBold, Ochre));
  expectShadow(before, s, r);
  expectOnlyBoxChanged(before, s, r);
  EXPECT_EQ(closePanelWindow(panel), nullptr);
  EXPECT_TRUE(changedPixels(before).empty());

  // Opening a panel must change exactly the pixels that plain drawing does. Both start from a
  // green screen, since a pixel drawn in the colour already there would not show up as changed.
  const PixelSet drawn = pixelsDrawnBy([] { drawPanelWindow(300, 200, 101, 51, ""); }, Green);
  fillScreen(Green);
  const Screen blank = screenCopy();
  panel = openPanelWindow(300, 200, 101, 51, "");
  const PixelSet opened = changedPixels(blank);
  // closePanelWindow returns null, so the handle can be cleared in the same statement and no stale
  // one is left.
  panel = closePanelWindow(panel);
  EXPECT_EQ(drawn, opened);
  drawPanelWindow(300, 200, 101, 51, "");
  // Half of an odd size is rounded down on both sides: 101 / 2 = 50 and 51 / 2 = 25 give the
  // corners 250,175 and 350,225.
  EXPECT_EQ(getPixel(250, 175), White);
  EXPECT_EQ(getPixel(350, 225), DarkGrey);
  EXPECT_EQ(getPixel(254, 180), LightGrey);  // no title bar

  // The panel just drawn has no handle and stays on the screen, so the pattern is filled in again
  // before comparing with the first copy.
  fillPattern();
  farSetLimit(farInUse() + 100);
  EXPECT_EQ(openPanelWindow(320, 240, 400, 300, "X"), nullptr);
  EXPECT_TRUE(changedPixels(before).empty());
  // Closing a null handle is allowed and must leave the screen alone, so a failed open needs no
  // special case.
  EXPECT_EQ(closePanelWindow(nullptr), nullptr);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(MessageBoxTest, OutOfMemoryBoxWaitsForEnter) {
  // The letter and Esc are read but ignored; only Enter closes this box, which makes three passes.
  runScript({'x', KEY_ESC, KEY_ENTER});
  const uint64_t start = clockNowMs();
  showOutOfMemoryBox();
  EXPECT_GE(clockNowMs() - start, 250u);
  EXPECT_EQ(keyScript.passes, 3);
  const Screen& s = keyScript.snapshot;
  // The numbers follow the layout of a titled two-line box, 14 * 2 + 74 = 102 high, from 217,189
  // to 423,291. The text then starts at 217 + 64 = 281 and the button at 291 - 35 = 256.
  EXPECT_EQ(pixelOf(s, 217, 189), White);
  EXPECT_EQ(pixelOf(s, 423, 291), DarkGrey);
  EXPECT_EQ(pixelOf(s, 221, 193), Black);
  EXPECT_EQ(pixelOf(s, 419, 207), Black);
  EXPECT_TRUE(
      textShownAt(s, static_cast<int16_t>(320 - textWidth(K("Kritická chyba"), fontBold) / 2 + 1),
                  194, K("Kritická chyba"), fontBold, Ochre));
  EXPECT_TRUE(iconShownAt(s, 231, 219, iconCritical));
  EXPECT_TRUE(textShownAt(s, 281, 217, K("Nedostatek paměti pro"), fontNormal, Black));
  EXPECT_TRUE(textShownAt(s, 281, 231, K("běh programu."), fontNormal, Black));
  EXPECT_TRUE(buttonAt(s, 290, 256, "OK"));
  EXPECT_TRUE(handShownAt(s, 336, 270));
  // The box stays; the button is released again and the marker is gone.
  EXPECT_TRUE(buttonAt(screenCopy(), 290, 256, "OK"));
  EXPECT_EQ(markerCount, 0);
}

// Each kind of box as stored in tests/support/golden/.
TEST_F(MessageBoxTest, Screenshots) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  struct Shot {
    const char* name;
    int16_t kind;
    const char* text;
    const char* title;
    const Icon* icon;
    int16_t key;
  } shots[] = {
      {"ok", MB_OK, K("Konfigurace byla uložena\r\ndo souboru KVOR.KCF."), K("Upozornění"),
       &iconWarning, KEY_ENTER},
      {"stop", MB_STOP, K("^Měřicí ústředna neodpovídá.\r\nZkontrolujte připojení kabelu."),
       K("Chyba komunikace"), &iconError, KEY_ENTER},
      {"yesno", MB_YESNO, K("Opravdu chcete ukončit program ?"), K("Kontrolní dotaz"),
       &iconQuestion, KEY_ENTER},
      {"yesno_no", MB_YESNO_NO, K("Přepsat existující soubor ?"), K("Kontrolní dotaz"),
       &iconQuestion, KEY_ENTER},
      {"yesno_esc", MB_YESNO_ESC, K("Uložit změny konfigurace ?"), K("Kontrolní dotaz"),
       &iconQuestion, KEY_ESC},
      {"yesno_no_esc", MB_YESNO_NO_ESC, K("^Smazat poznámku ?"), "", &iconQuestion, KEY_ESC},
      {"critical", MB_OK, K("Nebyl detekován EMS manager."), K("Kritická chyba"), &iconCritical,
       KEY_ENTER},
  };
  for (const Shot& shot : shots) {
    // Each round starts from a plain screen, since the previous one left its snapshot on display.
    fillScreen(Blue);
    runScript({shot.key});
    messageBox(shot.text, shot.title, shot.kind, *shot.icon);
    // The box has vanished when messageBox returns, so the copy taken while it waited is put back
    // for the comparison.
    screenRestore(keyScript.snapshot);
    EXPECT_TRUE(screenMatchesGolden(std::string("msgbox_") + shot.name));
  }
  fillScreen(Blue);
  BoxHandle box = openStatusBox(K("Vytvářím kopii datového souboru ...\r\n\r\n\r\n"), nullptr,
                                &iconWait, nullptr);
  drawSunkenPanel(258, 244, 420, 259, Grey);
  // Fills two fifths of the 160 pixel bar: 160 * 2 / 5 = 64, so the yellow ends at 323.
  // Multiplying first matters, as 2 / 5 alone is 0 in integers.
  fillRect(259, 245, 259 + 160 * 2 / 5, 258, Yellow);
  // Compared before closing, since closeStatusBox restores what was under the box.
  EXPECT_TRUE(screenMatchesGolden("msgbox_status"));
  closeStatusBox(box);
  runScript({KEY_ENTER});
  fillScreen(Blue);
  // This box stays on the screen after Enter, so it is compared directly, without the snapshot.
  showOutOfMemoryBox();
  EXPECT_TRUE(screenMatchesGolden("msgbox_out_of_memory"));
  gfxClose();
}

}  // namespace
