/*
 * Draws a reference sheet on the screen: three fonts as 16 x 16 character grids, then the hand
 * sprite and the icons. drawGlyphSheet puts two grids side by side and uses the lower of their
 * returned bottoms to place the third grid and the pictures. Column widths and row heights are
 * measured from the glyphs, so the layout follows the font data. Later drawing covers earlier
 * drawing, so the background fills must come before the glyphs and labels.
 */
#include "gfx/sheet.h"

#include "gfx/gfx.h"
#include "gfx/sprites.h"
#include "gfx/text.h"

namespace {

constexpr char HEX[] = "0123456789ABCDEF";
constexpr int LABEL_WIDTH = 10;
constexpr int HEADER_HEIGHT = 11;
constexpr int MIN_ROW_HEIGHT = 10;

void drawLabel(int x, int y, int value, int16_t colour) {
  const char text[2] = {HEX[value & 15], '\0'};
  drawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, fontNormal, colour, -1);
}

// The 2 extra pixels leave one free column on each side of the widest glyph, since drawFontGrid
// starts each glyph 1 pixel into its column.
int columnWidth(FontHandle font) {
  int widest = 0;
  for (const Glyph& g : font->glyphs)
    if (g.advance > widest) widest = g.advance;
  return widest + 2;
}

// Absent glyphs (advance 0) do not count. A tallest glyph of 12 gives 13, while 9 or less, or a
// row without glyphs, gives MIN_ROW_HEIGHT.
int rowHeight(FontHandle font, int row) {
  int tallest = 0;
  for (int col = 0; col < 16; ++col) {
    const Glyph& g = font->glyphs[row * 16 + col];
    if (g.advance > 0 && g.height > tallest) tallest = g.height;
  }
  return tallest + 1 > MIN_ROW_HEIGHT ? tallest + 1 : MIN_ROW_HEIGHT;
}

// A 16 x 16 grid of one font: column labels give the low hex digit, row labels
// the high one. Each present glyph is drawn opaque on White, so its advance x
// height cell shows; absent codes leave the grid colour. Returns the bottom y.
int drawFontGrid(int x, int y, FontHandle font, const char* title) {
  const int colW = columnWidth(font);
  drawText(static_cast<int16_t>(x), static_cast<int16_t>(y), title, fontBold, Blue, -1);
  y += 12;
  int height = HEADER_HEIGHT;
  // Summing the same rowHeight values as the drawing loop makes the returned rowY equal y +
  // height, the last filled row.
  for (int row = 0; row < 16; ++row) height += rowHeight(font, row);
  fillRect(static_cast<int16_t>(x), static_cast<int16_t>(y),
           static_cast<int16_t>(x + LABEL_WIDTH + 16 * colW), static_cast<int16_t>(y + height),
           PaleGrey);
  for (int col = 0; col < 16; ++col) drawLabel(x + LABEL_WIDTH + col * colW + 1, y - 2, col, Red);
  int rowY = y + HEADER_HEIGHT;
  for (int row = 0; row < 16; ++row) {
    drawLabel(x + 2, rowY - 2, row, Red);
    for (int col = 0; col < 16; ++col) {
      const auto ch = static_cast<uint8_t>(row * 16 + col);
      drawChar(static_cast<int16_t>(x + LABEL_WIDTH + col * colW + 1), static_cast<int16_t>(rowY),
               ch, font, Black, White);
    }
    rowY += rowHeight(font, row);
  }
  return rowY;
}

void drawCaption(int x, int y, const char* text) {
  drawText(static_cast<int16_t>(x), static_cast<int16_t>(y), text, fontNormal, Black, -1);
}

void drawPictures(int x, int y) {
  drawText(static_cast<int16_t>(x), static_cast<int16_t>(y), "Sprite and icons", fontBold, Blue,
           -1);
  y += 16;
  // The hand over three backgrounds, to show where the mask leaves the screen.
  const int16_t backgrounds[3] = {LightGrey, Blue, White};
  // Patches of 22 x 27 leave 3 pixels round the 16 x 21 hand, and a step of 26 leaves 4 between
  // patches.
  for (int i = 0; i < 3; ++i) {
    const int bx = x + i * 26;
    fillRect(static_cast<int16_t>(bx), static_cast<int16_t>(y), static_cast<int16_t>(bx + 21),
             static_cast<int16_t>(y + 26), backgrounds[i]);
    drawSprite(static_cast<int16_t>(bx + 3), static_cast<int16_t>(y + 3), handSprite);
  }
  drawCaption(x + 84, y + 8, "handSprite 16 x 21");
  y += 34;
  const Icon* const icons[5] = {&iconQuestion, &iconWarning, &iconWait, &iconCritical, &iconError};
  const char* const names[5] = {"Question", "Warning", "Wait", "Critical", "Error"};
  // A step of 58 leaves 10 pixels between the 48-pixel icons.
  for (int i = 0; i < 5; ++i) {
    const int ix = x + i * 58;
    drawIcon(static_cast<int16_t>(ix), static_cast<int16_t>(y), *icons[i]);
    drawCaption(ix, y + 42, names[i]);
  }
}

}  // namespace

void drawGlyphSheet() {
  clearScreen();
  fillRect(0, 0, 639, 479, LightGrey);
  const int boldBottom = drawFontGrid(4, 2, fontBold, "fontBold");
  const int normalBottom = drawFontGrid(324, 2, fontNormal, "fontNormal");
  const int top = (boldBottom > normalBottom ? boldBottom : normalBottom) + 4;
  drawFontGrid(4, top, fontDigits, "fontDigits");
  drawPictures(324, top);
}
