// The bold proportional font. The glyphs are drawn in fonts/bold.inc.
#include "gfx/font_art.h"
#include "gfx/text.h"

constexpr Font fontBoldData = fontart::fontFromArt(
#include "gfx/fonts/bold.inc"
);
