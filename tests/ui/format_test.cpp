/*
 * Checks the number and text formatting routines through tables of inputs and exact output
 * strings. Numbers go from a float to plain digits, to fixed-width field texts with control bytes
 * as fillers, or to segment digit codes. stripBlanks takes the fillers out again, which lets a
 * field text be parsed back into its value. The output buffers are filled with X in places, so
 * that a missing terminator or a write past the end shows.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/fixed_text.h"
#include "gfx/text.h"
#include "ui/format.h"

namespace {

struct SignificantCase {
  float value;
  int16_t digits, decimals;
  const char* text;
  // The expected return value: FORMAT_POINT if the text has a decimal point, FORMAT_MINUS if it
  // has a minus sign.
  int16_t flags;
};

TEST(FormatTest, SignificantDigits) {
  // Given by its bits, so the test gets exactly this float.
  const float HIGH_MARK = std::bit_cast<float>(0x501502F8u);
  // The digits before the point come first and decimals get what is left: 123.456 with 4 digits
  // keeps one decimal and gives "123.5". A value too large becomes all nines, also when rounding
  // alone takes it there, as with 99999.6 in 5 digits. More than 7 digits count as 7, and 0 counts
  // as 1. A value that rounds to zero loses its minus sign; infinity and NaN give nines.
  const SignificantCase cases[] = {
      {12.5f, 7, 2, "12.50", FORMAT_POINT},
      {123.456f, 4, 3, "123.5", FORMAT_POINT},
      {0.004f, 7, 2, "0.00", FORMAT_POINT},
      {0.006f, 7, 2, "0.01", FORMAT_POINT},
      {1234.0f, 3, 0, "999", 0},
      {-1234.0f, 3, 0, "-999", FORMAT_MINUS},
      {1234.5678f, 7, 4, "1234.568", FORMAT_POINT},
      {5.0f, 6, 2, "5.00", FORMAT_POINT},
      {-5.5f, 7, 2, "-5.50", FORMAT_POINT | FORMAT_MINUS},
      {1234.6f, 4, 2, "1235", 0},  // no text ends with a point
      {9.996f, 7, 2, "10.00", FORMAT_POINT},
      {0.996f, 7, 2, "1.00", FORMAT_POINT},
      {0.096f, 7, 2, "0.10", FORMAT_POINT},
      {0.056f, 7, 2, "0.06", FORMAT_POINT},
      {0.01234f, 7, 4, "0.0123", FORMAT_POINT},
      {-0.056f, 7, 2, "-0.06", FORMAT_POINT | FORMAT_MINUS},
      {0.0006f, 7, 3, "0.001", FORMAT_POINT},
      {-0.0006f, 7, 3, "-0.001", FORMAT_POINT | FORMAT_MINUS},
      {0.0004f, 7, 3, "0.000", FORMAT_POINT},
      {-0.004f, 7, 2, "0.00", FORMAT_POINT},
      {0.6f, 7, 0, "1", 0},
      {-0.7f, 7, 0, "-1", FORMAT_MINUS},
      {0.3f, 7, 0, "0", 0},
      {0.0f, 7, 0, "0", 0},
      {-0.0f, 5, 1, "0.0", FORMAT_POINT},
      {99999.6f, 5, 0, "99999", 0},  // rounds past the digits
      {123456789.0f, 9, 0, "9999999", 0},
      {1.5f, 2, 5, "1.5", FORMAT_POINT},
      {2.7f, 0, 0, "3", 0},
      {HIGH_MARK, 7, 2, "9999999", 0},
      {-HIGH_MARK, 7, 2, "-9999999", FORMAT_MINUS},
      {std::numeric_limits<float>::infinity(), 4, 1, "9999", 0},
      {std::numeric_limits<float>::quiet_NaN(), 4, 1, "9999", 0},
  };
  for (const SignificantCase& c : cases) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    const int16_t flags = formatSignificant(out, c.value, c.digits, c.decimals);
    EXPECT_STREQ(out, c.text) << c.value << " (" << c.digits << ", " << c.decimals << ")";
    EXPECT_EQ(flags, c.flags) << c.value << " (" << c.digits << ", " << c.decimals << ")";
    // The longest text has a sign, seven digits and a point, which is 9 characters.
    EXPECT_LT(std::strlen(out), 10u);
  }
}

struct AlignCase {
  float value;
  int16_t digits, decimals;
  std::string bold, normal;
  int16_t decimalsShown;
};

TEST(FormatTest, AlignedFieldTexts) {
  // A field text has digits + 2 characters. Byte 6 takes the place of a missing minus sign; byte 5
  // in bold, or 4 in normal type, that of a missing point. So 42 in 3 digits is filler, filler,
  // space, "42". Some literals are split because a hex escape would swallow the digits that follow
  // it.
  const AlignCase cases[] = {
      {5.0f, 6, 2, "\x06   5.00", "\x06   5.00", 2},
      {-12.5f, 4, 1, " -12.5", " -12.5", 1},
      {42.0f, 3, 0, "\x05\x06 42", "\x04\x06 42", 0},
      {-1234.0f, 3, 0, "\x05-999", "\x04-999", 0},
      {123.456f, 4, 3,
       "\x06"
       "123.5",
       "\x06"
       "123.5",
       1},
      {1234567.0f, 7, 2,
       "\x05\x06"
       "1234567",
       "\x04\x06"
       "1234567",
       0},
  };
  for (const AlignCase& c : cases) {
    char bold[16], normal[16];
    formatNumberText(bold, c.value, c.digits, c.decimals);
    EXPECT_EQ(std::string(bold), c.bold) << c.value;
    EXPECT_EQ(formatNumberField(normal, c.value, c.digits, c.decimals), c.decimalsShown) << c.value;
    EXPECT_EQ(std::string(normal), c.normal) << c.value;
    EXPECT_EQ(std::strlen(bold), size_t(c.digits + 2)) << c.value;
  }
}

TEST(FormatTest, AlignedFieldsOfOneSizeAreEquallyWide) {
  // The values cover both signs, clamping and rounding to zero; the fillers have to make up for a
  // missing sign or point in pixels, not just in characters.
  const float values[] = {0.0f, 5.0f, -5.0f, 123.45f, -9999.9f, 0.004f, 1e9f};
  for (int16_t digits = 3; digits <= 7; ++digits) {
    char buf[16];
    formatNumberText(buf, 1.0f, digits, 1);
    const int16_t boldWidth = textWidth(buf, fontBold);
    formatNumberField(buf, 1.0f, digits, 1);
    const int16_t normalWidth = textWidth(buf, fontNormal);
    for (float v : values) {
      formatNumberText(buf, v, digits, 1);
      EXPECT_EQ(textWidth(buf, fontBold), boldWidth) << v << " digits " << digits;
      formatNumberField(buf, v, digits, 1);
      EXPECT_EQ(textWidth(buf, fontNormal), normalWidth) << v << " digits " << digits;
    }
  }
}

TEST(FormatTest, SegmentDigitCodes) {
  struct Case {
    float value;
    int16_t digits, decimals, base;
    std::string codes;
  } cases[] = {
      {5.0f, 6, 2, 0x20, "\x2F\x2F\x2F\x2F\x25\x2A\x20\x20"},
      {-3.0f, 3, 0, 0x40, "\x4E\x4F\x4F\x4C\x43"},
      {-1.5f, 2, 1, 0x60, "\x6C\x61\x6A\x65"},
      // A dim tile: seven digits of blanks around a lone zero.
      {0.0f, 7, 0, 0x20, "\x2E\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x20"},
  };
  for (const Case& c : cases) {
    char buf[16];
    formatSegmentDigits(buf, c.value, c.digits, c.decimals, c.base);
    EXPECT_EQ(std::string(buf), c.codes) << c.value;
    EXPECT_EQ(std::strlen(buf), size_t(c.digits + 2)) << c.value;
  }
}

TEST(FormatTest, ClampedIntegers) {
  struct Case {
    int16_t value, digits;
    const char* text;
  } cases[] = {
      {150, 2, "99"}, {-150, 2, "-99"}, {32767, 9, "32767"}, {-32768, 5, "-32767"},
      {12, 1, "9"},   {5, 0, "5"},      {1234, 4, "1234"},   {-10000, 4, "-9999"},
      {0, 3, "0"},    {999, 3, "999"},
  };
  for (const Case& c : cases) {
    char buf[8];
    formatClampedInt(buf, c.value, c.digits);
    EXPECT_STREQ(buf, c.text) << c.value << " digits " << c.digits;
  }
}

TEST(FormatTest, FixedFieldsAndPadding) {
  char out[16];
  std::memset(out, 'X', sizeof out);
  // The size includes the NUL, so 4 leaves three characters; false reports that the text was cut.
  EXPECT_FALSE(copyFixedText(out, 4, "ABCDEFG"));
  EXPECT_STREQ(out, "ABC");
  std::memset(out, 'X', sizeof out);
  EXPECT_TRUE(copyFixedText(out, 6, "AB\0CD"));  // up to the NUL, nothing written past it
  EXPECT_EQ(std::memcmp(out, "AB\0XXX", 6), 0);
  EXPECT_TRUE(copyFixedText(out, nullptr));
  EXPECT_STREQ(out, "");
  const FixedText<4> field("ABCDEFG", 7);  // a file field without its NUL
  EXPECT_STREQ(field.c_str(), "ABC");
  const FixedText<8> shortField("ABCDEFG", 2);
  EXPECT_STREQ(shortField.c_str(), "AB");

  padRight(out, "AB", 5);
  EXPECT_STREQ(out, "AB   ");
  padRight(out, "ABCDEF", 3);
  EXPECT_STREQ(out, "ABC");
  padRight(out, "", 2);
  EXPECT_STREQ(out, "  ");
}

TEST(FormatTest, BlanksAndFillers) {
  struct Case {
    const char* in;
    const char* stripped;
    const char* spaced;
  } cases[] = {
      {"\x06  -12.5", "-12.5", "   -12.5"},
      {"\x05\x06 42 ", "42", "   42 "},
      {"a b\x0F\x10", "ab\x10", "a b \x10"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char a[32], b[32];
    std::strcpy(a, c.in);
    std::strcpy(b, c.in);
    stripBlanks(a);
    controlsToSpaces(b);
    EXPECT_STREQ(a, c.stripped) << c.in;
    EXPECT_STREQ(b, c.spaced) << c.in;
  }
}

TEST(FormatTest, StrippedFieldTextParsesBack) {
  const float values[] = {5.0f, -12.25f, 0.5f, 1234.5f};
  for (float v : values) {
    char buf[16];
    formatNumberText(buf, v, 7, 2);
    // strtof doesn't skip the filler bytes as white space and would stop at them, so they have to
    // go first.
    stripBlanks(buf);
    EXPECT_FLOAT_EQ(std::strtof(buf, nullptr), v) << buf;
  }
}

TEST(FormatTest, SplitSeconds) {
  struct Case {
    int32_t seconds, days;
    int16_t hours, minutes, secs;
  } cases[] = {
      {3661, 0, 1, 1, 1},
      {86400 + 3661, 1, 1, 1, 1},
      {0, 0, 0, 0, 0},
      {86399, 0, 23, 59, 59},
  };
  for (const Case& c : cases) {
    int16_t h, m, s;
    EXPECT_EQ(splitSeconds(c.seconds, h, m, s), c.days) << c.seconds;
    EXPECT_EQ(h, c.hours) << c.seconds;
    EXPECT_EQ(m, c.minutes) << c.seconds;
    EXPECT_EQ(s, c.secs) << c.seconds;
  }
}

}  // namespace
