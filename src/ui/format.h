#pragma once
// Number formatting for fields and displays, small text utilities and the
// packed 32-bit time stamp.

#include <cstdint>

constexpr int16_t FORMAT_POINT = 0x01;  // the text contains a decimal point
constexpr int16_t FORMAT_MINUS = 0x02;  // the text starts with a minus sign

// The value with at most digits (1..7) significant digits and decimals
// (0..digits-1) decimals; out needs 10 bytes. Returns FORMAT_* flags.
int16_t formatSignificant(char* out, float value, int16_t digits, int16_t decimals);
// Right-aligned to digits + 2 characters for fontBold (filler codes 5 and 6
// stand for a missing point and minus); buf needs digits + 3 bytes.
void formatNumberText(char* buf, float value, int16_t digits, int16_t decimals);
// The same for fontNormal (codes 4 and 6); returns the characters after the point.
int16_t formatNumberField(char* buf, float value, int16_t digits, int16_t decimals);
// fontDigits codes of the size group at base, digits + 2 codes plus the number.
void formatSegmentDigits(char* buf, float value, int16_t digits, int16_t decimals, int16_t base);
// The value limited to 9, 99, 999, 9999 or 32767 by digits (1..5); buf needs 7 bytes.
void formatClampedInt(char* buf, int16_t value, int16_t digits);

// At most n characters of source, blank-filled to n, NUL at n.
void padRight(char* destination, const char* source, int16_t n);
// Removes blanks and filler glyphs (codes below 16) in place.
void stripBlanks(char* text);
// Replaces codes 1..15 by blanks in place.
void controlsToSpaces(char* text);

// Splits a count of seconds; returns the whole days.
int32_t splitSeconds(int32_t seconds, int16_t& hours, int16_t& minutes, int16_t& secs);
// Directory and name, shortened in the middle of the directory by "..." to at
// most maximum characters.
void abbreviatePath(char* destination, const char* directory, const char* name, int16_t maximum);
