#pragma once
// Calendar arithmetic of the simulated station's clock: milliseconds since
// 1 January 1980, 00:00:00, in local time without time zones.

#include <cstdint>

struct CalendarTime {
  int year, month, day, hour, minute, second;
};

/// Days from 1 January 1980 to the date (negative before it).
int64_t calendarDays(int year, int month, int day);
/// The date and time of a count of milliseconds since 1980.
CalendarTime calendarFromMs(int64_t ms);
int64_t calendarToMs(const CalendarTime& t);
/// A real date: month 1..12, day within the month, hour < 24, minute and
/// second < 60.
bool calendarValid(const CalendarTime& t);
/// The station's packed time stamp: bits 0..5 second, 6..11 minute,
/// 12..16 hour, 17..21 day, 22..25 month, 26..31 year - 1980.
uint32_t calendarPack(const CalendarTime& t);
