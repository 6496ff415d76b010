/*
 * Checks text measuring, glyph drawing and the two-colour sprite by reading back pixels of the
 * emulated screen. The expected pixels come from glyph bits written by hand in a small test font,
 * and the later tests repeat the main checks with the program's own fonts. Where untouched pixels
 * matter, a test first paints a known background, then draws, then compares the pixels of one
 * colour or the whole screen. Measuring and drawing are tied together by the glyph's advance: it
 * is what drawChar adds to x, and textWidth is the sum of the advances less one.
 */
#include "gfx/text.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx.h"
#include "screen_test_util.h"

namespace {

// A small font of known glyphs, independent of the program's font data.
struct TestFont {
  Font font{};
  Glyph& glyph(char c) { return font.glyphs[static_cast<uint8_t>(c)]; }
  TestFont() {
    // 'A': a 7 x 12 cell; row 3 has bits set beyond the advance, which must not show.
    Glyph& a = glyph('A');
    a.advance = 7;
    a.height = 12;
    a.rows[0] = 0x8000;   // leftmost column
    a.rows[3] = 0xFFFF;   // only seven of these are inside the cell
    a.rows[11] = 0x0200;  // column 6, the last of the cell
    Glyph& b = glyph('B');
    b.advance = 7;
    b.height = 12;
    // 0x7C00 sets columns 1 to 5, which leaves a blank column on either side of the stroke in the
    // seven-column cell.
    b.rows[5] = 0x7C00;
    font.glyphs[5].advance = 5;  // a blank glyph
    font.glyphs[5].height = 12;
    glyph('n').advance = 3;  // an advance but no rows: nothing drawn
    glyph('n').height = 0;
    Glyph& dot = glyph('.');  // one pixel, one column
    dot.advance = 1;
    dot.height = 1;
    dot.rows[0] = 0x8000;
  }
};
const TestFont testFont;
// The handle is a plain pointer into testFont, so the font has to live as long as the handle is
// used.
const FontHandle tf = &testFont.font;

using TextTest = ScreenTest;

// The width leaves out the last column: "AB" is 7 + 7 - 1 = 13. A text without any advance, empty
// or made only of absent glyphs, measures 0 and not -1.
TEST_F(TextTest, MeasuresWithTheTestFont) {
  const struct {
    const char* text;
    int16_t width;
  } cases[] = {
      {"", 0},
      {"A", 6},
      {"AB", 13},
      {"\x05", 4},
      {"\x81", 0},
      {"A\x81"
       "B",
       13},
      {"n", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(textWidth(c.text, tf), c.width) << '"' << c.text << '"';
  EXPECT_EQ(charWidth('A', tf), 7);
  EXPECT_EQ(charWidth(0x81, tf), 0);
  EXPECT_EQ(textWidth(nullptr, tf), 0);
}

TEST_F(TextTest, AtMost256Characters) {
  // Only the first 256 of the 300 dots count: they measure 256 - 1 = 255 and fill columns 0 to 255
  // of row 0.
  const std::string dots(300, '.');
  EXPECT_EQ(textWidth(dots.c_str(), tf), 255);
  drawText(0, 0, dots.c_str(), tf, 9, -1);
  EXPECT_EQ(pixelsOfColour(9), rectPixels(0, 0, 255, 0));
}

TEST_F(TextTest, OpaqueGlyphPaintsItsWholeCell) {
  fillScreen(3);
  EXPECT_EQ(drawChar(100, 50, 'A', tf, 15, 4), 107);
  // The first and last set bits of 'A' land on opposite corners of the cell; the loop adds row 3,
  // cut to its seven columns.
  PixelSet fg{{100, 50}, {106, 61}};
  for (int x = 100; x < 107; ++x) fg.insert({x, 53});
  EXPECT_EQ(pixelsOfColour(15), fg);
  // The corners of rectPixels are inclusive, so this is the full 7 x 12 cell before the strokes
  // are taken out.
  PixelSet bg = rectPixels(100, 50, 106, 61);
  for (const auto& p : fg) bg.erase(p);
  EXPECT_EQ(pixelsOfColour(4), bg);
  EXPECT_EQ(countColour(3), 640u * 480u - 7u * 12u);
}

TEST_F(TextTest, TransparentGlyphLeavesNonStrokePixels) {
  fillPattern();
  const auto before = screenCopy();
  drawText(200, 80, "AB", tf, 15, -1);
  // 'A' starts at x 200 and 'B' at 207, so B's columns 1 to 5 fall on 208 to 212, in row 80 + 5.
  PixelSet stroke{{200, 80}, {206, 91}};
  for (int x = 200; x < 207; ++x) stroke.insert({x, 83});
  for (int x = 208; x < 213; ++x) stroke.insert({x, 85});
  const uint8_t* p = videoPixels();
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int x = 0; x < VIDEO_WIDTH; ++x) {
      const uint8_t want = stroke.count({x, y}) ? 15 : before[y * VIDEO_WIDTH + x];
      // ASSERT ends the test at the first wrong pixel; EXPECT could report hundreds of thousands
      // of them.
      ASSERT_EQ(p[y * VIDEO_WIDTH + x], want) << x << "," << y;
    }
}

TEST_F(TextTest, AbsentAndRowlessGlyphsDrawNothing) {
  fillScreen(6);
  EXPECT_EQ(drawChar(10, 10, 0x81, tf, 15, 0), 10);
  // The advance of 3 still moves x to 13 although no row is painted, not even in the background
  // colour.
  EXPECT_EQ(drawChar(10, 10, 'n', tf, 15, 0), 13);
  EXPECT_EQ(countColour(6), 640u * 480u);
}

TEST_F(TextTest, OpaqueBlankGlyphFillsItsCell) {
  fillScreen(1);
  drawText(30, 40, "\x05", tf, 15, 12);
  EXPECT_EQ(pixelsOfColour(12), rectPixels(30, 40, 34, 51));
}

TEST_F(TextTest, GlyphsAtTheScreenEdgeAreCut) {
  drawText(636, 475, "A", tf, 15, 4);
  // Columns 636 to 639 and rows 475 to 479 are on the screen, so 4 x 5 pixels of the cell remain.
  EXPECT_EQ(countColour(4) + countColour(15), 4u * 5u);
  drawText(-3, -2, "A", tf, 15, 4);
  // With the cell at (-3, -2), the screen's corner shows column 3 of row 2, which has no stroke.
  EXPECT_EQ(getPixel(0, 0), 4);
  EXPECT_EQ(getPixel(3, 1), 15);  // row 3 of the glyph, column 6
}

TEST_F(TextTest, TextContinuesAtEachReturnedX) {
  // The literal is split because B is a hexadecimal digit and would be read as part of the \x
  // escape. The absent glyph adds nothing to x, so B's cell covers 17 to 23.
  drawText(10, 10,
           "A\x81"
           "B",
           tf, 15, 2);
  // B's stroke (columns 1..5 of row 5) starts right after A's cell.
  EXPECT_EQ(getPixel(17, 15), 2);
  EXPECT_EQ(getPixel(18, 15), 15);
  EXPECT_EQ(getPixel(22, 15), 15);
  EXPECT_EQ(getPixel(23, 15), 2);
  // Column 24 lies just past B's cell and keeps the colour the screen started with.
  EXPECT_EQ(getPixel(24, 15), 0);
}

// ---- the two-colour sprite --------------------------------------------------

TEST_F(TextTest, SpriteImageWhiteMaskBlackElseUnchanged) {
  Sprite s{};
  s.width = 20;
  s.height = 2;
  // Each pair holds the mask word and then the image word, with the highest bit as the leftmost
  // column; left covers columns 0 to 15 and right starts at 16.
  s.left[0] = {0xC000, 0x4000};   // column 0: mask only; column 1: mask and image
  s.left[1] = {0x0000, 0x2000};   // column 2: image without mask
  s.right[0] = {0x9000, 0x1000};  // columns 16 (mask) and 19 (both)
  s.right[1] = {0x0800, 0x0000};  // column 20 is beyond the width
  fillScreen(Grey);
  drawSprite(100, 200, s);
  EXPECT_EQ(pixelsOfColour(Black), (PixelSet{{100, 200}, {116, 200}}));
  EXPECT_EQ(pixelsOfColour(White), (PixelSet{{101, 200}, {119, 200}, {102, 201}}));
  EXPECT_EQ(countColour(Grey), 640u * 480u - 5u);
}

// ---- the program's fonts ----------------------------------------------------

TEST_F(TextTest, ProgramFontMeasurements) {
  EXPECT_EQ(textWidth("", fontBold), 0);
  EXPECT_EQ(textWidth("A", fontBold), 6);
  EXPECT_EQ(textWidth("AB", fontBold), 13);
  const char minus125[] = {'\x4C', '\x41', '\x42', '\x4A', '\x45', '\0'};
  EXPECT_EQ(textWidth(minus125, fontDigits), 54 - 1);
  int16_t x = 0;
  for (const char* p = minus125; *p; ++p)
    x = static_cast<int16_t>(x + charWidth(static_cast<uint8_t>(*p), fontDigits));
  EXPECT_EQ(x, 54);
  EXPECT_EQ(charWidth(0x81, fontBold), 0);
  // Control codes are looked up like any other character and have advances of their own.
  EXPECT_EQ(charWidth('\r', fontNormal), 13);
  EXPECT_EQ(charWidth('\n', fontBold), 10);
}

TEST_F(TextTest, ProgramFontAbsentCodeDrawsNothing) {
  fillScreen(5);
  EXPECT_EQ(drawChar(50, 60, 0x81, fontBold, 15, 0), 50);
  EXPECT_EQ(countColour(5), 640u * 480u);
}

TEST_F(TextTest, ProgramFontOpaqueBlankFillsCell) {
  fillScreen(1);
  drawText(30, 40, "\x05", fontNormal, 15, 12);
  EXPECT_EQ(pixelsOfColour(12), rectPixels(30, 40, 34, 51));
}

// The glyph's own bits inside its cell.
PixelSet strokeOf(int16_t x, int16_t y, uint8_t ch, FontHandle font) {
  const Glyph& g = font->glyphs[ch];
  PixelSet s;
  // Bits beyond the advance or the height are left out, as the drawing code must leave them out.
  for (int r = 0; r < g.height; ++r)
    for (int j = 0; j < g.advance; ++j)
      if (g.rows[r] & (0x8000u >> j)) s.insert({x + j, y + r});
  return s;
}

TEST_F(TextTest, ProgramFontTransparentVersusOpaque) {
  for (FontHandle font : {fontBold, fontNormal}) {
    const PixelSet stroke = strokeOf(300, 200, 'M', font);
    // A blank or nearly blank glyph would let the comparisons below pass without proving anything.
    ASSERT_GT(stroke.size(), 8u);
    fillPattern();
    const auto before = screenCopy();
    EXPECT_EQ(drawChar(300, 200, 'M', font, 15, -1), 300 + charWidth('M', font));
    const uint8_t* p = videoPixels();
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
      for (int x = 0; x < VIDEO_WIDTH; ++x) {
        const int i = y * VIDEO_WIDTH + x;
        ASSERT_EQ(p[i], stroke.count({x, y}) ? 15 : before[i]) << x << "," << y;
      }

    fillScreen(3);
    drawChar(300, 200, 'M', font, 15, 4);
    EXPECT_EQ(pixelsOfColour(15), stroke);
    // Strokes and background together must fill a cell of twelve rows.
    EXPECT_EQ(countColour(4) + countColour(15), static_cast<size_t>(charWidth('M', font)) * 12u);
  }
}

}  // namespace
