/*
 * These tests call the drawing code and then read the emulated video state back: mode, pixel mask,
 * DAC registers, pixels and marked rows. The mode tests measure pauses on the clock and collect
 * mask samples from a timer tick through a global list. The shape and image tests first paint a
 * known background, then compare the result with pixels worked out independently of the drawing
 * code. The last group takes the marked rows before and after a drawing and compares them with
 * what changed. Mode and screen contents outlive a single call, so each test sets up its own
 * background and puts the text mode back where it changed it without a fixture.
 */
#include "gfx/gfx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/sprites.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "screen_test_util.h"

namespace {

// ---- mode and palette -------------------------------------------------------

struct MaskSample {
  // Used only in the failure message, to tell which part of a pause was not blank.
  uint64_t ms;
  uint8_t mask;
};
// Global because the timer callback takes no argument through which a test could hand over its own
// list. A test clears it just before the stretch it wants to judge.
std::vector<MaskSample> maskSamples;
void sampleMask() {
  maskSamples.push_back({clockNowMs(), videoPixelMask()});
}

// Runs each mode test from text mode with the sampling timer installed. The list is emptied before
// the timer starts, so it holds only ticks of the test itself, and the timer is removed before the
// mode changes back, so that change adds no samples.
class ModeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    videoSetMode(VIDEO_MODE_TEXT);
    maskSamples.clear();
    timerInstall(sampleMask);
  }
  void TearDown() override {
    timerRemove();
    videoSetMode(VIDEO_MODE_TEXT);
    ScreenTest::TearDown();
  }
  // Every timer tick that fell inside the pause saw a blank screen.
  static void expectBlankThroughout() {
    // Without this check the loop below would pass on an empty list, that is, when no tick fell
    // inside the pause at all. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(maskSamples.empty());
    for (const MaskSample& s : maskSamples) EXPECT_EQ(s.mask, 0) << "at " << s.ms << " ms";
  }
};

// The DAC register behind each of the 16 colours. Colours 0 to 5 and 7 use the register of the
// same number, but colour 6 uses 20 and colour 8 uses 56, so a palette check must not index the
// DAC by colour number.
constexpr int COLOUR_REGISTERS[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Compares by colour number and goes through the register table, since entry 8 of a palette, for
// example, has to be found in register 56.
void expectDacHolds(const Palette& p) {
  for (int k = 0; k < 16; ++k) {
    const DacEntry e = videoReadDac(COLOUR_REGISTERS[k]);
    EXPECT_EQ(e.red, p.entries[k].red) << "colour " << k;
    EXPECT_EQ(e.green, p.entries[k].green) << "colour " << k;
    EXPECT_EQ(e.blue, p.entries[k].blue) << "colour " << k;
  }
}

TEST_F(ModeTest, OpenLoadsPaletteAfterBlankPause) {
  // The DAC contents must be read before opening overwrites them; the end of the test expects
  // closing to bring back exactly these values.
  std::vector<DacEntry> before;
  for (int reg : COLOUR_REGISTERS) before.push_back(videoReadDac(reg));
  const uint64_t start = clockNowMs();
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  // The comparison is exact, so the pause has to account for all the time this clock shows between
  // the two readings.
  EXPECT_EQ(clockNowMs() - start, 400u);
  expectBlankThroughout();
  EXPECT_EQ(videoPixelMask(), 0xFF);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_VGA12);
  expectDacHolds(monitorPalettes[0]);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(videoDacRegisterOfColour(k), COLOUR_REGISTERS[k]);

  // Leaves a visible mark on the screen, so that reading 0 at the same place after closing proves
  // the picture was cleared.
  putPixel(3, 4, White);
  // Drops the samples from opening, so that the next blank check judges closing alone.
  maskSamples.clear();
  const uint64_t closeStart = clockNowMs();
  gfxClose();
  EXPECT_EQ(clockNowMs() - closeStart, 400u);
  expectBlankThroughout();
  EXPECT_EQ(videoPixelMask(), 0xFF);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
  EXPECT_EQ(getPixel(3, 4), 0);
  for (int k = 0; k < 16; ++k) {
    const DacEntry e = videoReadDac(COLOUR_REGISTERS[k]);
    EXPECT_EQ(e.red, before[k].red);
    EXPECT_EQ(e.green, before[k].green);
    EXPECT_EQ(e.blue, before[k].blue);
  }
}

