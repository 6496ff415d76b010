/*
 * Checks the path from raw input counts to stored samples and integral records, along with the
 * time arithmetic underneath. Tests set up channels, call computeInputCoefficients where inputs
 * are scaled, then run processSample on sampleRaw or processCurrentValues on currentRaw. Results
 * land in globals such as sampleValues and currentValues, which the fixture resets around each
 * test. For integrals, the fixture's sampleAt plays one clock tick, and rebuildIntegrals must
 * later reproduce from the stored samples what those ticks produced.
 */
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstring>

#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "expr/expr.h"
#include "platform/ems.h"
#include "state/state.h"

namespace {

// Packs a time into 32 bits: six for the year since 1980, four for the month, five each for day
// and hour, six each for minute and second. The largest unit sits highest, so later times give
// larger numbers. Arguments are not masked, and one out of range would spill into its neighbour.
uint32_t stamp(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(year - 1980) << 26 | static_cast<uint32_t>(month) << 22 |
         static_cast<uint32_t>(day) << 17 | static_cast<uint32_t>(hour) << 12 |
         static_cast<uint32_t>(minute) << 6 | static_cast<uint32_t>(second);
}

// Days since 1 January 1980, plus one, from the standard library's calendar.
int32_t referenceDay(int year, int month, int day) {
  using namespace std::chrono;
  sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                              std::chrono::day{unsigned(day)}};
  sys_days origin = year_month_day{std::chrono::year{1980}, January, std::chrono::day{1}};
  // The added one makes 1 January 1980 day 1, so its midnight is time 86400 at 1 s sampling, not
  // 0.
  return static_cast<int32_t>((d - origin).count()) + 1;
}

// The marks are compared by bits because they lie one float step from ±1e10: steps are 1024 wide
// there, and 1e10 - 1024 = 9999998976.
TEST(ValueMarks, AreTheStoredBitPatterns) {
  EXPECT_EQ(std::bit_cast<uint32_t>(VALUE_HIGH_MARK), 0x501502F8u);
  EXPECT_EQ(std::bit_cast<uint32_t>(VALUE_LOW_MARK), 0xD01502F8u);
  EXPECT_EQ(VALUE_HIGH_MARK, 9999998976.0f);
  EXPECT_EQ(VALUE_LOW_MARK, -9999998976.0f);
  EXPECT_NE(std::bit_cast<uint32_t>(1e10f), 0x501502F8u);
}

TEST(TimeScale, DayNumbersFollowTheCalendarForEveryMonth) {
  // Six bits of year reach from 1980 to 2043, so the loop covers the whole range of a stamp.
  for (int y = 1980; y <= 2043; ++y)
    for (int m = 1; m <= 12; ++m) {
      SCOPED_TRACE(testing::Message() << y << "-" << m);
      ASSERT_EQ(dayNumber(int16_t(y), int16_t(m), 1), referenceDay(y, m, 1));
      // Midnight of the first of the month and back, at every sampling unit.
      for (int16_t code = 0; code <= 2; ++code) {
        uint32_t s = stamp(y, m, 1, 0, 0, 0);
        ASSERT_EQ(stampFromSampleTime(sampleTimeFromStamp(s, code), code), s);
      }
    }
}

struct TimeCase {
  int year, month, day, hour, minute, second;
  int16_t code;
};

