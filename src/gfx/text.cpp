// Measuring and drawing text in the bitmap fonts, and the two-colour sprite.

#include "gfx/text.h"

#include "gfx/gfx.h"
#include "platform/video.h"

namespace {

// Bounds the loops of textWidth and drawText, so a text without a NUL ends after 256 bytes; both
// must use the same limit to agree on the width.
constexpr int TEXT_MAX_CHARS = 256;
constexpr int GLYPH_MAX_ROWS = 24;

// Clips per pixel and keeps the low four bits of the colour. A colour of -1 would come out as 15,
// so callers must test for a transparent background first.
inline void plot(int x, int y, int colour) {
  if (x >= 0 && x < VIDEO_WIDTH && y >= 0 && y < VIDEO_HEIGHT)
    videoPixels()[y * VIDEO_WIDTH + x] = static_cast<uint8_t>(colour & 15);
}

// Draws one glyph without marking the screen; returns x + advance.
int16_t paintGlyph(int16_t x, int16_t y, uint8_t ch, FontHandle font, int16_t fg, int16_t bg) {
  const Glyph& g = font->glyphs[ch];
  // A row holds 16 bits, so no more columns are painted; the returned position still uses the full
  // advance.
  const int advance = g.advance > 16 ? 16 : g.advance;
  const int height = g.height > GLYPH_MAX_ROWS ? GLYPH_MAX_ROWS : g.height;
  if (advance == 0 || height == 0) return static_cast<int16_t>(x + g.advance);
  for (int r = 0; r < height; ++r) {
    const uint16_t bits = g.rows[r];
    for (int j = 0; j < advance; ++j) {
      // Clear bits are painted only when bg is not negative; otherwise the screen shows through.
      if (bits & (0x8000u >> j))
        plot(x + j, y + r, fg);
      else if (bg >= 0)
        plot(x + j, y + r, bg);
    }
  }
  return static_cast<int16_t>(x + g.advance);
}

}  // namespace

int16_t charWidth(uint8_t ch, FontHandle font) {
  return static_cast<int16_t>(font->glyphs[ch].advance);
}

int16_t drawChar(int16_t x, int16_t y, uint8_t ch, FontHandle font, int16_t fg, int16_t bg) {
  const int16_t next = paintGlyph(x, y, ch, font, fg, bg);
  // Marks the tallest possible glyph, whatever the height of this one.
  videoMarkRows(y, y + GLYPH_MAX_ROWS - 1);
  return next;
}

int16_t textWidth(const char* text, FontHandle font) {
  if (text == nullptr) return 0;
  int sum = 0;
  for (int i = 0; i < TEXT_MAX_CHARS && text[i] != '\0'; ++i)
    sum += font->glyphs[static_cast<uint8_t>(text[i])].advance;
  // Leaves out the last column of the final advance: two glyphs of 8 measure 15.
  return static_cast<int16_t>(sum == 0 ? 0 : sum - 1);
}

void drawText(int16_t x, int16_t y, const char* text, FontHandle font, int16_t fg, int16_t bg) {
  if (text == nullptr) return;
  for (int i = 0; i < TEXT_MAX_CHARS && text[i] != '\0'; ++i)
    x = paintGlyph(x, y, static_cast<uint8_t>(text[i]), font, fg, bg);
  videoMarkRows(y, y + GLYPH_MAX_ROWS - 1);
}

void drawSprite(int16_t x, int16_t y, const Sprite& sprite) {
  const int width = sprite.width > 32 ? 32 : sprite.width;
  const int height = sprite.height > 32 ? 32 : sprite.height;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const SpriteStrip& strip = c < 16 ? sprite.left[r] : sprite.right[r];
      const uint16_t bit = static_cast<uint16_t>(0x8000u >> (c & 15));
      // Image is tested before mask, because White pixels may have both bits set.
      if (strip.image & bit)
        plot(x + c, y + r, White);
      else if (strip.mask & bit)
        plot(x + c, y + r, Black);
    }
  }
  if (height > 0) videoMarkRows(y, y + height - 1);
}