// Changing the palette of an open screen blanks it for 200 ms, half the pause of opening or
// closing. Palette 3 is used because palettes 1 and 2 equal palette 0 and would not show whether
// anything was loaded.
TEST_F(ModeTest, SetPaletteBlanksFor200Ms) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  maskSamples.clear();
  const uint64_t start = clockNowMs();
  gfxSetPalette(monitorPalettes[3]);
  EXPECT_EQ(clockNowMs() - start, 200u);
  expectBlankThroughout();
  EXPECT_EQ(videoPixelMask(), 0xFF);
  expectDacHolds(monitorPalettes[3]);
  gfxClose();
}

// A refused open still goes through the full 400 ms blank pause. The mask must come back to 0xFF
// on this path too, or the text mode that stays active would remain black. There is no gfxClose,
// since nothing was opened.
TEST_F(ModeTest, RefusedModeKeepsOldModeAndReturnsOne) {
  videoSetRefuseMode(true);
  const uint64_t start = clockNowMs();
  EXPECT_EQ(gfxOpen(monitorPalettes[0]), 1);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
  EXPECT_EQ(clockNowMs() - start, 400u);
  expectBlankThroughout();
  EXPECT_EQ(videoPixelMask(), 0xFF);
}

// Palettes 0 to 2 must be identical, so the rows below need to spell out only palettes 0 and 3.
TEST(MonitorPalettes, TableValues) {
  for (int m = 0; m < 3; ++m)
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(monitorPalettes[m].entries[k].red, monitorPalettes[0].entries[k].red);
      EXPECT_EQ(monitorPalettes[m].entries[k].green, monitorPalettes[0].entries[k].green);
      EXPECT_EQ(monitorPalettes[m].entries[k].blue, monitorPalettes[0].entries[k].blue);
    }
  // r, g, b belong to palette 0 and r3, g3, b3 to palette 3, in DAC units from 0 to 63.
  struct Row {
    int colour, r, g, b, r3, g3, b3;
  };
  // Most of palette 3 is 63 minus palette 0: Blue 0, 0, 53 becomes 63, 63, 10. Green, LightGreen
  // and LightRed depart from that (Green 42 becomes 19, not 21), so both sets are written out
  // rather than computed.
  const Row rows[] = {
      {Black, 0, 0, 0, 63, 63, 63},        {DarkGrey, 23, 23, 23, 40, 40, 40},
      {Grey, 33, 33, 33, 30, 30, 30},      {LightGrey, 43, 43, 43, 20, 20, 20},
      {PaleGrey, 56, 56, 56, 7, 7, 7},     {Blue, 0, 0, 53, 63, 63, 10},
      {LightBlue, 23, 23, 63, 40, 40, 0},  {Green, 0, 42, 0, 63, 19, 63},
      {LightGreen, 23, 53, 23, 28, 5, 28}, {Red, 53, 0, 0, 10, 63, 63},
      {LightRed, 63, 23, 23, 0, 28, 28},   {Ochre, 52, 48, 16, 11, 15, 47},
      {Yellow, 63, 63, 23, 0, 0, 40},      {Magenta, 56, 0, 56, 7, 63, 7},
      {Brown, 36, 21, 0, 27, 42, 63},      {White, 63, 63, 63, 0, 0, 0},
  };
  for (const Row& row : rows) {
    const PaletteEntry& e = monitorPalettes[0].entries[row.colour];
    const PaletteEntry& e3 = monitorPalettes[3].entries[row.colour];
    EXPECT_EQ(e.red, row.r) << row.colour;
    EXPECT_EQ(e.green, row.g) << row.colour;
    EXPECT_EQ(e.blue, row.b) << row.colour;
    EXPECT_EQ(e3.red, row.r3) << row.colour;
    EXPECT_EQ(e3.green, row.g3) << row.colour;
    EXPECT_EQ(e3.blue, row.b3) << row.colour;
  }
}

// ---- pixels and shapes ------------------------------------------------------

using PrimitiveTest = ScreenTest;

