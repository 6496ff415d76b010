/*
 * Converts between calendar dates and counts of days or milliseconds from 1 January 1980, checks
 * dates and packs them into 32 bits. Both directions go through days since 1970, using years that
 * begin in March and eras of 400 years, and EPOCH_1980 shifts the result. The functions keep no
 * state; only calendarValid checks its input, so the others expect a real date.
 */
#include "sim/calendar.h"

namespace {

constexpr int64_t MS_PER_DAY = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula free of leap cases.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 3652 days: ten years of 365 plus the leap days of 1972 and 1976.
const int64_t EPOCH_1980 = daysFromCivil(1980, 1, 1);

// Rounds down instead of towards zero: -1 ms gives day -1, and the time within the day stays
// positive at 23:59:59.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int64_t calendarDays(int year, int month, int day) {
  return daysFromCivil(year, month, day) - EPOCH_1980;
}

CalendarTime calendarFromMs(int64_t ms) {
  const int64_t days = floorDiv(ms, MS_PER_DAY);
  const int64_t inDay = (ms - days * MS_PER_DAY) / 1000;
  CalendarTime t;
  civilFromDays(days + EPOCH_1980, t.year, t.month, t.day);
  t.hour = static_cast<int>(inDay / 3600);
  t.minute = static_cast<int>(inDay / 60 % 60);
  t.second = static_cast<int>(inDay % 60);
  return t;
}

int64_t calendarToMs(const CalendarTime& t) {
  return calendarDays(t.year, t.month, t.day) * MS_PER_DAY +
         (int64_t(t.hour) * 3600 + t.minute * 60 + t.second) * 1000;
}

bool calendarValid(const CalendarTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59) {
    return false;
  }
  static const int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.day > DAYS[t.month - 1]) return false;
  if (t.month == 2 && t.day == 29) {
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (!leap) return false;
  }
  return true;
}

// Six bits hold the years 1980 to 2043; later ones wrap around.
uint32_t calendarPack(const CalendarTime& t) {
  return (uint32_t(t.second) & 0x3F) | ((uint32_t(t.minute) & 0x3F) << 6) |
         ((uint32_t(t.hour) & 0x1F) << 12) | ((uint32_t(t.day) & 0x1F) << 17) |
         ((uint32_t(t.month) & 0x0F) << 22) | ((uint32_t(t.year - 1980) & 0x3F) << 26);
}
