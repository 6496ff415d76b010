#pragma once
// Glyph art: the fonts are written as text pictures and turned into Font tables while compiling.
//
//   @41 A            a glyph header: '@', the code in two hex digits, then any label
//   ..##...          one line per row, one character per column: '#' ink, '.' blank;
//   .#..#..          the width of the rows is the advance, their number the height
//   @0D blank 13x12  a blank glyph of the given advance and height
//
// Empty lines and lines starting with ';' are ignored. Malformed art (rows of different widths,
// more than 16 columns or 24 rows, a code given twice, any other character) does not compile.

#include <cstdint>
#include <string_view>

#include "gfx/text.h"

namespace fontart {

enum ArtError : int16_t {
  ART_OK = 0,
  ART_BAD_HEADER,      // no two hex digits after '@', or a malformed blank size
  ART_DUPLICATE_CODE,  // a code given a second time
  ART_ROW_OUTSIDE,     // a row before the first header or after a blank header
  ART_BAD_LINE,        // a character other than '#' or '.' in a row, or a stray line
  ART_RAGGED_ROW,      // a row narrower or wider than the first row of its glyph
  ART_TOO_WIDE,        // more than 16 columns
  ART_TOO_TALL,        // more than 24 rows
  ART_EMPTY_GLYPH,     // a header without rows
};

struct ArtResult {
  Font font;
  ArtError error;
  int16_t line;  // 1-based line of the first fault
};

constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads "WxH" (decimal) after the word "blank"; false if malformed.
constexpr bool parseBlankSize(std::string_view s, int& width, int& height) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  width = 0;
  height = 0;
  int* target = &width;
  bool digits = false;
  for (; i < s.size() && s[i] != ' '; ++i) {
    if (s[i] == 'x' && target == &width && digits) {
      target = &height;
      digits = false;
    } else if (s[i] >= '0' && s[i] <= '9' && *target < 100) {
      *target = *target * 10 + (s[i] - '0');
      digits = true;
    } else {
      return false;
    }
  }
  return target == &height && digits;
}

constexpr ArtResult parseFontArt(std::string_view art) {
  ArtResult r{};
  bool seen[256]{};
  Glyph* glyph = nullptr;  // the glyph taking rows
  bool expectRows = false;
  int16_t headerLine = 0;
  int16_t line = 0;

  auto fail = [&](ArtError e) {
    r.error = e;
    r.line = line;
    return r;
  };
  auto closeGlyph = [&]() { return !(expectRows && glyph->height == 0); };

  std::size_t pos = 0;
  while (pos < art.size()) {
    std::size_t end = art.find('\n', pos);
    if (end == std::string_view::npos) end = art.size();
    std::string_view text = art.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty() || text[0] == ';') continue;

    if (text[0] == '@') {
      if (!closeGlyph()) {
        line = headerLine;
        return fail(ART_EMPTY_GLYPH);
      }
      if (text.size() < 3 || hexDigit(text[1]) < 0 || hexDigit(text[2]) < 0 ||
          (text.size() > 3 && text[3] != ' '))
        return fail(ART_BAD_HEADER);
      int code = hexDigit(text[1]) * 16 + hexDigit(text[2]);
      if (seen[code]) return fail(ART_DUPLICATE_CODE);
      seen[code] = true;
      glyph = &r.font.glyphs[code];
      headerLine = line;
      std::string_view label = text.substr(text.size() > 3 ? 4 : 3);
      if (label.substr(0, 6) == "blank ") {
        int width = 0, height = 0;
        if (!parseBlankSize(label.substr(6), width, height) || width < 1 || height < 1)
          return fail(ART_BAD_HEADER);
        if (width > 16) return fail(ART_TOO_WIDE);
        if (height > 24) return fail(ART_TOO_TALL);
        glyph->advance = static_cast<uint16_t>(width);
        glyph->height = static_cast<uint16_t>(height);
        expectRows = false;
      } else {
        expectRows = true;
      }
      continue;
    }

    if (text[0] != '.' && text[0] != '#') return fail(ART_BAD_LINE);
    if (!expectRows) return fail(ART_ROW_OUTSIDE);
    if (text.size() > 16) return fail(ART_TOO_WIDE);
    if (glyph->height == 0) {
      glyph->advance = static_cast<uint16_t>(text.size());
    } else if (text.size() != glyph->advance) {
      return fail(ART_RAGGED_ROW);
    }
    if (glyph->height == 24) return fail(ART_TOO_TALL);
    uint16_t bits = 0;
    for (std::size_t j = 0; j < text.size(); ++j) {
      if (text[j] == '#')
        bits = static_cast<uint16_t>(bits | (0x8000u >> j));
      else if (text[j] != '.')
        return fail(ART_BAD_LINE);
    }
    glyph->rows[glyph->height++] = bits;
  }
  if (!closeGlyph()) {
    line = headerLine;
    return fail(ART_EMPTY_GLYPH);
  }
  return r;
}

// Malformed art stops the compiler at one of these arrays, indexed by the line of the fault:
// "array subscript value 'N' is outside the bounds of array 'raggedRowAtLine'".
inline constexpr char badHeaderAtLine[1]{};
inline constexpr char duplicateCodeAtLine[1]{};
inline constexpr char rowOutsideGlyphAtLine[1]{};
inline constexpr char badLineAtLine[1]{};
inline constexpr char raggedRowAtLine[1]{};
inline constexpr char tooWideAtLine[1]{};
inline constexpr char tooTallAtLine[1]{};
inline constexpr char emptyGlyphAtLine[1]{};

constexpr char reportArtError(ArtError error, int16_t line) {
  switch (error) {
    case ART_OK:
      return 0;
    case ART_BAD_HEADER:
      return badHeaderAtLine[line];
    case ART_DUPLICATE_CODE:
      return duplicateCodeAtLine[line];
    case ART_ROW_OUTSIDE:
      return rowOutsideGlyphAtLine[line];
    case ART_BAD_LINE:
      return badLineAtLine[line];
    case ART_RAGGED_ROW:
      return raggedRowAtLine[line];
    case ART_TOO_WIDE:
      return tooWideAtLine[line];
    case ART_TOO_TALL:
      return tooTallAtLine[line];
    case ART_EMPTY_GLYPH:
      return emptyGlyphAtLine[line];
  }
  return 0;
}

consteval Font fontFromArt(std::string_view art) {
  ArtResult r = parseFontArt(art);
  if (r.error != ART_OK) static_cast<void>(reportArtError(r.error, r.line));
  return r.font;
}

}  // namespace fontart