TEST_F(PrimitiveTest, PutGetEveryColour) {
  for (int16_t c = 0; c < 16; ++c) {
    putPixel(static_cast<int16_t>(100 + c), 50, c);
    EXPECT_EQ(getPixel(static_cast<int16_t>(100 + c), 50), c);
  }
  putPixel(0, 0, 0x1F);  // only the four plane bits count
  EXPECT_EQ(getPixel(0, 0), 15);
}

TEST_F(PrimitiveTest, OffScreenPixelsAreDropped) {
  // A background other than 0 makes the later getPixel checks meaningful: 0 can then only be the
  // answer for a place outside the screen. The whole screen is compared because an unchecked (640,
  // 0) would land on (0, 1) in a row-by-row layout.
  fillScreen(3);
  const auto before = screenCopy();
  putPixel(-1, 0, 9);
  putPixel(640, 0, 9);
  putPixel(0, -1, 9);
  putPixel(0, 480, 9);
  putPixel(-32768, 32767, 9);
  EXPECT_EQ(screenCopy(), before);
  EXPECT_EQ(getPixel(-1, 5), 0);
  EXPECT_EQ(getPixel(5, 480), 0);
}

// The expected set is complete: a surplus pixel fails the case just as a missing one does.
struct ShapeCase {
  const char* name;
  std::function<void()> draw;  // draws in colour 9 on a black screen
  PixelSet expected;
};

