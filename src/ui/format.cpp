/*
 * Turns floats and small integers into fixed-width text, and holds a few text, time and path
 * helpers. The aligned number formats share one route: formatSignificant picks and rounds the
 * digits and reports in its flags whether a point and a minus were written, then the caller puts a
 * filler in front for each one missing, so that columns keep their width. No state is kept between
 * calls, and results go into buffers whose size the caller must guarantee.
 */
#include "ui/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int16_t MAX_DIGITS = 7;
constexpr int16_t CLAMP_LIMITS[5] = {9, 99, 999, 9999, 32767};

// Filler glyphs of fontBold and fontNormal: blanks as wide as the code.
constexpr char FILL_POINT_BOLD = 5;
constexpr char FILL_POINT_NORMAL = 4;
constexpr char FILL_MINUS = 6;

// Segment-display codes relative to the size group's base.
constexpr int16_t SEGMENT_POINT = 0xA;
constexpr int16_t SEGMENT_MINUS = 0xC;
constexpr int16_t SEGMENT_NARROW_BLANK = 0xE;
constexpr int16_t SEGMENT_WIDE_BLANK = 0xF;

int16_t clampTo(int16_t v, int16_t lo, int16_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The first significant decimal digits of |x|, rounded to nearest.
struct DecimalDigits {
  // Has room for MAX_DIGITS digits and the zero that convertKeepingDecimals may append. There is
  // no NUL at the end; count gives the length.
  char digit[MAX_DIGITS + 2];
  int count;
  // 123.4 gives 3, 0.5 gives 0 and 0.05 gives -1.
  int decpt;  // digits before the point; 0 or less below 1
};

// std::to_chars rounds exactly as printf's %e does, several times faster
// (an export formats hundreds of thousands of values).
void toDecimal(double x, int significant, DecimalDigits& out) {
  char text[40];
  // The end passed is one short of the buffer, which leaves room for the NUL that to_chars does
  // not write.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, std::fabs(x),
                                               std::chars_format::scientific, significant - 1);
  *r.ptr = 0;
  out.count = 0;
  const char* p = text;
  for (; *p != 0 && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && out.count < significant) out.digit[out.count++] = *p;
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  out.decpt = exponent + 1;
}

// Rounding that carried into a new leading digit keeps the decimals by one more zero.
void convertKeepingDecimals(double x, int significant, DecimalDigits& d) {
  // 99.96 with one decimal starts with decpt 2 and is converted to 3 digits, which round to 100
  // with decpt 3. The appended zero makes that 1000, shown as 100.0 and not as 100.
  const int before = d.decpt;
  toDecimal(x, significant, d);
  if (d.decpt > before) d.digit[d.count++] = '0';
}

char* writeZero(char* p, int16_t decimals, int16_t& flags) {
  *p++ = '0';
  if (decimals > 0) {
    *p++ = '.';
    flags |= FORMAT_POINT;
    for (int i = 0; i < decimals; ++i) *p++ = '0';
  }
  return p;
}

// The aligned field: fillers for a missing point and minus, then blanks, so
// that every field of the same digits is equally wide.
void alignNumber(char* buf, const char* t, int16_t flags, int16_t digits, char pointFill) {
  // With 3 digits the field has 5 characters: 12.3 gets the minus filler only, 123 gets both
  // fillers, and 12 gets both fillers and a blank.
  const int total = clampTo(digits, 1, MAX_DIGITS) + 2;
  const int length = static_cast<int>(std::strlen(t));
  char* p = buf;
  if ((flags & FORMAT_POINT) == 0) *p++ = pointFill;
  if ((flags & FORMAT_MINUS) == 0) *p++ = FILL_MINUS;
  while ((p - buf) + length < total) *p++ = ' ';
  std::memcpy(p, t, length + 1);
}

}  // namespace

