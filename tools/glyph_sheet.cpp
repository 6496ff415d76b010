// Draws the glyph sheet (every glyph of the three fonts, the hand sprite and
// the icons) and writes it as a PNG. Usage: kvor-glyph-sheet OUTPUT.png

#include <cstdio>

#include "gfx/gfx.h"
#include "gfx/sheet.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "platform/video_png.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  clockUseVirtual(true);
  if (gfxOpen(monitorPalettes[0]) != 0) {
    std::fprintf(stderr, "%s: the screen mode cannot be set\n", argv[0]);
    return 1;
  }
  drawGlyphSheet();
  if (!videoWritePng(argv[1])) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