// Takes the first set by value and extends that copy. Pixels in both sets, such as the corners of
// an outline, count once.
PixelSet unite(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Keeps pixels whose x + y is even, so row 10 begins at column 10 and row 11 at column 11. The
// corners must be given in ascending order.
PixelSet checker(int x1, int y1, int x2, int y2) {
  PixelSet s;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if ((x + y) % 2 == 0) s.insert({x, y});
  return s;
}

// Here parity is that of the row number itself. The dotted line cases, whose end rows are odd,
// pass 1 to drawDottedVLine for even rows and 0 for odd ones, so the two values must not be mixed
// up.
PixelSet everyOtherRow(int x, int y1, int y2, int parity) {
  PixelSet s;
  for (int y = y1; y <= y2; ++y)
    if (y % 2 == parity) s.insert({x, y});
  return s;
}

TEST_F(PrimitiveTest, ShapesCoverExactlyTheirPixels) {
  // The slanted lines pin the exact steps, which are not plain rounding. For dx 5, dy 2 the ideal
  // y at x = 104 is 101.6, yet the pixel belongs on row 101. Starting from the right end must give
  // the same pixels.
  const ShapeCase cases[] = {
      {"hline reversed", [] { drawHLine(10, 5, 3, 9); }, rectPixels(5, 3, 10, 3)},
      {"vline reversed", [] { drawVLine(7, 20, 12, 9); }, rectPixels(7, 12, 7, 20)},
      {"hline one pixel", [] { drawHLine(4, 4, 4, 9); }, rectPixels(4, 4, 4, 4)},
      {"line one pixel", [] { drawLine(30, 40, 30, 40, 9); }, rectPixels(30, 40, 30, 40)},
      {"rect one pixel", [] { drawRect(8, 9, 8, 9, 9); }, rectPixels(8, 9, 8, 9)},
      {"fill one pixel", [] { fillRect(8, 9, 8, 9, 9); }, rectPixels(8, 9, 8, 9)},
      {"rect outline", [] { drawRect(10, 10, 14, 13, 9); },
       unite(unite(rectPixels(10, 10, 14, 10), rectPixels(10, 13, 14, 13)),
             unite(rectPixels(10, 10, 10, 13), rectPixels(14, 10, 14, 13)))},
      {"rect with x1 = x2 is a vertical line", [] { drawRect(20, 5, 20, 9, 9); },
       rectPixels(20, 5, 20, 9)},
      {"fill", [] { fillRect(3, 4, 9, 6, 9); }, rectPixels(3, 4, 9, 6)},
      {"fill with swapped corners", [] { fillRect(9, 6, 3, 4, 9); }, rectPixels(3, 4, 9, 6)},
      {"fill across the left and top edges", [] { fillRect(-5, -3, 2, 1, 9); },
       rectPixels(0, 0, 2, 1)},
      {"fill across the right and bottom edges", [] { fillRect(636, 477, 700, 600, 9); },
       rectPixels(636, 477, 639, 479)},
      {"halftone, even start", [] { fillRectHalftone(10, 10, 15, 13, 9); },
       checker(10, 10, 15, 13)},
      {"halftone, odd start row begins on odd columns", [] { fillRectHalftone(10, 11, 13, 12, 9); },
       PixelSet{{11, 11}, {13, 11}, {10, 12}, {12, 12}}},
      {"halftone, swapped corners", [] { fillRectHalftone(15, 13, 11, 10, 9); },
       checker(11, 10, 15, 13)},
      {"dotted even rows", [] { drawDottedVLine(5, 9, 1, 1, 9); }, everyOtherRow(5, 1, 9, 0)},
      {"dotted odd rows", [] { drawDottedVLine(5, 1, 9, 0, 9); }, everyOtherRow(5, 1, 9, 1)},
      {"line horizontal reversed", [] { drawLine(9, 2, 3, 2, 9); }, rectPixels(3, 2, 9, 2)},
      {"line vertical reversed", [] { drawLine(2, 9, 2, 3, 9); }, rectPixels(2, 3, 2, 9)},
      {"line diagonal up", [] { drawLine(10, 10, 13, 7, 9); },
       PixelSet{{10, 10}, {11, 9}, {12, 8}, {13, 7}}},
      {"line dx 5 dy 2", [] { drawLine(100, 100, 105, 102, 9); },
       PixelSet{{100, 100}, {101, 100}, {102, 101}, {103, 101}, {104, 101}, {105, 102}}},
      {"line dx 5 dy 2 from the right end", [] { drawLine(105, 102, 100, 100, 9); },
       PixelSet{{100, 100}, {101, 100}, {102, 101}, {103, 101}, {104, 101}, {105, 102}}},
      {"line dx 5 dy -2", [] { drawLine(100, 100, 105, 98, 9); },
       PixelSet{{100, 100}, {101, 100}, {102, 99}, {103, 99}, {104, 99}, {105, 98}}},
      {"line dx 10 dy 3", [] { drawLine(0, 0, 10, 3, 9); },
       unite(unite(rectPixels(0, 0, 1, 0), rectPixels(2, 1, 5, 1)),
             unite(rectPixels(6, 2, 8, 2), rectPixels(9, 3, 10, 3)))},
      {"line dy 5 dx 2 (steep)", [] { drawLine(50, 50, 52, 55, 9); },
       PixelSet{{50, 50}, {50, 51}, {51, 52}, {51, 53}, {51, 54}, {52, 55}}},
      {"line dy -10 dx 3 (steep, upwards)", [] { drawLine(50, 60, 53, 50, 9); },
       unite(unite(rectPixels(50, 59, 50, 60), rectPixels(51, 55, 51, 58)),
             unite(rectPixels(52, 52, 52, 54), rectPixels(53, 50, 53, 51)))},
  };
  for (const ShapeCase& c : cases) {
    // Removes the colour 9 pixels of the previous case, which would otherwise count towards this
    // one.
    fillScreen(0);
    c.draw();
    EXPECT_EQ(pixelsOfColour(9), c.expected) << c.name;
  }
}

TEST_F(PrimitiveTest, LinesHaveOnePixelPerMajorStepAndEndExactly) {
  // A fixed seed repeats the same lines in each run with the same library, so a failure can be
  // reproduced.
  std::srand(7);
  for (int i = 0; i < 200; ++i) {
    const int16_t x1 = static_cast<int16_t>(std::rand() % 640);
    const int16_t y1 = static_cast<int16_t>(std::rand() % 480);
    const int16_t x2 = static_cast<int16_t>(std::rand() % 640);
    const int16_t y2 = static_cast<int16_t>(std::rand() % 480);
    fillScreen(0);
    drawLine(x1, y1, x2, y2, 12);
    const PixelSet p = pixelsOfColour(12);
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const std::string where = std::to_string(x1) + "," + std::to_string(y1) + " -> " +
                              std::to_string(x2) + "," + std::to_string(y2);
    // One pixel per step of the longer axis plus the start: from 0,0 to 10,3 that makes 11.
    ASSERT_EQ(p.size(), static_cast<size_t>((dx > dy ? dx : dy) + 1)) << where;
    ASSERT_TRUE(p.count({x1, y1}) && p.count({x2, y2})) << where;
    // Each pixel but the first touches one drawn before it along the major axis.
    for (const auto& [x, y] : p) {
      // The start is exempt, which also lets a line of a single pixel pass, as it has no
      // neighbour. For the others any of the eight surrounding pixels will do.
      if (x == x1 && y == y1) continue;
      bool touches = false;
      for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
          if ((ox || oy) && p.count({x + ox, y + oy})) touches = true;
      ASSERT_TRUE(touches) << where;
    }
  }
}

TEST_F(PrimitiveTest, LinesOffScreenAreClippedNotWrapped) {
  drawLine(-20, -5, 700, 30, 9);
  // Runs at 45 degrees and leaves the screen exactly through the corner: nine steps from 630, 470
  // lead to 639, 479. That last visible pixel must still be drawn.
  drawLine(630, 470, 660, 500, 9);
  for (const auto& [x, y] : pixelsOfColour(9)) {
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 640);
  }
  EXPECT_EQ(getPixel(639, 479), 9);
}