int16_t formatSignificant(char* out, float value, int16_t digits, int16_t decimals) {
  double x = value;
  if (x == 0) x = 0;  // negative zero
  digits = clampTo(digits, 1, MAX_DIGITS);
  // At least one digit stays available for the place before the point.
  decimals = clampTo(decimals, 0, static_cast<int16_t>(digits - 1));
  const bool negative = x < 0;
  int16_t flags = 0;
  char* p = out;

  DecimalDigits d{};
  if (std::isfinite(x)) toDecimal(x, digits, d);
  // The test sees the rounded digits, so 999.6 with 3 digits, which rounds to 1000 and decpt 4,
  // also shows as 999. Infinity and NaN come here too; NaN is not below 0 and so gets no minus.
  if (!std::isfinite(x) || d.decpt > digits) {
    if (negative) {
      *p++ = '-';
      flags |= FORMAT_MINUS;
    }
    for (int i = 0; i < digits; ++i) *p++ = '9';
    *p = 0;
    return flags;
  }

  // The first digit lies beyond the first dropped decimal: 0.001 with one decimal has decpt -2 and
  // shows as 0.0. No minus is written, so a small negative value does not become -0.0.
  if (d.decpt < -decimals) {
    p = writeZero(p, decimals, flags);
  } else if (d.decpt > 0) {
    // Converts again from x instead of cutting digits, so rounding happens at the last place
    // shown: 12.345 with 5 digits and 1 decimal asks for 2 + 1 digits and gives 12.3. Otherwise
    // the digit limit is the tighter one, and 123.46 with 4 digits gives 123.5.
    if (digits - d.decpt > decimals) convertKeepingDecimals(x, d.decpt + decimals, d);
    if (negative) {
      *p++ = '-';
      flags |= FORMAT_MINUS;
    }
    for (int i = 0; i < d.count; ++i) {
      // Reached only if a digit follows the point, so 1234 with 4 digits has neither a point nor
      // FORMAT_POINT.
      if (i == d.decpt) {
        *p++ = '.';
        flags |= FORMAT_POINT;
      }
      *p++ = d.digit[i];
    }
  } else if (d.decpt == -decimals) {
    toDecimal(x, MAX_DIGITS, d);
    if (d.digit[0] >= '5') {
      if (negative) {
        *p++ = '-';
        flags |= FORMAT_MINUS;
      }
      if (decimals > 0) {
        *p++ = '0';
        *p++ = '.';
        flags |= FORMAT_POINT;
        for (int i = 1; i < decimals; ++i) *p++ = '0';
      }
      *p++ = '1';
    } else {
      p = writeZero(p, decimals, flags);
    }
  } else {
    // The first digit falls within the decimals: 0.0123 with 4 digits and 3 decimals has decpt -1,
    // asks for 2 digits and gives 0.012.
    convertKeepingDecimals(x, d.decpt + decimals, d);
    if (negative) {
      *p++ = '-';
      flags |= FORMAT_MINUS;
    }
    int first = 0;
    // 0.996 with two decimals carries to 1.00, so the digit before the point then comes from the
    // conversion.
    if (d.decpt == 1) {
      *p++ = d.digit[first++];
    } else {
      *p++ = '0';
    }
    *p++ = '.';
    flags |= FORMAT_POINT;
    for (int i = 0; i < -d.decpt; ++i) *p++ = '0';
    for (int i = first; i < d.count; ++i) *p++ = d.digit[i];
  }
  *p = 0;
  return flags;
}

void formatNumberText(char* buf, float value, int16_t digits, int16_t decimals) {
  char t[16];
  const int16_t flags = formatSignificant(t, value, digits, decimals);
  alignNumber(buf, t, flags, digits, FILL_POINT_BOLD);
}

int16_t formatNumberField(char* buf, float value, int16_t digits, int16_t decimals) {
  char t[16];
  const int16_t flags = formatSignificant(t, value, digits, decimals);
  alignNumber(buf, t, flags, digits, FILL_POINT_NORMAL);
  const char* point = std::strchr(t, '.');
  return point == nullptr ? 0 : static_cast<int16_t>(std::strlen(point + 1));
}

