#pragma once
// Time services: a monotonic millisecond clock (real or virtual), the timer
// tick, the millisecond pause and the DOS date and time.

#include <cstdint>

/// Milliseconds since start, from the host clock or the virtual clock.
uint64_t clockNowMs();

/// Switches to the virtual clock (tests, --virtual-time): time moves only
/// through pauses, idle waits and clockAdvanceMs.
void clockUseVirtual(bool virtualTime);
bool clockIsVirtual();
/// Advances the virtual clock, firing the timer ticks that fall due.
void clockAdvanceMs(uint64_t ms);

/// The timer interrupt: the routine runs about 18.2 times a second. It is
/// called on the program thread, never from another one: under the real clock
/// the ticks that fell due are fired whenever the program polls the keyboard
/// (keyboardCheck), pauses (pauseMs) or presents (platformPresent); under the
/// virtual clock from clockAdvanceMs at each tick's virtual time. A program
/// busy elsewhere gets the missed ticks at its next poll, so the routine must
/// stay short and only set flags or counters, as at interrupt time.
using TimerRoutine = void (*)();
void timerInstall(TimerRoutine routine);
void timerRemove();
/// Ticks since timerInstall (18.2065 per second).
uint32_t timerTicks();

/// A pause that keeps the window alive (events pumped, screen presented);
/// under the virtual clock it advances time at once.
void pauseMs(uint32_t ms);

struct DosDate {
  uint16_t year;   // 1980..2099
  uint8_t month;   // 1..12
  uint8_t day;     // 1..31
  uint8_t weekday; // 0 = Sunday
};
struct DosTime {
  uint8_t hour, minute, second, hundredths;
};

/// DOS date and time: host local time plus an offset. Setting them changes
/// only the offset; the host clock is never touched. Return 0, or 0xFF for a
/// value DOS would refuse.
DosDate dosGetDate();
DosTime dosGetTime();
uint8_t dosSetDate(uint16_t year, uint8_t month, uint8_t day);
uint8_t dosSetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);
/// Fixes the time base for tests: the DOS clock reads this local time when the
/// (virtual or real) clock is at clockNowMs() now.
void dosClockSetBase(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                     uint8_t second);
