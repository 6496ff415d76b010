/*
 * Packs a date and time into 32 bits and back, with the year on top, so that for years 1980 to
 * 2043 a later time is a larger number.
 */
#include "state/time_stamp.h"

uint32_t packTimeStamp(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                       uint8_t second) {
  // 2024 is stored as 44. The masks keep each field within its own bits, so 2044 would wrap to
  // 1980.
  return (static_cast<uint32_t>((year - 1980) & 0x3F) << 26) |
         (static_cast<uint32_t>(month & 0x0F) << 22) | (static_cast<uint32_t>(day & 0x1F) << 17) |
         (static_cast<uint32_t>(hour & 0x1F) << 12) | (static_cast<uint32_t>(minute & 0x3F) << 6) |
         static_cast<uint32_t>(second & 0x3F);
}

void unpackTimeStamp(uint32_t stamp, uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& hour,
                     uint8_t& minute, uint8_t& second) {
  year = static_cast<uint16_t>((stamp >> 26) + 1980);
  month = static_cast<uint8_t>((stamp >> 22) & 0x0F);
  day = static_cast<uint8_t>((stamp >> 17) & 0x1F);
  hour = static_cast<uint8_t>((stamp >> 12) & 0x1F);
  minute = static_cast<uint8_t>((stamp >> 6) & 0x3F);
  second = static_cast<uint8_t>(stamp & 0x3F);
}