void formatSegmentDigits(char* buf, float value, int16_t digits, int16_t decimals, int16_t base) {
  char t[16];
  const int16_t flags = formatSignificant(t, value, digits, decimals);
  const int total = clampTo(digits, 1, MAX_DIGITS) + 2;
  const int length = static_cast<int>(std::strlen(t));
  char* p = buf;
  // Same layout as alignNumber, but the blanks are glyphs of the size group: the narrow one
  // replaces the point, the wide one the minus and unused digit places.
  if ((flags & FORMAT_POINT) == 0) *p++ = static_cast<char>(base + SEGMENT_NARROW_BLANK);
  if ((flags & FORMAT_MINUS) == 0) *p++ = static_cast<char>(base + SEGMENT_WIDE_BLANK);
  while ((p - buf) + length < total) *p++ = static_cast<char>(base + SEGMENT_WIDE_BLANK);
  for (const char* c = t; *c != 0; ++c) {
    if (*c == '.') {
      *p++ = static_cast<char>(base + SEGMENT_POINT);
    } else if (*c == '-') {
      *p++ = static_cast<char>(base + SEGMENT_MINUS);
    } else {
      *p++ = static_cast<char>(base + (*c - '0'));
    }
  }
  *p = 0;
}

void formatClampedInt(char* buf, int16_t value, int16_t digits) {
  // The limit is symmetric: -150 with 2 digits becomes -99. -32768 becomes -32767, whose six
  // characters and NUL just fill the 7 bytes.
  const int16_t limit = CLAMP_LIMITS[clampTo(digits, 1, 5) - 1];
  const int16_t v = clampTo(value, static_cast<int16_t>(-limit), limit);
  std::snprintf(buf, 7, "%d", v);
}

void padRight(char* destination, const char* source, int16_t n) {
  int i = 0;
  for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
  for (; i < n; ++i) destination[i] = ' ';
  // The destination needs n + 1 bytes; a negative n gives an empty string.
  destination[n < 0 ? 0 : n] = 0;
}

void stripBlanks(char* text) {
  char* out = text;
  for (const char* in = text; *in != 0; ++in) {
    // Where char is signed, codes from 128 up would compare as negative and be dropped without
    // this cast.
    const auto c = static_cast<uint8_t>(*in);
    if (c != ' ' && c >= 16) *out++ = *in;
  }
  *out = 0;
}

void controlsToSpaces(char* text) {
  for (char* p = text; *p != 0; ++p) {
    const auto c = static_cast<uint8_t>(*p);
    if (c >= 1 && c <= 15) *p = ' ';
  }
}

int32_t splitSeconds(int32_t seconds, int16_t& hours, int16_t& minutes, int16_t& secs) {
  // 90061 seconds give 1 day and 1:01:01.
  hours = static_cast<int16_t>(seconds / 3600 % 24);
  minutes = static_cast<int16_t>(seconds / 60 % 60);
  secs = static_cast<int16_t>(seconds % 60);
  return seconds / 86400;
}

void abbreviatePath(char* destination, const char* directory, const char* name, int16_t maximum) {
  int dirLength = static_cast<int>(std::strlen(directory));
  int nameLength = static_cast<int>(std::strlen(name));
  if (dirLength + nameLength <= maximum) {
    std::memcpy(destination, directory, dirLength);
    std::memcpy(destination + dirLength, name, nameLength + 1);
    return;
  }
  // Equal pieces from both ends of the directory surround the dots, and the name stays whole. With
  // maximum 20 and a name of 8, k is 4 and the result has 4 + 3 + 4 + 8 = 19 characters.
  int k = (maximum - nameLength - 3) / 2;
  if (k < 0) k = 0;
  if (k > dirLength) k = dirLength;
  char* out = destination;
  std::memcpy(out, directory, k);
  out += k;
  std::memcpy(out, "...", 3);
  out += 3;
  std::memcpy(out, directory + dirLength - k, k);
  out += k;
  std::memcpy(out, name, nameLength + 1);
}
