#pragma once
// Drawing on the 640 x 480 16-colour screen. End points are inclusive and may
// be given in either order; nothing is clipped (pixels off the screen are
// dropped).

#include <cstdint>

enum Colour : int16_t {
  Black = 0,
  DarkGrey = 1,
  Grey = 2,
  LightGrey = 3,
  PaleGrey = 4,
  Blue = 5,
  LightBlue = 6,
  Green = 7,
  LightGreen = 8,
  Red = 9,
  LightRed = 10,
  Ochre = 11,
  Yellow = 12,
  Magenta = 13,
  Brown = 14,
  White = 15,
};

struct PaletteEntry {
  uint8_t red, green, blue;  // 0..63
};
struct Palette {
  PaletteEntry entries[16];
};
static_assert(sizeof(Palette) == 48);

extern const Palette monitorPalettes[4];

int16_t gfxOpen(const Palette& palette);
void gfxClose();
void gfxSetPalette(const Palette& palette);

void clearScreen();
void putPixel(int16_t x, int16_t y, int16_t colour);
int16_t getPixel(int16_t x, int16_t y);
void drawVLine(int16_t x, int16_t y1, int16_t y2, int16_t colour);
void drawHLine(int16_t x1, int16_t x2, int16_t y, int16_t colour);
void drawDottedVLine(int16_t x, int16_t y1, int16_t y2, int16_t evenRows, int16_t colour);
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void drawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void fillRectHalftone(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
void xorRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mask);

// A saved screen rectangle; the caller allocates savedImageSize bytes.
using SavedImage = uint8_t;
uint32_t savedImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void saveImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, SavedImage* buf);
void restoreImage(const SavedImage* buf);
void moveSavedImage(int16_t x, int16_t y, SavedImage* buf);
