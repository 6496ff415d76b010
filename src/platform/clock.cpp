// Time services. The timer tick is delivered on the program thread whenever
// the program polls the keyboard, pauses or presents (see clock.h), so the
// timer routine never races the program.

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>

#include "platform/host.h"
#include "platform/host_internal.h"

namespace {

using Steady = std::chrono::steady_clock;

// Ticks per 10^7 ms: 18.2065 Hz.
constexpr uint64_t TICKS_PER_1E7_MS = 182065;
// The rate stays an integer ratio, and tick times are computed from the tick number, so rounding
// errors do not add up over a long run.
constexpr uint64_t TICK_SCALE_MS = 10000000;
// After a long stall (a suspended host) only this many missed ticks are fired.
constexpr uint64_t MAX_CATCH_UP_TICKS = 1000;

const Steady::time_point realStart = Steady::now();

struct ClockState {
  bool virtualTime = false;
  uint64_t virtualNowMs = 0;
  TimerRoutine routine = nullptr;
  uint64_t tickBaseMs = 0;   // clock time of tick 0 of the grid
  uint64_t ticksOnGrid = 0;  // ticks of the grid already fired
  uint32_t ticksSinceInstall = 0;
  // Set while the routine runs, so that a routine which polls, pauses or advances the clock does
  // not fire ticks inside itself.
  bool inRoutine = false;
};

ClockState clockState;

uint64_t tickTimeMs(uint64_t k) {
  return clockState.tickBaseMs + (k * TICK_SCALE_MS + TICKS_PER_1E7_MS - 1) / TICKS_PER_1E7_MS;
}

uint64_t ticksDueBy(uint64_t nowMs) {
  // Keeps the unsigned subtraction below from wrapping to a huge tick count.
  if (nowMs < clockState.tickBaseMs) return 0;
  return (nowMs - clockState.tickBaseMs) * TICKS_PER_1E7_MS / TICK_SCALE_MS;
}

// Reads the current clock, so a change of clock must be made before the call.
void anchorGrid() {
  clockState.tickBaseMs = clockNowMs();
  clockState.ticksOnGrid = 0;
}

void fireOneTick() {
  // The grid moves on even with no routine installed; otherwise the loop in clockAdvanceMs would
  // see the same tick time again and not end.
  ++clockState.ticksOnGrid;
  if (!clockState.routine) return;
  ++clockState.ticksSinceInstall;
  clockState.inRoutine = true;
  clockState.routine();
  clockState.inRoutine = false;
}

void fireDueTicks(uint64_t nowMs) {
  if (clockState.inRoutine) return;
  uint64_t due = ticksDueBy(nowMs);
  // With 100 ticks fired and 5000 due, the position jumps to 4000 and the last 1000 are fired. The
  // 3900 skipped ticks are missing from timerTicks as well.
  if (due > clockState.ticksOnGrid + MAX_CATCH_UP_TICKS)
    clockState.ticksOnGrid = due - MAX_CATCH_UP_TICKS;
  while (clockState.ticksOnGrid < due) fireOneTick();
}

// ---- DOS clock -----------------------------------------------------------
// Times are "naive" local milliseconds since 1970-01-01 00:00 local time.

constexpr int64_t MS_PER_DAY = 86400000;

// Counts years from March, so that the leap day falls at the end of a year, in eras of 400 years
// or 146097 days. For 1970-01-01 the year becomes 1969, era 4, year 369 of the era, day 306 of the
// year: 584388 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. January and February are months 10 and 11 of the March-based year,
// so the calendar year is one higher for them.
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Rounds down where C++ division rounds toward zero: -1 ms divided by a day gives -1, so a moment
// before 1970 belongs to the day before and its time of day stays positive.
int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool leapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must already be known to be 1..12.
int daysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

struct DosClockState {
  bool based = false;         // a fixed base instead of the host's local time
  bool implicitBase = false;  // base taken when the virtual clock was switched on
  int64_t baseNaiveMs = 0;
  uint64_t baseClockMs = 0;
  int64_t offsetMs = 0;
};

DosClockState dosClock;

// The host's local time as milliseconds since 1970 on a naive calendar. The
// offset from UTC is looked up once a minute (zone rules change it only on
// whole minutes): idle loops read the clock many times a second.
int64_t hostLocalNaiveMs() {
  // No real minute equals this start value, so the first call looks the offset up.
  static int64_t offsetMinute = INT64_MIN;
  static int64_t offsetMs = 0;
  const int64_t utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const int64_t minute = floorDiv(utcMs, 60000);
  if (minute != offsetMinute) {
    std::time_t t = static_cast<std::time_t>(minute * 60);
    std::tm local{};
    localtime_r(&t, &local);
    // Both sides are taken at the start of the minute, so their difference is the zone offset
    // alone: 7200000 for a zone two hours ahead of UTC.
    const int64_t localMs =
        daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * MS_PER_DAY +
        (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000LL;
    offsetMs = localMs - minute * 60000;
    offsetMinute = minute;
  }
  return utcMs + offsetMs;
}

int64_t dosNaiveNowMs() {
  int64_t host = dosClock.based ? dosClock.baseNaiveMs +
                                      static_cast<int64_t>(clockNowMs() - dosClock.baseClockMs)
                                : hostLocalNaiveMs();
  return host + dosClock.offsetMs;
}

}  // namespace

uint64_t clockRealMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - realStart).count());
}

uint64_t clockNowMs() {
  return clockState.virtualTime ? clockState.virtualNowMs : clockRealMs();
}

