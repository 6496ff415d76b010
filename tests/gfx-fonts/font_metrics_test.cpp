// Metrics and coverage of the three fonts, checked against the published tables of advances and
// heights, and the vertical layout of the text fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "gfx/text.h"
#include "platform/kamenicky.h"

namespace {

// A zero advance stands for a code the font does not have.
struct Metric {
  uint16_t advance = 0, height = 0;
};

// "codes:advance[xheight]" groups separated by blanks; codes are hex, comma-separated, with a-b
// ranges; ":=" gives each code an advance equal to the code. Later groups override earlier ones.
std::vector<Metric> expectedMetrics(std::string_view table, uint16_t cellHeight) {
  // Codes that no group names keep advance 0 and height 0, which is how the tables express
  // absence.
  std::vector<Metric> out(256);
  // std::stoi throws on text that is not a number, so a typing error in a table usually ends the
  // test instead of passing quietly.
  auto hex = [](std::string_view s) {
    return static_cast<int>(std::stoi(std::string(s), nullptr, 16));
  };
  while (!table.empty()) {
    std::size_t start = table.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    table.remove_prefix(start);
    // For the last group find_first_of returns npos, and substr then takes all that is left.
    std::string_view group = table.substr(0, table.find_first_of(" \n"));
    table.remove_prefix(group.size());
    std::size_t colon = group.find(':');
    std::string_view codes = group.substr(0, colon), size = group.substr(colon + 1);
    bool sameAsCode = size == "=";
    // The height starts as the font's cell height and is replaced only when the group has an "x"
    // part: "7" in a 12-row font means 7x12, while "15x11" sets both.
    uint16_t advance = 0, height = cellHeight;
    if (!sameAsCode) {
      std::size_t x = size.find('x');
      advance = static_cast<uint16_t>(std::stoi(std::string(size.substr(0, x))));
      if (x != std::string_view::npos)
        height = static_cast<uint16_t>(std::stoi(std::string(size.substr(x + 1))));
    }
    while (!codes.empty()) {
      std::string_view item = codes.substr(0, codes.find(','));
      // The extra 1 removes the comma. The last item has none, so min keeps the length within the
      // view, which remove_prefix requires.
      codes.remove_prefix(std::min(codes.size(), item.size() + 1));
      std::size_t dash = item.find('-');
      int first = hex(item.substr(0, dash));
      // A single code is treated as a range of one. Both ends are included, so "2E-2F" would fill
      // two entries.
      int last = dash == std::string_view::npos ? first : hex(item.substr(dash + 1));
      // Plain assignment is what lets a later group override an earlier one. With ":=" the code
      // itself is stored, so "01-0F:=" gives code 0x0D an advance of 13.
      for (int c = first; c <= last; ++c)
        out[c] = {sameAsCode ? static_cast<uint16_t>(c) : advance, height};
    }
  }
  return out;
}

// Only the code list of a group. Each text font table appends its own ":advance" straight after
// it, so no blank may follow the last code here.
constexpr std::string_view CZECH = "80,82,83,85-89,8B,8F-92,95-98,9B,9D,9E,9F,A0-A6,A8,A9";

// Group order matters. 21-7E is first set to 7 and the narrow signs are then lowered to 5 or 6. In
// the same way 9F gets 7 from the Czech list and then 8, and A9 gets 7 and then 6.
const std::string BOLD_TABLE =
    std::string(
        "01-0F:= 20:7 21-7E:7 21,27,2C,2E,3A,3B,60,7C:5 "
        "22,23,28-2B,2D,3C-3E,5B,5D,5E,66,6A,72,74,7B,7D:6 24,26,40,4D,57,6D,77:8 25:9 ") +
    std::string(CZECH) +
    ":7 83:9 9F:8 A9:6 AB-AF:8 B0,B1:12 B2,B3:11 B4:15x11 B5:15x13 C0-C9:6 "
    "E0:8 E1:7 E2-E3:8 E4:7 E6:8 EC-F0:8 F1:6 F4:6 F8:5 F9:8 FE:9";

// Built like the bold table, with 6 as the common advance; the groups after it change single
// codes, such as 9F from 6 to 7.
const std::string NORMAL_TABLE =
    std::string(
        "01-0F:= 20:6 21-7E:6 21,27,2C,2E,3A,3B,60,7C:4 3C,3E,5B,5D,5E,66,6A,6B,7B,7D,7E:5 ") +
    std::string(CZECH) +
    ":6 83:8 9F:7 AB,AC:6 AD:8 AE,AF:7 B0,B1:8 B2:12 C6:6 E0,E1,E3,E4,E6,F0,F1,F4,F9:6 ED:8 "
    "EE:12 F8:5 FE:4 FF:6";

// Every group here states its height, because the sizes differ from range to range and the font is
// listed with a cell height of 0.
const std::string DIGITS_TABLE =
    "10-19:6x11 1A,1B:4x11 1C:6x11 1E:4x11 1F:6x11 "
    "20-29:8x13 2A,2B:6x13 2C:8x13 2E:6x13 2F:8x13 "
    "30-39:9x15 3A,3B:6x15 3C:9x15 3E:6x15 3F:9x15 "
    "40-49:12x20 4A,4B:6x20 4C:12x20 4E:6x20 4F:12x20 "
    "50-59:14x22 5A,5B:7x22 5C:14x22 5E:7x22 5F:14x22 "
    "70-79:5x12 7A,7B:4x11 7C:4x12 7F:5x12 "
    "80-86:8x13 90-94:12x15 A0-A4:11x11 A5,A6:15x15 AF:5x11";

// Ties a font to its table of sizes and to the codes that are present yet empty. A new font needs
// only a new entry in FONTS to get the metric and ink checks.
struct FontCase {
  const char* name;
  const Font* font;
  const std::string* table;
  uint16_t cellHeight;
  // Parsed by expectedMetrics as well, but its advance of 1 is just a flag and is not compared
  // with the glyph's width.
  const char* blanks;  // codes whose glyphs have no ink, in the table notation
};

// The order is relied on: TEXT_FONTS takes the first two entries by index.
const FontCase FONTS[] = {
    {"fontBold", &fontBoldData, &BOLD_TABLE, 12, "01-0F:1 20:1"},
    {"fontNormal", &fontNormalData, &NORMAL_TABLE, 12, "01-0F:1 20:1 FE,FF:1"},
    {"fontDigits", &fontDigitsData, &DIGITS_TABLE, 0, "1E,1F,2E,2F,3E,3F,4E,4F,5E,5F,7F,AF:1"},
};

// Looks at all 24 rows, not just the glyph's height, so stray bits below the cell count as ink
// too.
bool hasInk(const Glyph& g) {
  for (int r = 0; r < 24; ++r)
    if (g.rows[r]) return true;
  return false;
}

// Rows [first, last] that hold ink.
std::pair<int, int> inkRows(const Glyph& g) {
  // Both stay -1 for a glyph without ink, so a lower bound of 3 on the first row also fails for an
  // empty glyph.
  int first = -1, last = -1;
  for (int r = 0; r < 24; ++r)
    if (g.rows[r]) {
      if (first < 0) first = r;
      last = r;
    }
  return {first, last};
}

TEST(FontMetrics, AdvancesAndHeightsMatchTheTable) {
  for (const FontCase& f : FONTS) {
    std::vector<Metric> want = expectedMetrics(*f.table, f.cellHeight);
    // All 256 codes are compared, so a glyph that the table does not list fails just as a missing
    // one does.
    for (int c = 0; c < 256; ++c) {
      const Glyph& g = f.font->glyphs[c];
      EXPECT_EQ(g.advance, want[c].advance) << f.name << " code " << std::hex << c;
      EXPECT_EQ(g.height, want[c].advance ? want[c].height : 0)
          << f.name << " code " << std::hex << c;
    }
  }
}

TEST(FontMetrics, InkOnlyInsideTheCellAndReservedBytesZero) {
  static const uint8_t zeros[12] = {};
  for (const FontCase& f : FONTS) {
    // Height plays no part here, hence the 0. A non-zero advance in this list means the code must
    // be present without ink.
    std::vector<Metric> blank = expectedMetrics(f.blanks, 0);
    for (int c = 0; c < 256; ++c) {
      const Glyph& g = f.font->glyphs[c];
      SCOPED_TRACE(testing::Message() << f.name << " code " << std::hex << c);
      EXPECT_EQ(std::memcmp(g.reserved, zeros, sizeof zeros), 0);
      EXPECT_LE(g.advance, 16);
      EXPECT_LE(g.height, 24);
      // The bits right of the advance: for an advance of 7, 0xFFFF >> 7 = 0x01FF, the nine lowest
      // bits. The test for 16 and above keeps the shift count small even when the width check
      // before it has failed, since an EXPECT does not stop the loop.
      uint16_t outside = static_cast<uint16_t>(g.advance >= 16 ? 0 : 0xFFFFu >> g.advance);
      for (int r = 0; r < 24; ++r) {
        EXPECT_EQ(g.rows[r] & outside, 0) << "row " << r;
        if (r >= g.height) {
          EXPECT_EQ(g.rows[r], 0) << "row " << r;
        }
      }
      // An absent code needs no ink check: with advance 0 the outside mask is 0xFFFF, so the row
      // loop has already required every row to be zero.
      if (g.advance == 0) continue;
      // Blank rows and gaps are fine; a present glyph that is not a blank must show something.
      EXPECT_EQ(hasInk(g), blank[c].advance == 0);
    }
  }
}

// The Czech letters of the code page with the ASCII letter they are built on.
struct Accented {
  char32_t letter;
  char base;
};
const Accented CZECH_LETTERS[] = {
    {U'Č', 'C'}, {U'é', 'e'}, {U'ď', 'd'}, {U'Ď', 'D'}, {U'Ť', 'T'}, {U'č', 'c'},
    {U'ě', 'e'}, {U'Ě', 'E'}, {U'Í', 'I'}, {U'Á', 'A'}, {U'É', 'E'}, {U'ž', 'z'},
    {U'Ž', 'Z'}, {U'Ó', 'O'}, {U'ů', 'u'}, {U'Ú', 'U'}, {U'ý', 'y'}, {U'Š', 'S'},
    {U'Ý', 'Y'}, {U'Ř', 'R'}, {U'ť', 't'}, {U'á', 'a'}, {U'í', 'i'}, {U'ó', 'o'},
    {U'ú', 'u'}, {U'ň', 'n'}, {U'Ň', 'N'}, {U'Ů', 'U'}, {U'š', 's'}, {U'ř', 'r'},
};

// The digits font is left out because its glyphs come in several heights and do not share the
// 12-row layout.
const FontCase* const TEXT_FONTS[] = {&FONTS[0], &FONTS[1]};

// Rows count from 0 at the top of the cell, so a capital is seven rows high and leaves rows 0 to 2
// for accents and rows 10 and 11 for descenders.
TEST(TextFontLayout, CapitalsOnRowsThreeToNine) {
  for (const FontCase* f : TEXT_FONTS)
    for (char c = 'A'; c <= 'Z'; ++c) {
      auto [first, last] = inkRows(f->font->glyphs[static_cast<uint8_t>(c)]);
      EXPECT_EQ(first, 3) << f->name << " " << c;
      EXPECT_EQ(last, 9) << f->name << " " << c;
    }
}

TEST(TextFontLayout, LowerCaseXHeightAscendersAndDescenders) {
  for (const FontCase* f : TEXT_FONTS) {
    // The letters f, i and t are in none of the three lists, so their exact rows are not fixed by
    // this test; only the general ASCII limits apply to them.
    for (char c : std::string_view("acemnorsuvwxz")) {
      auto [first, last] = inkRows(f->font->glyphs[static_cast<uint8_t>(c)]);
      EXPECT_EQ(first, 5) << f->name << " " << c;
      EXPECT_EQ(last, 9) << f->name << " " << c;
    }
    for (char c : std::string_view("bdhkl")) {
      auto [first, last] = inkRows(f->font->glyphs[static_cast<uint8_t>(c)]);
      EXPECT_EQ(first, 3) << f->name << " " << c;
      EXPECT_EQ(last, 9) << f->name << " " << c;
    }
    for (char c : std::string_view("gjpqy")) {
      auto [first, last] = inkRows(f->font->glyphs[static_cast<uint8_t>(c)]);
      // The top is only bounded, as the dot of j stands higher than the body of g. The bottom must
      // pass the baseline at row 9 and stay inside the 12-row cell.
      EXPECT_GE(first, 3) << f->name << " " << c;
      EXPECT_GE(last, 10) << f->name << " " << c;
      EXPECT_LE(last, 11) << f->name << " " << c;
    }
  }
}

// Runs from 0x21 to 0x7E, leaving out the blank, whose first ink row would be -1 and fail the
// lower limit.
TEST(TextFontLayout, AsciiLeavesTheAccentRowsFree) {
  for (const FontCase* f : TEXT_FONTS)
    for (int c = 0x21; c < 0x7F; ++c) {
      auto [first, last] = inkRows(f->font->glyphs[c]);
      EXPECT_GE(first, 3) << f->name << " " << static_cast<char>(c);
      EXPECT_LE(last, 11) << f->name << " " << static_cast<char>(c);
    }
}

TEST(TextFontLayout, CzechLettersAreTheirBaseLetterWithAnAccentAbove) {
  for (const FontCase* f : TEXT_FONTS)
    for (const Accented& a : CZECH_LETTERS) {
      int code = kam::fromUnicode(a.letter);
      // Must be an ASSERT, because the code is used as an array index next. A letter without a
      // code in the upper half ends the test here.
      ASSERT_GE(code, 0x80);
      const Glyph& g = f->font->glyphs[code];
      const Glyph& base = f->font->glyphs[static_cast<uint8_t>(a.base)];
      SCOPED_TRACE(testing::Message() << f->name << " code " << std::hex << code);
      ASSERT_GT(g.advance, 0);
      bool capital = a.base >= 'A' && a.base <= 'Z';
      // Accents sit above the body: rows 0..2 for capitals, 1..3 above the x-height.
      int bodyTop = capital ? 3 : (a.base == 'i' ? 5 : 4);
      auto [first, last] = inkRows(g);
      // Proves that there is an accent at all: a bare capital starts at row 3 and a bare small
      // letter of x-height at row 5.
      EXPECT_LT(first, capital ? 3 : 4);
      // Small letters may reach row 11 because ý keeps the descender of y.
      EXPECT_LE(last, capital ? 9 : 11);
      // Skips the width and body checks for ď and ť alone. Their capitals have the bases D and T
      // and are still compared.
      if (a.base == 'd' || a.base == 't') continue;  // the caron is an apostrophe beside the stem
      EXPECT_EQ(g.advance, base.advance);
      // Comparing whole rows means that an edit to a base letter in the font must be repeated in
      // each of its accented forms.
      for (int r = bodyTop; r < 12; ++r) EXPECT_EQ(g.rows[r], base.rows[r]) << "row " << r;
      // Accent and body do not touch: the row above the body is empty (the ring of Ů fills it).
      if (capital && a.letter != U'Ů') {
        EXPECT_EQ(g.rows[2], 0);
      }
      if (!capital) {
        EXPECT_EQ(g.rows[4], 0);
      }
    }
}

// An absent code adds 0. The sum includes the blank column at the end of the last glyph, which the
// text width checks take off with - 1: A and B in bold give 7 + 7 - 1 = 13.
int sumOfAdvances(const Font& font, std::initializer_list<uint8_t> codes) {
  int sum = 0;
  for (uint8_t c : codes) sum += font.glyphs[c].advance;
  return sum;
}

TEST(FontMetrics, TextWidthsFromTheTables) {
  EXPECT_EQ(sumOfAdvances(fontBoldData, {'A'}) - 1, 6);
  EXPECT_EQ(sumOfAdvances(fontBoldData, {'A', 'B'}) - 1, 13);
  EXPECT_EQ(sumOfAdvances(fontBoldData, {0x81}), 0);  // absent code
  // -12.5 in the 12 x 20 digits: minus, 1, 2, point, 5.
  EXPECT_EQ(sumOfAdvances(fontDigitsData, {0x4C, 0x41, 0x42, 0x4A, 0x45}), 54);
  // The 19-code clock text of the 8 x 13 digits: dd.mm.yyyy hh:mm:ss.
  EXPECT_EQ(
      sumOfAdvances(fontDigitsData, {0x21, 0x22, 0x2A, 0x20, 0x23, 0x2A, 0x22, 0x20, 0x22, 0x24,
                                     0x2F, 0x21, 0x22, 0x2B, 0x23, 0x24, 0x2B, 0x25, 0x26}),
      14 * 8 + 4 * 6 + 8);
  // These codes have an advance equal to the code, so they act as spacers: 13 + 10 = 23.
  EXPECT_EQ(sumOfAdvances(fontNormalData, {0x0D, 0x0A}), 23);
}

// 0x3C00 sets bits 13 to 10, which are columns 2 to 5 of a glyph 6 wide, so the two left columns
// stay empty.
TEST(FontMetrics, AxisTickIsADashInTheRightFourColumns) {
  const Glyph& tick = fontNormalData.glyphs[0xF0];
  for (int r = 0; r < 12; ++r) EXPECT_EQ(tick.rows[r], r == 6 ? 0x3C00 : 0) << "row " << r;
}

}  // namespace