TEST_F(PrimitiveTest, XorRectMaskAndTwice) {
  putPixel(10, 10, 0);
  putPixel(11, 10, 5);
  putPixel(12, 10, 9);
  // XOR with 15 flips all four bits: 0 becomes 15, 5 (0101) becomes 10 (1010) and 9 (1001) becomes
  // 6 (0110).
  xorRect(10, 10, 12, 10, 15);
  EXPECT_EQ(getPixel(10, 10), 15);
  EXPECT_EQ(getPixel(11, 10), 10);
  EXPECT_EQ(getPixel(12, 10), 6);

  fillPattern();
  const auto before = screenCopy();
  // The corners are swapped here and in order in the second call. The screen returns to its old
  // state only if both calls cover the same pixels, edges included. Columns 19 and 31 lie just
  // outside and must stay untouched.
  xorRect(30, 40, 20, 25, 14);
  EXPECT_EQ(getPixel(20, 25), patternColour(20, 25) ^ 14);
  EXPECT_EQ(getPixel(31, 40), patternColour(31, 40));
  EXPECT_EQ(getPixel(19, 25), patternColour(19, 25));
  xorRect(20, 25, 30, 40, 14);
  EXPECT_EQ(screenCopy(), before);

  xorRect(0, 0, 0, 0, 0x31);  // bits above the four planes are ignored
  EXPECT_EQ(getPixel(0, 0), patternColour(0, 0) ^ 1);
}

TEST_F(PrimitiveTest, ClearScreen) {
  fillPattern();
  clearScreen();
  EXPECT_EQ(countColour(0), 640u * 480u);
}

// ---- saved images -----------------------------------------------------------

TEST(SavedImageSize, Formula) {
  // The size is 9 bytes plus, for each row, four planes of as many bytes as the width can touch at
  // its worst alignment, (width + 14) / 8 rounded down. Width 16 gives 3 bytes, so 21 rows take 9
  // + 4 * 21 * 3 = 261. Width 9 fits in 2 bytes at any alignment, width 10 may need 3.
  EXPECT_EQ(savedImageSize(0, 0, 15, 20), 261u);
  EXPECT_EQ(savedImageSize(15, 20, 0, 0), 261u);
  EXPECT_EQ(savedImageSize(0, 0, 639, 479), 155529u);
  EXPECT_EQ(savedImageSize(5, 5, 5, 5), 9u + 4u * 1 * 1);
  EXPECT_EQ(savedImageSize(0, 0, 8, 0), 9u + 4u * 1 * 2);
  EXPECT_EQ(savedImageSize(0, 0, 9, 0), 9u + 4u * 1 * 3);
}

using SavedImageTest = ScreenTest;

