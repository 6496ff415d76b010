// Virtual clock, timer ticks, pauses and the DOS clock.

#include <ctime>

#include "host_fixture.h"

namespace {

// The tick routine takes no arguments, so its count lives at file scope and must be cleared before
// each use.
int ticksSeen = 0;
void countTick() {
  ++ticksSeen;
}

class ClockTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ticksSeen = 0;
  }
};

TEST_F(ClockTest, VirtualClockFiresTicksAt18Point2PerSecond) {
  // One tick takes 1000 / 18.2065 = 54.93 ms, so 54 ms gives none and 55 ms gives one. An hour
  // gives 3600 * 18.2065 = 65543.4, hence 65543 whole ticks.
  struct Case {
    uint64_t advance_ms;
    int ticks;
  };
  // Tick k falls at k / 18.2065 s after installation.
  const Case cases[] = {{0, 0},       {54, 0},       {55, 1},         {1000, 18},
                        {10000, 182}, {60000, 1092}, {3600000, 65543}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advance_ms);
    // Installing again restarts timerTicks at zero and the tick phase with it, so the cases do not
    // add up.
    timerInstall(countTick);
    ticksSeen = 0;
    clockAdvanceMs(c.advance_ms);
    EXPECT_EQ(ticksSeen, c.ticks);
    EXPECT_EQ(timerTicks(), static_cast<uint32_t>(c.ticks));
  }
}

TEST_F(ClockTest, TicksAddUpOverManySmallSteps) {
  timerInstall(countTick);
  // Ten seconds hold 182.07 ticks. A period rounded to 55 ms would give only 181, so the fraction
  // has to be kept from step to step.
  for (int i = 0; i < 1000; ++i) clockAdvanceMs(10);
  EXPECT_EQ(ticksSeen, 182);
  timerRemove();
  clockAdvanceMs(1000);
  EXPECT_EQ(ticksSeen, 182);
}

uint64_t clockAtTick[4];
int tickIndex = 0;
void recordTickTime() {
  // The index check keeps a fifth tick from writing past the array.
  if (tickIndex < 4) clockAtTick[tickIndex++] = clockNowMs();
}

TEST_F(ClockTest, RoutineSeesTheTimeOfItsTick) {
  tickIndex = 0;
  timerInstall(recordTickTime);
  uint64_t start = clockNowMs();
  clockAdvanceMs(200);
  ASSERT_EQ(tickIndex, 3);
  // Ticks fall at 54.93, 109.85 and 164.78 ms and are seen at the next whole millisecond. Although
  // the clock is moved by 200 ms in one call, it stands at each tick's own time while the routine
  // runs.
  EXPECT_EQ(clockAtTick[0] - start, 55u);
  EXPECT_EQ(clockAtTick[1] - start, 110u);
  EXPECT_EQ(clockAtTick[2] - start, 165u);
  EXPECT_EQ(clockNowMs() - start, 200u);
}

TEST_F(ClockTest, PauseAdvancesVirtualTimeAndFiresTicks) {
  timerInstall(countTick);
  uint64_t start = clockNowMs();
  pauseMs(400);
  EXPECT_EQ(clockNowMs() - start, 400u);
  // 400 ms hold 7.28 ticks, so seven have fired.
  EXPECT_EQ(ticksSeen, 7);
  pauseMs(0);
  EXPECT_EQ(clockNowMs() - start, 400u);
}

TEST_F(ClockTest, DosClockFollowsTheBaseAndVirtualTime) {
  dosClockSetBase(2024, 2, 28, 23, 59, 58);
  // Two and a half seconds after 23:59:58 is half a second past midnight, which gives 50
  // hundredths on the next day.
  clockAdvanceMs(2500);
  DosDate d = dosGetDate();
  DosTime t = dosGetTime();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);     // leap day
  EXPECT_EQ(d.weekday, 4);  // a Thursday
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 50);
}

TEST_F(ClockTest, SettingDateAndTimeMovesOnlyTheOffset) {
  dosClockSetBase(2023, 6, 15, 10, 20, 30);
  std::time_t hostBefore = std::time(nullptr);
  // Setting returns 0 when accepted and 0xFF when refused.
  EXPECT_EQ(dosSetDate(1999, 12, 31), 0);
  DosTime t = dosGetTime();
  EXPECT_EQ(t.hour, 10);  // the time of day stays
  EXPECT_EQ(t.minute, 20);
  EXPECT_EQ(dosSetTime(23, 59, 59, 0), 0);
  DosDate d = dosGetDate();
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.day, 31);
  // One second from 23:59:59 carries through day, month and year, which shows that the date and
  // time set separately form one clock.
  clockAdvanceMs(1000);
  d = dosGetDate();
  t = dosGetTime();
  EXPECT_EQ(d.year, 2000);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.weekday, 6);  // a Saturday
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.second, 0);
  // The host's own clock has not moved back a quarter of a century.
  EXPECT_GE(std::time(nullptr), hostBefore);
}

TEST_F(ClockTest, InvalidDateOrTimeIsRefusedAndChangesNothing) {
  dosClockSetBase(2023, 6, 15, 10, 20, 30);
  struct DateCase {
    uint16_t year;
    uint8_t month, day;
  };
  // The first two dates lie just outside the years 1980 to 2099. The others have a month or day
  // that does not exist, such as 29 February in a common year.
  const DateCase dates[] = {{1979, 12, 31}, {2100, 1, 1},  {2023, 0, 1}, {2023, 13, 1},
                            {2023, 2, 29},  {2023, 4, 31}, {2023, 1, 0}};
  for (const DateCase& c : dates) EXPECT_EQ(dosSetDate(c.year, c.month, c.day), 0xFF);
  // One valid date is set between the refusals, so the checks below show both that it was taken
  // and that the bad times after it left 10:20:30 alone.
  EXPECT_EQ(dosSetDate(2024, 2, 29), 0);
  EXPECT_EQ(dosSetTime(24, 0, 0, 0), 0xFF);
  EXPECT_EQ(dosSetTime(0, 60, 0, 0), 0xFF);
  EXPECT_EQ(dosSetTime(0, 0, 60, 0), 0xFF);
  EXPECT_EQ(dosSetTime(0, 0, 0, 100), 0xFF);
  DosDate d = dosGetDate();
  DosTime t = dosGetTime();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 20);
  EXPECT_EQ(t.second, 30);
}

}  // namespace

namespace {

TEST_F(ClockTest, DosClockGoesOnAcrossAClockSwitch) {
  dosClockSetBase(2022, 3, 4, 5, 6, 7);
  clockAdvanceMs(5000);
  // The base plus 5 s is 5:06:12. The switch must carry that time over to the other clock, and the
  // bounds allow one second more because real time may pass in between.
  clockUseVirtual(false);
  DosTime onReal = dosGetTime();
  clockUseVirtual(true);
  DosTime backOnVirtual = dosGetTime();
  for (const DosTime& t : {onReal, backOnVirtual}) {
    EXPECT_EQ(t.hour, 5);
    EXPECT_EQ(t.minute, 6);
    EXPECT_GE(t.second, 12);
    EXPECT_LE(t.second, 13);
  }
  EXPECT_EQ(dosGetDate().day, 4);
}

}  // namespace
