#pragma once
#include <cstdint>

/// The intro picture with its top-left corner at (x, y); about 300 x 90 pixels.
void drawLogo(int16_t x, int16_t y);