// Saves a rectangle of the pattern, repaints the screen and restores it at the
// same or at another place: exactly the rectangle must change.
void checkRestore(int x, int y, int width, int height, int toX, int toY) {
  const int16_t x2 = static_cast<int16_t>(x + width - 1), y2 = static_cast<int16_t>(y + height - 1);
  // The buffer has exactly the size asked for, so an overrun shows under ASan.
  std::vector<SavedImage> buf(
      savedImageSize(static_cast<int16_t>(x), static_cast<int16_t>(y), x2, y2));
  fillPattern();
  // The corners are passed in reverse on purpose, so each use of this helper also covers swapped
  // corners.
  saveImage(x2, y2, static_cast<int16_t>(x), static_cast<int16_t>(y), buf.data());
  // Wipes the pattern, so that everything inside the target must come from the buffer and
  // everything around it must still be 0.
  fillScreen(0);
  // For an unchanged place the move is left out, which tests that the buffer itself remembers
  // where it was saved.
  if (toX != x || toY != y)
    moveSavedImage(static_cast<int16_t>(toX), static_cast<int16_t>(toY), buf.data());
  restoreImage(buf.data());
  const uint8_t* p = videoPixels();
  // A margin of two rows and of more than two byte columns around the target.
  for (int py = toY - 2; py < toY + height + 2; ++py)
    for (int px = toX - 17; px < toX + width + 17; ++px) {
      // Margins and targets may reach past the screen; those places have no pixel to read.
      if (px < 0 || px >= VIDEO_WIDTH || py < 0 || py >= VIDEO_HEIGHT) continue;
      const bool inside = px >= toX && px < toX + width && py >= toY && py < toY + height;
      // Maps the target pixel back to its source. With a save at x = 16 moved to 200, column 203
      // must show the pattern of column 19.
      const uint8_t want = inside ? patternColour(px - toX + x, py - toY + y) : 0;
      ASSERT_EQ(p[py * VIDEO_WIDTH + px], want)
          << "save " << x << "," << y << " " << width << "x" << height << " to " << toX << ","
          << toY << " at pixel " << px << "," << py;
    }
}

// Eight pixels share a byte in each plane, so eight start columns cover every bit offset, and
// widths up to 40 cover images ending at each offset and spanning several bytes.
TEST_F(SavedImageTest, RestoreAtEveryAlignmentAndWidth) {
  for (int align = 0; align < 8; ++align)
    for (int width = 1; width <= 40; ++width)
      checkRestore(64 + align, 30, width, 3, 64 + align, 30);
}

TEST_F(SavedImageTest, MoveToEveryAlignment) {
  // Source and target offsets vary independently, so the image is shifted left, right and not at
  // all. The widths lie around the byte boundaries.
  for (int from = 0; from < 8; ++from)
    for (int to = 0; to < 8; ++to)
      for (int width : {1, 7, 8, 9, 17, 40})
        checkRestore(16 + from, 10, width, 4, 200 + to, 100 + to);
}

TEST_F(SavedImageTest, WholeScreenAndEdges) {
  checkRestore(0, 0, 640, 480, 0, 0);
  checkRestore(600, 460, 40, 20, 600, 460);
  // Restoring partly off the screen writes only the part that is on it.
  checkRestore(10, 10, 30, 30, 620, 470);
  // With the image at -5, -7 the first visible pixel, 0, 0, must show the source pixel 15, 17.
  checkRestore(10, 10, 30, 30, -5, -7);
}

TEST_F(SavedImageTest, SavingPartlyOffScreenThenRestoringOnScreen) {
  fillPattern();
  std::vector<SavedImage> buf(savedImageSize(-4, -4, 3, 3));
  saveImage(-4, -4, 3, 3, buf.data());
  fillScreen(0);
  // The saved square runs from -4 to 3, so its corner goes to 100, 100 and the screen's own pixel
  // 0, 0 ends up at 104, 104.
  moveSavedImage(100, 100, buf.data());
  restoreImage(buf.data());
  EXPECT_EQ(getPixel(104, 104), patternColour(0, 0));
  EXPECT_EQ(getPixel(107, 107), patternColour(3, 3));
  EXPECT_EQ(getPixel(100, 100), 0);  // saved from outside the screen
}

}  // namespace

// ---- the rows a drawing marks ----------------------------------------------