void clockUseVirtual(bool virtualTime) {
  if (virtualTime == clockState.virtualTime) return;
  // The DOS clock goes on from where it is, on the new clock.
  int64_t hostNaive = dosNaiveNowMs() - dosClock.offsetMs;
  if (virtualTime) {
    uint64_t real = clockRealMs();
    // The virtual clock starts no earlier than the real one, so time does not step back when it is
    // switched on.
    if (clockState.virtualNowMs < real) clockState.virtualNowMs = real;
    // The implicit mark lets the switch back to the real clock drop this base and follow the
    // host's local time again; a base from dosClockSetBase stays.
    if (!dosClock.based) dosClock.based = dosClock.implicitBase = true;
  } else if (dosClock.implicitBase) {
    dosClock.based = dosClock.implicitBase = false;
  }
  clockState.virtualTime = virtualTime;
  dosClock.baseNaiveMs = hostNaive;
  // Read after virtualTime has changed, so the base is paired with a reading of the new clock.
  dosClock.baseClockMs = clockNowMs();
  anchorGrid();
}

bool clockIsVirtual() {
  return clockState.virtualTime;
}

void clockAdvanceMs(uint64_t ms) {
  if (!clockState.virtualTime) return;
  uint64_t target = clockState.virtualNowMs + ms;
  for (;;) {
    // Time stops at each tick on the way, so the routine reads its own tick's time. From a fresh
    // grid at 0, advancing 120 ms fires at 55 and 110 and then ends at 120.
    uint64_t next = tickTimeMs(clockState.ticksOnGrid + 1);
    if (next > target || clockState.inRoutine) break;
    clockState.virtualNowMs = next;
    fireOneTick();
  }
  clockState.virtualNowMs = target;
}

void timerInstall(TimerRoutine routine) {
  clockState.routine = routine;
  clockState.ticksSinceInstall = 0;
  // Restarting the grid gives the new routine a full first period instead of a tick already partly
  // elapsed.
  anchorGrid();
}

// The tick count is left as it is, so timerTicks goes on returning the last value.
void timerRemove() {
  clockState.routine = nullptr;
}

uint32_t timerTicks() {
  return clockState.ticksSinceInstall;
}

void timerDeliverDue() {
  // Under the virtual clock ticks come from clockAdvanceMs, so a poll has nothing to deliver.
  if (!clockState.virtualTime) fireDueTicks(clockRealMs());
}

uint64_t timerNextTickMs() {
  return tickTimeMs(clockState.ticksOnGrid + 1);
}

void pauseMs(uint32_t ms) {
  if (clockState.virtualTime) {
    clockAdvanceMs(ms);
    platformPresent();
    scriptCheckGrace();
    return;
  }
  const uint64_t deadline = clockRealMs() + ms;
  // The deadline is tested after the work, so even a pause of 0 ms delivers due ticks and presents
  // once.
  for (;;) {
    timerDeliverDue();
    platformPresent();
    scriptCheckGrace();
    uint64_t now = clockRealMs();
    if (now >= deadline) return;
    // Sleeps to the earliest of the deadline, the next tick and the next presentation, so a long
    // pause delays neither of the other two.
    uint64_t until = deadline;
    if (timerNextTickMs() < until) until = timerNextTickMs();
    if (hostPresentDueMs() < until) until = hostPresentDueMs();
    hostWaitUntil(until);
  }
}

DosDate dosGetDate() {
  int64_t naive = dosNaiveNowMs();
  int64_t days = floorDiv(naive, MS_PER_DAY);
  int y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  // Adding 7 before the second remainder keeps days before 1970 in range: day 0 gives 4, day -1
  // gives 3.
  int64_t weekday = (days % 7 + 7 + 4) % 7;  // 1970-01-01 was a Thursday
  return DosDate{static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d),
                 static_cast<uint8_t>(weekday)};
}

DosTime dosGetTime() {
  int64_t naive = dosNaiveNowMs();
  int64_t ms = naive - floorDiv(naive, MS_PER_DAY) * MS_PER_DAY;
  return DosTime{static_cast<uint8_t>(ms / 3600000), static_cast<uint8_t>(ms / 60000 % 60),
                 static_cast<uint8_t>(ms / 1000 % 60), static_cast<uint8_t>(ms % 1000 / 10)};
}

uint8_t dosSetDate(uint16_t year, uint8_t month, uint8_t day) {
  // The month is checked before daysInMonth uses it as an index.
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(year, month))
    return 0xFF;
  int64_t now = dosNaiveNowMs();
  int64_t timeOfDay = now - floorDiv(now, MS_PER_DAY) * MS_PER_DAY;
  // The current reading already contains the old offset, so the difference is added to it; the
  // time of day carries over to the new date.
  dosClock.offsetMs += daysFromCivil(year, month, day) * MS_PER_DAY + timeOfDay - now;
  return 0;
}

uint8_t dosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return 0xFF;
  int64_t now = dosNaiveNowMs();
  // The date is kept: the new time is counted from midnight of the DOS clock's current day.
  int64_t midnight = floorDiv(now, MS_PER_DAY) * MS_PER_DAY;
  int64_t wanted = midnight + (hour * 3600 + minute * 60 + second) * 1000LL + hundredths * 10;
  dosClock.offsetMs += wanted - now;
  return 0;
}

void dosClockSetBase(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                     uint8_t second) {
  dosClock.based = true;
  // Marks the base as explicit, so that clockUseVirtual(false) keeps it.
  dosClock.implicitBase = false;
  dosClock.baseNaiveMs =
      daysFromCivil(year, month, day) * MS_PER_DAY + (hour * 3600 + minute * 60 + second) * 1000LL;
  dosClock.baseClockMs = clockNowMs();
  // An earlier dosSetDate or dosSetTime would otherwise shift the new base.
  dosClock.offsetMs = 0;
}