// A sample time is the day number times 86400 plus the second of the day, divided by the unit's
// seconds. The last second of 2043 gives 23376 * 86400 + 86399 = 2019772799, which still fits in
// an int32_t.
TEST(TimeScale, StampsOnTheGridConvertBothWays) {
  const TimeCase cases[] = {
      {1980, 1, 1, 0, 0, 0, 0},     {1980, 1, 31, 23, 59, 59, 0},  {1999, 12, 31, 23, 59, 59, 0},
      {2000, 2, 29, 12, 30, 15, 0}, {2043, 12, 31, 23, 59, 59, 0}, {1996, 2, 29, 23, 59, 50, 1},
      {2024, 7, 15, 10, 59, 30, 1}, {2043, 12, 31, 23, 59, 0, 2},  {1981, 3, 1, 0, 1, 0, 2},
  };
  const int32_t units[] = {1, 10, 60};
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second << " code " << c.code);
    uint32_t s = stamp(c.year, c.month, c.day, c.hour, c.minute, c.second);
    int32_t t = sampleTimeFromStamp(s, c.code);
    int64_t seconds = int64_t(referenceDay(c.year, c.month, c.day)) * 86400 + c.hour * 3600 +
                      c.minute * 60 + c.second;
    EXPECT_EQ(t, seconds / units[c.code]);
    EXPECT_EQ(stampFromSampleTime(t, c.code), s);
  }
  EXPECT_EQ(sampleTimeFromStamp(stamp(1980, 1, 1, 0, 0, 0), 0), 86400);
  // Off the grid the time falls to the unit's start.
  EXPECT_EQ(stampFromSampleTime(sampleTimeFromStamp(stamp(2001, 5, 6, 7, 8, 37), 1), 1),
            stamp(2001, 5, 6, 7, 8, 30));
  EXPECT_EQ(stampFromSampleTime(sampleTimeFromStamp(stamp(2001, 5, 6, 7, 8, 37), 2), 2),
            stamp(2001, 5, 6, 7, 8, 0));
}

TEST(TimeScale, TablesBySamplingCode) {
  EXPECT_EQ(fileFlushPeriod(0), 30);
  EXPECT_EQ(fileFlushPeriod(1), 3);
  EXPECT_EQ(fileFlushPeriod(2), 1);
  // Each column is one duration counted in units of 1, 10 and 60 s: column 6 is an hour, as 3600,
  // 360 or 60 units.
  const int32_t lengths[3][12] = {
      {60, 120, 300, 600, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400},
      {6, 12, 30, 60, 120, 180, 360, 720, 1080, 2160, 4320, 8640},
      {1, 2, 5, 10, 20, 30, 60, 120, 180, 360, 720, 1440},
  };
  for (int16_t s = 0; s < 3; ++s)
    for (int16_t t = 0; t < 12; ++t) EXPECT_EQ(integralLengthFor(s, t), lengths[s][t]);
}

// Owns the global state the processing works on. SetUp and TearDown have to stay repeatable as a
// pair, because one test calls them itself between its cases.
class ProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetConfiguration();
    resetProcessingState();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    storedCalls = 0;
    // The hook is a lambda without captures, so the counter it raises has to be static.
    programHooks.sampleStored = [] { ++storedCalls; };
  }
  void TearDown() override {
    programHooks.sampleStored = nullptr;
    SampleStore::close();
    emsConfigure(0);
    resetProcessingState();
    resetConfiguration();
  }
  // Maps 0 to 10 V onto vmin..vmax. A volt is 1000 counts, so with the defaults raw 1000 becomes
  // 100 units. The scaling takes effect once computeInputCoefficients has run, and fields not set
  // here keep their earlier values.
  static ChannelConfig& physical(int i, int16_t input, float vmin = 0, float vmax = 1000) {
    ChannelConfig& c = channels[i];
    c.kind = CHANNEL_PHYSICAL;
    c.inputNumber = input;
    c.inputSignal = SIGNAL_VOLTAGE;
    c.signalMin = 0;
    c.signalMax = 10;
    c.valueMin = vmin;
    c.valueMax = vmax;
    return c;
  }
  static void substitute(int i, float v) {
    channels[i].kind = CHANNEL_SUBSTITUTE;
    channels[i].substituteValue = v;
  }
  static void computed(int i, const char* text) {
    channels[i].kind = CHANNEL_COMPUTED;
    ASSERT_EQ(compileExpression(text, channelPrograms[i]), 0) << text;
  }
  // Leaves the channel's kind alone, so a physical channel has to be set up first. The formula's X
  // is the input signal in volts, not the scaled value.
  static void recalc(int i, const char* text) {
    channels[i].recalcGeneral = 1;
    ASSERT_EQ(compileExpression(text, recalcPrograms[i]), 0) << text;
  }
  // One sample at the given clock time (processSample + accumulateIntegrals).
  static void sampleAt(uint32_t s, int16_t raw0) {
    stationTimeStamp = s;
    sampleRaw[0] = raw0;
    if (firstSampleTime < 0) {
      firstSampleTime = sampleTimeFromStamp(s, measurementSettings.samplingCode);
      startIntegrals();
    }
    processSample();
    accumulateIntegrals();
  }
  static inline int storedCalls = 0;
};

