/*
 * Packs dates and times into 32-bit stamps and unpacks them again, and pins the layout: years
 * since 1980 in the top six bits, then month, day, hour, minute and second.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "state/time_stamp.h"

namespace {

TEST(TimeStampTest, TimeStampsRoundTrip) {
  for (uint16_t year : {1980, 1999, 2000, 2024, 2043}) {
    const uint32_t stamp = packTimeStamp(year, 5, 17, 13, 45, 30);
    uint16_t y;
    uint8_t mo, d, h, mi, s;
    unpackTimeStamp(stamp, y, mo, d, h, mi, s);
    EXPECT_EQ(y, year);
    EXPECT_EQ(mo, 5);
    EXPECT_EQ(d, 17);
    EXPECT_EQ(h, 13);
    EXPECT_EQ(mi, 45);
    EXPECT_EQ(s, 30);
  }
  EXPECT_EQ(packTimeStamp(1980, 1, 1, 0, 0, 0), (1u << 22) | (1u << 17));
  EXPECT_EQ(packTimeStamp(2043, 12, 31, 23, 59, 59),
            (63u << 26) | (12u << 22) | (31u << 17) | (23u << 12) | (59u << 6) | 59u);
  // Every part is masked to its field: nothing spills into a neighbour.
  EXPECT_EQ(packTimeStamp(1980, 0, 0, 0, 0, 64), 0u);
  // 2044 is 64 years after 1980, one more than six bits hold, so the year field wraps to 0.
  EXPECT_EQ(packTimeStamp(2044, 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(packTimeStamp(1980, 0, 0, 32, 0, 0), 0u);
}

}  // namespace
