// The thin proportional font. The glyphs are drawn in fonts/normal.inc.
#include "gfx/font_art.h"
#include "gfx/text.h"

constexpr Font fontNormalData = fontart::fontFromArt(
#include "gfx/fonts/normal.inc"
);