struct CoefficientCase {
  int16_t signal;
  float signalMin, signalMax, valueMin, valueMax;
  float gain, offset;
};

// Both limits are included; a span outside them, or a negative one, leaves gain and offset at 0.
// For 4 to 20 mA at 500 counts per mA the span is 8000 counts, hence gain 100 / 8000 = 0.0125 and
// offset -2000 * 0.0125 = -25.
TEST_F(ProcessingTest, InputCoefficientsAcceptSpansOf100To20000Counts) {
  const CoefficientCase cases[] = {
      {SIGNAL_VOLTAGE, 0, 10, 0, 1000, 0.1f, 0},
      {SIGNAL_VOLTAGE, 0, 0.05f, 0, 1000, 0, 0},      // 50 counts
      {SIGNAL_VOLTAGE, 0, 25, 0, 1000, 0, 0},         // 25000 counts
      {SIGNAL_VOLTAGE, 0, 0.1f, 0, 10, 0.1f, 0},      // 100 counts
      {SIGNAL_VOLTAGE, -10, 10, -50, 50, 0.005f, 0},  // 20000 counts
      {SIGNAL_VOLTAGE, 10, 0, 0, 1000, 0, 0},         // negative span
      {SIGNAL_CURRENT, 4, 20, 0, 100, 0.0125f, -25},  // 2000..10000 counts
  };
  for (const CoefficientCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.signalMin << ".." << c.signalMax << " signal " << c.signal);
    ChannelConfig& ch = physical(3, 0, c.valueMin, c.valueMax);
    ch.inputSignal = c.signal;
    ch.signalMin = c.signalMin;
    ch.signalMax = c.signalMax;
    // Nonzero beforehand, to show that computing the coefficients also clears the input readings.
    inputVolts[2] = inputMilliamps[2] = 7;
    computeInputCoefficients();
    EXPECT_FLOAT_EQ(inputGain[3], c.gain);
    EXPECT_FLOAT_EQ(inputOffset[3], c.offset);
    EXPECT_EQ(inputVolts[2], 0);
    EXPECT_EQ(inputMilliamps[2], 0);
  }
  // The signal limits from the last case are still valid, so the zero gain comes from the
  // channel's kind alone.
  substitute(3, 5);
  computeInputCoefficients();
  EXPECT_EQ(inputGain[3], 0);
}

TEST_F(ProcessingTest, CurrentValuesThroughScalingCalibrationAndKinds) {
  physical(0, 2);
  // Shares input 2 with channel 0. Raw 5000 scales to 500, which measuredValues keeps, and
  // calibration then gives 500 * 2 + 1 = 1001.
  ChannelConfig& calibrated = physical(1, 2);
  calibrated.calAlpha = 2;
  calibrated.calBeta = 1;
  physical(2, 3);
  recalc(2, "X*2");
  channels[2].calAlpha = 5;  // not applied with a formula
  substitute(4, 42.5f);
  channels[5].kind = CHANNEL_UNUSED;
  // A stale value, which processing has to replace with 0 on an unused channel.
  currentValues[5] = 9;
  computeInputCoefficients();
  currentRaw[2] = 5000;
  currentRaw[3] = 3000;
  processCurrentValues();
  EXPECT_FLOAT_EQ(inputVolts[2], 5);
  EXPECT_FLOAT_EQ(inputMilliamps[2], 10);
  EXPECT_FLOAT_EQ(currentValues[0], 500);
  EXPECT_FLOAT_EQ(measuredValues[1], 500);
  EXPECT_FLOAT_EQ(currentValues[1], 1001);
  EXPECT_FLOAT_EQ(currentValues[2], 6);  // 3 V times 2
  EXPECT_EQ(measuredValues[2], 0);
  EXPECT_FLOAT_EQ(currentValues[4], 42.5f);
  EXPECT_EQ(currentValues[5], 0);
}

