#pragma once
// Text in the program's three bitmap fonts, and the two-colour sprite.
// Texts are NUL-terminated Kamenický byte strings; a byte is a glyph index.

#include <cstdint>

struct Glyph {
  uint16_t advance;  // 0..16 pixels; 0 = absent
  uint16_t height;   // rows 0..24
  uint8_t reserved[12];
  uint16_t rows[24];  // bit 15 = leftmost column
};
static_assert(sizeof(Glyph) == 64);

struct Font {
  Glyph glyphs[256];
};
static_assert(sizeof(Font) == 16384);

struct SpriteStrip {
  uint16_t mask, image;
};
struct Sprite {
  uint16_t width, height;  // 1..32
  SpriteStrip left[32];    // columns 0..15
  SpriteStrip right[32];   // columns 16..31, where width > 16
};
static_assert(sizeof(Sprite) == 260);

// Font handles.
using FontHandle = const Font*;
extern const Font fontBoldData;
extern const Font fontNormalData;
extern const Font fontDigitsData;
inline constexpr const Font* fontBold = &fontBoldData;
inline constexpr const Font* fontNormal = &fontNormalData;
inline constexpr const Font* fontDigits = &fontDigitsData;

int16_t charWidth(uint8_t ch, FontHandle font);
int16_t drawChar(int16_t x, int16_t y, uint8_t ch, FontHandle font, int16_t fg, int16_t bg);
int16_t textWidth(const char* text, FontHandle font);
void drawText(int16_t x, int16_t y, const char* text, FontHandle font, int16_t fg, int16_t bg);
void drawSprite(int16_t x, int16_t y, const Sprite& sprite);
