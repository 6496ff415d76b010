#pragma once
// The pointing-hand sprite that marks the focused control, and the five
// message-box icons.

#include <cstdint>

#include "gfx/text.h"

constexpr int HAND_WIDTH = 16;
constexpr int HAND_HEIGHT = 21;
extern const Sprite handSprite;

// A many-coloured picture: colour indices row by row, every pixel opaque.
struct Icon {
  uint16_t width, height;
  const uint8_t* pixels;
};

extern const Icon iconQuestion;
extern const Icon iconWarning;
extern const Icon iconWait;
extern const Icon iconCritical;
extern const Icon iconError;

// Paints the icon's whole rectangle with its top-left corner at (x, y).
void drawIcon(int16_t x, int16_t y, const Icon& icon);