TEST_F(ProcessingTest, FormulaErrorsGiveMarks) {
  const struct {
    const char* text;
    uint32_t bits;
  } cases[] = {{"1/0", VALUE_HIGH_MARK_BITS},
               {"-1/0", VALUE_LOW_MARK_BITS},
               {"LN(X-X)", VALUE_HIGH_MARK_BITS},
               {"SQRT(-4)", VALUE_LOW_MARK_BITS},
               {"EXP(226)", VALUE_HIGH_MARK_BITS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    physical(0, 0);
    recalc(0, c.text);
    computed(1, c.text);
    processCurrentValues();
    // Bits are compared because EXPECT_FLOAT_EQ allows a few float steps and would take 1e10 for
    // the mark.
    EXPECT_EQ(std::bit_cast<uint32_t>(currentValues[0]), c.bits);
    EXPECT_EQ(std::bit_cast<uint32_t>(currentValues[1]), c.bits);
  }
}

// Computed channels run in index order, and formulas number channels from 1, so X3 is channel 2.
// In the second run channel 1 reads the 20 left by the first run and becomes 21.
TEST_F(ProcessingTest, ComputedChannelsSeeHigherComputedOnesFromThePreviousRun) {
  substitute(0, 10);
  computed(1, "X3+1");  // channel 2 is computed later in this run
  computed(2, "X1*2");
  computed(3, "X3+X1");  // channel 2, already of this run
  processSample();
  EXPECT_FLOAT_EQ(sampleValues[1], 1);  // channel 2 still 0
  EXPECT_FLOAT_EQ(sampleValues[2], 20);
  EXPECT_FLOAT_EQ(sampleValues[3], 30);
  processSample();
  EXPECT_FLOAT_EQ(sampleValues[1], 21);
}

// The expected value is 100 * (21 - reference) / (21 - O2), so 16 % against 11 % gives 100 * 10 /
// 5 = 200. At 21 % the divisor is zero and above that negative; both give the high mark.
TEST_F(ProcessingTest, OxygenRecalculation) {
  const struct {
    float o2, reference, expected;
    bool high;
  } cases[] = {{11, 11, 100, false}, {16, 11, 200, false}, {21, 11, 0, true}, {25, 11, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.o2);
    ChannelConfig& ch = physical(0, 0);
    ch.recalcO2 = 1;
    ch.o2Channel = 1;
    ch.o2Reference = c.reference;
    substitute(1, c.o2);
    computeInputCoefficients();
    sampleRaw[0] = 1000;  // 100 units
    processSample();
    if (c.high) {
      EXPECT_EQ(std::bit_cast<uint32_t>(sampleValues[0]), VALUE_HIGH_MARK_BITS);
    } else {
      EXPECT_FLOAT_EQ(sampleValues[0], c.expected);
    }
  }
}

// The factor is (273.15 + temperature) / 273.15 * 101325 / (101325 + pressure). Pressure is thus
// relative to the atmosphere: 101325 halves the value, and -101325 makes the divisor zero.
TEST_F(ProcessingTest, NormalConditionsRecalculation) {
  const struct {
    float pressure, temperature, expected;
    bool high;
  } cases[] = {
      {0, 0, 100, false}, {0, 273.15f, 200, false}, {101325, 0, 50, false}, {-101325, 20, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pressure);
    ChannelConfig& ch = physical(0, 0);
    ch.recalcNormal = 1;
    ch.pressureChannel = 1;
    ch.temperatureChannel = 2;
    substitute(1, c.pressure);
    substitute(2, c.temperature);
    computeInputCoefficients();
    sampleRaw[0] = 1000;
    processSample();
    if (c.high) {
      EXPECT_EQ(std::bit_cast<uint32_t>(sampleValues[0]), VALUE_HIGH_MARK_BITS);
    } else {
      EXPECT_FLOAT_EQ(sampleValues[0], c.expected);
    }
  }
}

// A mark in the channel's own value passes through unchanged and wins over a marked auxiliary.
// Plain arithmetic would hide the marks: an O2 value near -1e10 would turn 100 units into about
// 1e-7, which looks like a measurement.
TEST_F(ProcessingTest, RecalculationsKeepMarks) {
  const float H = VALUE_HIGH_MARK, L = VALUE_LOW_MARK;
  const struct {
    const char* what;
    const char* own;  // the channel's formula; null: 100 units from its input
    bool o2, normal;
    float o2Value, pressure, temperature;
    float expected;
  } cases[] = {
      {"plain O2", nullptr, true, false, 16, 0, 0, 200},
      {"plain normal", nullptr, false, true, 0, 0, 273.15f, 200},
      {"own high, O2", "1/0", true, false, 16, 0, 0, H},
      {"own low, O2", "-1/0", true, false, 16, 0, 0, L},
      {"own high, normal", "1/0", false, true, 0, 0, 273.15f, H},
      {"own low, both", "-1/0", true, true, 16, 0, 273.15f, L},
      // An undefined auxiliary leaves the result undefined: the high mark.
      {"O2 low", nullptr, true, false, L, 0, 0, H},
      {"O2 high", nullptr, true, false, H, 0, 0, H},
      {"pressure high", nullptr, false, true, 0, H, 0, H},
      {"pressure low", nullptr, false, true, 0, L, 273.15f, H},
      {"temperature low", nullptr, false, true, 0, 0, L, H},
      {"O2 low, then normal", nullptr, true, true, L, 0, 273.15f, H},
      {"own low, auxiliary high", "-1/0", true, true, H, 0, 273.15f, L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, recalcGeneral set by an earlier case would still be on in a later case that
    // has no formula.
    resetConfiguration();
    ChannelConfig& ch = physical(0, 0);
    if (c.own != nullptr) recalc(0, c.own);
    ch.recalcO2 = c.o2;
    ch.o2Channel = 1;
    ch.o2Reference = 11;
    ch.recalcNormal = c.normal;
    ch.pressureChannel = 2;
    ch.temperatureChannel = 3;
    substitute(1, c.o2Value);
    substitute(2, c.pressure);
    substitute(3, c.temperature);
    computeInputCoefficients();
    sampleRaw[0] = 1000;  // 100 units
    processSample();
    EXPECT_EQ(std::bit_cast<uint32_t>(sampleValues[0]), std::bit_cast<uint32_t>(c.expected))
        << sampleValues[0];
  }
}

// Recalculation goes through the channels in order and overwrites each value. Channel 0 therefore
// sees 8 % and gets 100 * 10 / 13, while channel 2 sees 16 % and gets 100 * 10 / 5.
TEST_F(ProcessingTest, AuxiliaryChannelsAreReadInPlace) {
  // Channel 1 is an O2 channel doubled by its own normal-conditions
  // recalculation; channel 0 reads it before that, channel 2 after it.
  ChannelConfig& low = physical(0, 0);
  low.recalcO2 = 1;
  low.o2Channel = 1;
  low.o2Reference = 11;
  ChannelConfig& o2 = physical(1, 1, 0, 100);
  o2.recalcNormal = 1;
  o2.pressureChannel = 3;
  o2.temperatureChannel = 4;
  ChannelConfig& high = physical(2, 0);
  high.recalcO2 = 1;
  high.o2Channel = 1;
  high.o2Reference = 11;
  substitute(3, 0);
  substitute(4, 273.15f);
  computeInputCoefficients();
  sampleRaw[0] = 1000;  // 100 units
  sampleRaw[1] = 800;   // 8 %, 16 % after doubling
  processSample();
  EXPECT_FLOAT_EQ(sampleValues[1], 16);
  EXPECT_FLOAT_EQ(sampleValues[0], 100 * 10.0f / 13.0f);
  EXPECT_FLOAT_EQ(sampleValues[2], 200);
}

// A sample is stored when its time is later than the newest one. A refused sample calls no hook,
// but its values still enter the open interval.
TEST_F(ProcessingTest, StoreSampleRefusesRepeatedAndEarlierTimes) {
  physical(0, 0);
  computeInputCoefficients();
  sampleAt(stamp(2024, 3, 1, 10, 0, 0), 100);
  sampleAt(stamp(2024, 3, 1, 10, 0, 1), 200);
  sampleAt(stamp(2024, 3, 1, 10, 0, 1), 300);  // repeated
  sampleAt(stamp(2024, 3, 1, 9, 59, 0), 400);  // earlier
  EXPECT_EQ(sampleCount, 2);
  EXPECT_EQ(storedCalls, 2);
  EXPECT_EQ(integralSampleCount, 4);  // integrated all the same
  const SampleRecord* r = sampleSlot(1);
  EXPECT_EQ(r->kind, RECORD_SAMPLE);
  EXPECT_EQ(r->stationStamp, stamp(2024, 3, 1, 10, 0, 1));
  EXPECT_EQ(r->sampleTime, sampleTimeFromStamp(r->stationStamp, 0));
  // The 20 comes from raw 200, so the repeated tick with raw 300 has not overwritten the record.
  EXPECT_FLOAT_EQ(r->values[0], 20);
  for (uint8_t b : r->reserved2) EXPECT_EQ(b, 0);
}

TEST_F(ProcessingTest, StoreSampleStopsSilentlyAtCapacity) {
  sampleCount = sampleCapacity;
  stationTimeStamp = stamp(2024, 3, 1, 10, 0, 0);
  processSample();
  EXPECT_EQ(sampleCount, sampleCapacity);
  EXPECT_EQ(storedCalls, 0);
}

struct IntegralCase {
  int16_t mode;
  int expectedHour, expectedMinute, expectedSecond;
  // Samples from the first one through the one that closes the interval, at one per second.
  int samplesInFirst;
};

// Mode 1 ends intervals on the clock, so a start at 10:59:30 closes at 11:00:00 after 31 samples,
// both ends counted. Mode 0 counts a full hour from the first sample and closes at 11:59:29 after
// 3600.
TEST_F(ProcessingTest, FirstIntervalByIntegralMode) {
  const IntegralCase cases[] = {{1, 11, 0, 0, 31}, {0, 11, 59, 29, 3600}};
  for (const IntegralCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // The second mode needs an empty store and no first sample time, or sampleAt would not start
    // the integrals again.
    TearDown();
    SetUp();
    measurementSettings.samplingCode = 0;
    measurementSettings.integrationTimeCode = 6;  // 1 hour
    measurementSettings.integral2Mode = c.mode;
    SampleStore::reset();
    substitute(0, 1);
    uint32_t first = stamp(2024, 3, 1, 10, 59, 30);
    int32_t t0 = sampleTimeFromStamp(first, 0);
    for (int k = 0; k < c.samplesInFirst; ++k) {
      substitute(0, float(k));
      sampleAt(stampFromSampleTime(t0 + k, 0), 0);
      ASSERT_EQ(integralCount, k + 1 == c.samplesInFirst ? 1 : 0) << k;
    }
    const IntegralRecord* r = integralSlot(0);
    EXPECT_EQ(r->kind, RECORD_INTEGRAL);
    EXPECT_EQ(r->stamp, stamp(2024, 3, 1, c.expectedHour, c.expectedMinute, c.expectedSecond));
    // The samples carry 0, 1, 2 and so on, so the mean is half the last value: 15 for 31 samples.
    EXPECT_FLOAT_EQ(r->values[0], (c.samplesInFirst - 1) / 2.0f);
    EXPECT_EQ(integralSampleCount, 0);
  }
}

TEST_F(ProcessingTest, GapsCloseTheOpenIntervalAndSkipEmptyOnes) {
  measurementSettings.samplingCode = 1;         // 10 s
  measurementSettings.integrationTimeCode = 0;  // 1 min = 6 units
  measurementSettings.integral2Mode = 1;
  SampleStore::reset();
  // 10:00:10 .. 10:00:30, then nothing until 10:03:20.
  const int seconds[] = {10, 20, 30, 200, 210};
  const float values[] = {1, 2, 6, 10, 20};
  for (int k = 0; k < 5; ++k) {
    substitute(0, values[k]);
    sampleAt(stamp(2024, 3, 1, 10, seconds[k] / 60, seconds[k] % 60), 0);
  }
  ASSERT_EQ(integralCount, 1);
  EXPECT_EQ(integralSlot(0)->stamp, stamp(2024, 3, 1, 10, 1, 0));
  EXPECT_FLOAT_EQ(integralSlot(0)->values[0], 3);
  EXPECT_EQ(integralEnd, sampleTimeFromStamp(stamp(2024, 3, 1, 10, 4, 0), 1));
  EXPECT_EQ(integralSampleCount, 2);
  EXPECT_FLOAT_EQ(integralMeans[0], 15);  // running mean of the open interval
  // A sample exactly at an interval's end closes it with itself.
  substitute(0, 30);
  sampleAt(stamp(2024, 3, 1, 10, 4, 0), 0);
  ASSERT_EQ(integralCount, 2);
  EXPECT_FLOAT_EQ(integralSlot(1)->values[0], 20);
  EXPECT_EQ(integralSlot(1)->stamp, stamp(2024, 3, 1, 10, 4, 0));
}

// The run starts ten minutes before midnight on 30 June, so it crosses both a day and a month.
// Intervals are 12 units long from the first sample, and the gap swallows the one from k = 48 to
// 59.
TEST_F(ProcessingTest, RebuildGivesTheRecordsOfTheLiveRun) {
  measurementSettings.samplingCode = 1;
  measurementSettings.integrationTimeCode = 1;  // 12 units
  measurementSettings.integral2Mode = 0;
  SampleStore::reset();
  int32_t t0 = sampleTimeFromStamp(stamp(2030, 6, 30, 23, 50, 0), 1);
  for (int k = 0; k < 100; ++k) {
    if (k >= 40 && k < 70) continue;  // a gap of whole intervals
    substitute(0, float(k % 7));
    substitute(1, float(k));
    sampleAt(stampFromSampleTime(t0 + k, 1), 0);
  }
  int16_t liveCount = integralCount;
  // Copies, not pointers, because the rebuild writes to the same slots.
  IntegralRecord live[32];
  ASSERT_LE(liveCount, 32);
  for (int16_t i = 0; i < liveCount; ++i) live[i] = *integralSlot(i);
  float liveMeans[CHANNEL_COUNT];
  std::memcpy(liveMeans, integralMeans, sizeof liveMeans);
  int32_t liveEnd = integralEnd;
  // The second pass shows that a rebuild starts afresh and does not add to records already there.
  // The means are cleared each time, so those of the open interval also have to come from the
  // stored samples.
  for (int pass = 0; pass < 2; ++pass) {
    std::memset(integralMeans, 0, sizeof integralMeans);
    rebuildIntegrals();
    ASSERT_EQ(integralCount, liveCount);
    for (int16_t i = 0; i < liveCount; ++i)
      EXPECT_EQ(std::memcmp(integralSlot(i), &live[i], sizeof live[i]), 0) << i;
    EXPECT_EQ(std::memcmp(integralMeans, liveMeans, sizeof liveMeans), 0);
    EXPECT_EQ(integralEnd, liveEnd);
  }
}

// With an empty store the rebuild has to return before it clears anything, so the count and the
// mean set here survive.
TEST_F(ProcessingTest, RebuildWithoutSamplesChangesNothing) {
  integralCount = 3;
  integralMeans[0] = 5;
  rebuildIntegrals();
  EXPECT_EQ(integralCount, 3);
  EXPECT_EQ(integralMeans[0], 5);
}

}  // namespace