// Every row whose pixels a primitive changed lies inside the rows it marked:
// the window compares and uploads only those.
TEST(MarkedRows, EveryChangedRowIsMarked) {
  videoSetMode(VIDEO_MODE_VGA12);
  std::srand(7);
  // Gives coordinates from 40 below zero to 39 past the last pixel, -40 to 679 for a span of 640,
  // so that clipped shapes occur as well.
  auto coord = [](int span) { return static_cast<int16_t>(std::rand() % (span + 80) - 40); };
  auto colour = [] { return static_cast<int16_t>(std::rand() % 16); };
  // Each call draws new random arguments, so one entry serves all the rounds of its primitive.
  const std::vector<std::pair<const char*, std::function<void()>>> primitives = {
      {"putPixel", [&] { putPixel(coord(640), coord(480), colour()); }},
      {"drawHLine", [&] { drawHLine(coord(640), coord(640), coord(480), colour()); }},
      {"drawVLine", [&] { drawVLine(coord(640), coord(480), coord(480), colour()); }},
      {"drawDottedVLine",
       [&] { drawDottedVLine(coord(640), coord(480), coord(480), std::rand() % 2, colour()); }},
      {"drawLine", [&] { drawLine(coord(640), coord(480), coord(640), coord(480), colour()); }},
      {"fillRect", [&] { fillRect(coord(640), coord(480), coord(640), coord(480), colour()); }},
      {"fillRectHalftone",
       [&] { fillRectHalftone(coord(640), coord(480), coord(640), coord(480), colour()); }},
      {"xorRect", [&] { xorRect(coord(640), coord(480), coord(640), coord(480), colour()); }},
      {"drawText",
       [&] { drawText(coord(640), coord(480), "Qgjy\xB4\xB5", fontBold, colour(), colour()); }},
      {"drawChar", [&] { drawChar(coord(640), coord(480), 'g', fontNormal, colour(), -1); }},
      {"drawSprite", [&] { drawSprite(coord(640), coord(480), handSprite); }},
      {"drawIcon", [&] { drawIcon(coord(640), coord(480), iconWarning); }},
  };
  std::vector<uint8_t> before(VIDEO_WIDTH * VIDEO_HEIGHT);
  for (const auto& [name, draw] : primitives) {
    for (int round = 0; round < 300; ++round) {
      int top = 0, bottom = 0;
      // Taken only to discard the rows marked earlier; otherwise marks left from the previous
      // round could hide a row this drawing fails to mark.
      videoTakeMarkedRows(top, bottom);
      std::memcpy(before.data(), videoPixels(), before.size());
      draw();
      videoTakeMarkedRows(top, bottom);
      // The check goes one way: a changed row must be marked, but a marked row need not have
      // changed, as when a shape is drawn in the colour already there. The marked range includes
      // top and excludes bottom.
      for (int y = 0; y < VIDEO_HEIGHT; ++y) {
        if (std::memcmp(before.data() + y * VIDEO_WIDTH, videoPixels() + y * VIDEO_WIDTH,
                        VIDEO_WIDTH) == 0)
          continue;
        ASSERT_TRUE(y >= top && y < bottom)
            << name << " round " << round << " changed row " << y << ", marked " << top << ".."
            << bottom;
      }
    }
  }
  videoSetMode(VIDEO_MODE_TEXT);
}

// A saved area put back marks its own rows, wherever it goes.
TEST(MarkedRows, RestoredImageMarksItsRows) {
  videoSetMode(VIDEO_MODE_VGA12);
  fillRect(10, 100, 60, 140, 12);
  std::vector<uint8_t> saved(savedImageSize(10, 100, 60, 140));
  saveImage(10, 100, 60, 140, saved.data());
  fillRect(10, 100, 60, 140, 0);
  int top = 0, bottom = 0;
  // Discards the marks of the two fills. Their rows 100 to 140 would otherwise widen the range
  // expected below.
  videoTakeMarkedRows(top, bottom);
  moveSavedImage(200, 300, saved.data());
  restoreImage(saved.data());
  videoTakeMarkedRows(top, bottom);
  EXPECT_EQ(top, 300);
  // The image has 140 - 100 + 1 = 41 rows, so it covers 300 to 340, and the excluded end is 341.
  EXPECT_EQ(bottom, 341);
  videoSetMode(VIDEO_MODE_TEXT);
}
