// The segment-display digits, indicators and arrows. The glyphs are drawn in fonts/digits.inc.
#include "gfx/font_art.h"
#include "gfx/text.h"

constexpr Font fontDigitsData = fontart::fontFromArt(
#include "gfx/fonts/digits.inc"
);
