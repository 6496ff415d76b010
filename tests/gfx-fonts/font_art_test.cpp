// The glyph-art parser: what it builds from art and which faults it finds.
#include <gtest/gtest.h>

#include <string>

#include "gfx/font_art.h"

namespace {

using fontart::ArtError;
using fontart::parseFontArt;

// Parsing at compile time is what the fonts rely on.
constexpr fontart::ArtResult SMALL = parseFontArt(
    "; comment\n"
    "@41 A\n"
    "#.#\n"
    ".#.\n"
    "\n"
    "@0d blank 13x12 (CR)\n"
    "@7F\r\n"
    "################\r\n");
// Evaluated by the compiler, so art that stops parsing as a constant expression breaks the build
// rather than one test. The sample also takes in a comment line, an empty line and CRLF line ends,
// none of which may cause an error or count as a row.
static_assert(SMALL.error == fontart::ART_OK);
static_assert(SMALL.font.glyphs[0x41].advance == 3 && SMALL.font.glyphs[0x41].height == 2);

// Row bits are left-aligned in 16 bits, with column 0 in bit 15. "#.#" sets bits 15 and 13, 0x8000
// + 0x2000 = 0xA000, and ".#." sets bit 14, 0x4000.
TEST(FontArt, BuildsRowsAdvancesAndHeights) {
  const Font& f = SMALL.font;
  EXPECT_EQ(f.glyphs[0x41].rows[0], 0xA000);
  EXPECT_EQ(f.glyphs[0x41].rows[1], 0x4000);
  EXPECT_EQ(f.glyphs[0x41].rows[2], 0);
  // The blank header supplies the size itself, width before height, and its code may use
  // lower-case hex digits.
  EXPECT_EQ(f.glyphs[0x0D].advance, 13);
  EXPECT_EQ(f.glyphs[0x0D].height, 12);
  for (uint16_t row : f.glyphs[0x0D].rows) EXPECT_EQ(row, 0);
  EXPECT_EQ(f.glyphs[0x7F].advance, 16);
  EXPECT_EQ(f.glyphs[0x7F].height, 1);
  EXPECT_EQ(f.glyphs[0x7F].rows[0], 0xFFFF);
  // An advance of zero marks an absent code, so this count shows that the parser filled no glyph
  // beyond the three headers.
  int present = 0;
  for (const Glyph& g : f.glyphs) present += g.advance != 0;
  EXPECT_EQ(present, 3);
}

// One faulty text with the first error the parser must report and the line, counted from 1, it
// must blame.
struct BadArt {
  const char* what;
  std::string art;
  ArtError error;
  int line;
};

TEST(FontArt, RejectsMalformedArtAtTheFaultyLine) {
  const BadArt cases[] = {
      {"ragged row", "@41\n##.\n#.\n", fontart::ART_RAGGED_ROW, 3},
      {"wider row", "@41\n##.\n#...\n", fontart::ART_RAGGED_ROW, 3},
      {"17 columns", "@41\n" + std::string(17, '#') + "\n", fontart::ART_TOO_WIDE, 2},
      {"25 rows",
       "@41\n" +
           [] {
             std::string s;
             for (int i = 0; i < 25; ++i) s += "#.\n";
             return s;
           }(),
       fontart::ART_TOO_TALL, 26},
      {"code twice", "@41\n#\n@41\n#\n", fontart::ART_DUPLICATE_CODE, 3},
      {"row before any header", "#.\n@41\n#\n", fontart::ART_ROW_OUTSIDE, 1},
      {"row after a blank header", "@20 blank 6x12\n#.\n", fontart::ART_ROW_OUTSIDE, 2},
      {"stray character in a row", "@41\n#x#\n", fontart::ART_BAD_LINE, 2},
      {"indented row", "@41\n #\n", fontart::ART_BAD_LINE, 2},
      {"one hex digit", "@4\n#\n", fontart::ART_BAD_HEADER, 1},
      {"not hex", "@4G\n#\n", fontart::ART_BAD_HEADER, 1},
      {"label not separated", "@41A\n#\n", fontart::ART_BAD_HEADER, 1},
      {"blank without size", "@20 blank 6\n", fontart::ART_BAD_HEADER, 1},
      {"blank of width 0", "@20 blank 0x12\n", fontart::ART_BAD_HEADER, 1},
      {"blank too wide", "@20 blank 17x12\n", fontart::ART_TOO_WIDE, 1},
      {"header without rows", "@41 A\n@42 B\n#\n", fontart::ART_EMPTY_GLYPH, 1},
      {"last header without rows", "@41 A\n#\n\n@42 B\n", fontart::ART_EMPTY_GLYPH, 4},
  };
  for (const BadArt& c : cases) {
    // The result carries a whole Font, so it is kept on the heap instead of the stack.
    auto r = std::make_unique<fontart::ArtResult>(parseFontArt(c.art));
    EXPECT_EQ(r->error, c.error) << c.what;
    EXPECT_EQ(r->line, c.line) << c.what;
  }
}

}  // namespace
