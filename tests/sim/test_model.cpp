// The station model, its wire and its control file, driven with explicit time.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/calendar.h"
#include "sim/control.h"
#include "sim/model.h"
#include "sim/signal.h"
#include "sim/wire.h"

namespace {

// Noon is a whole multiple of 1, 10 and 60 seconds, so a station clock started here has its
// interval boundaries at T0 plus whole intervals.
const int64_t T0 = calendarToMs({2024, 3, 1, 12, 0, 0});

// Unpacks a sample stamp: from the lowest bit, 6 bits of seconds, 6 of minutes, 5 of hours, 5 of
// days, 4 of months and 6 of years since 1980. The shifts bind tighter than the masks, so no inner
// brackets are needed.
int64_t stampMs(uint32_t stamp) {
  return calendarToMs({int(stamp >> 26) + 1980, int(stamp >> 22 & 15), int(stamp >> 17 & 31),
                       int(stamp >> 12 & 31), int(stamp >> 6 & 63), int(stamp & 63)});
}

// Time never passes by itself here: each request and each advance carries its own moment. The
// reply buffer is shared, so it holds the answer to the latest request only and must be checked
// before the next one.
struct ModelTest : ::testing::Test {
  StationModel m;
  std::vector<uint8_t> reply;
  void SetUp() override { m.reset(T0, T0); }

  // Returns false for a refused request. An accepted one may still leave the reply empty, so tests
  // check the two separately.
  bool ask(uint8_t code, std::vector<uint8_t> payload, int64_t now) {
    return m.handle(code, payload.data(), static_cast<int>(payload.size()), now, reply);
  }
  // Gives all 16 inputs the same code and range. The payload is 16 code bytes, then for each input
  // the low and high limit as 16-bit values, low byte first: 10000 is 0x2710 and goes out as 0x10,
  // 0x27. The last byte, for input 15, lands at 19 + 60 = 79. A failed assertion leaves only this
  // helper, not the calling test.
  void configureAll(uint8_t code, int16_t low, int16_t high) {
    std::vector<uint8_t> p(80);
    for (int i = 0; i < 16; ++i) {
      p[i] = code;
      p[16 + 4 * i] = static_cast<uint8_t>(low & 0xFF);
      p[17 + 4 * i] = static_cast<uint8_t>((low >> 8) & 0xFF);
      p[18 + 4 * i] = static_cast<uint8_t>(high & 0xFF);
      p[19 + 4 * i] = static_cast<uint8_t>((high >> 8) & 0xFF);
    }
    ASSERT_TRUE(ask(SIM_SET_INPUTS, p, T0));
  }
  void constantAll(double value) {
    InputSignal s;
    s.kind = SIGNAL_CONSTANT;
    s.a = value;
    for (int i = 0; i < SIM_INPUTS; ++i) m.setSignal(i, s, T0);
  }
  // The cast brings back the sign that the int arithmetic loses: bytes 0xFF, 0xFF give 65535 and
  // then -1.
  int16_t at16(size_t offset) const {
    return static_cast<int16_t>(reply[offset] | (reply[offset + 1] << 8));
  }
  // The bytes are widened before shifting because the year 2024 is stored as 44, which sets the
  // top bit; shifted as a plain int, it would not fit.
  uint32_t stampOfReply() const {
    return uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
           uint32_t(reply[3]) << 24;
  }
};

// The dates sit on the edges: 1980 is year 0 of the stamp, 2043 is 63 and the last that six bits
// can hold, and 29 February 2000 is the leap day of a century year.
TEST(Calendar, RoundTripsAndPacks) {
  for (CalendarTime t :
       {CalendarTime{1980, 1, 1, 0, 0, 0}, CalendarTime{2000, 2, 29, 23, 59, 59},
        CalendarTime{2024, 12, 31, 13, 45, 30}, CalendarTime{2043, 7, 4, 1, 2, 3}}) {
    CalendarTime back = calendarFromMs(calendarToMs(t));
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.hour, t.hour);
    EXPECT_EQ(back.minute, t.minute);
    EXPECT_EQ(back.second, t.second);
  }
  // 1 January 1980 counts as day 0, and February of that year has 29 days.
  EXPECT_EQ(calendarDays(1980, 3, 1), 31 + 29);
  EXPECT_EQ(calendarPack({2000, 5, 17, 13, 45, 30}),
            30u | 45u << 6 | 13u << 12 | 17u << 17 | 5u << 22 | 20u << 26);
  EXPECT_TRUE(calendarValid({2024, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(calendarValid({2023, 2, 29, 0, 0, 0}));
  // A century year not divisible by 400 has no leap day.
  EXPECT_FALSE(calendarValid({2100, 2, 29, 0, 0, 0}));
  EXPECT_FALSE(calendarValid({2024, 4, 31, 0, 0, 0}));
  EXPECT_FALSE(calendarValid({2024, 13, 1, 0, 0, 0}));
  EXPECT_FALSE(calendarValid({2024, 1, 1, 24, 0, 0}));
}

// Checks the integral against a plain sum over each millisecond from the start up to, but not
// including, the end. Both are divided by the length, so the tolerance of 3 applies to the mean
// and is equally strict for 2 ms and 66 s. The spans cover a part of a period, a start before T0,
// and a step across a whole second.
TEST(Signal, IntegralMatchesNumericSum) {
  InputSignal ramp{SIGNAL_RAMP, 1000, 9000, 7, 0};
  InputSignal sine{SIGNAL_SINE, 5000, 3000, 13, 0};
  InputSignal noise{SIGNAL_NOISE, 4000, 500, 1, 3};
  for (const InputSignal& s : {ramp, sine, noise}) {
    for (auto [from, to] : {std::pair<int64_t, int64_t>{T0 + 123, T0 + 10456},
                            {T0 - 5000, T0 + 61000},
                            {T0 + 999, T0 + 1001}}) {
      double sum = 0;
      for (int64_t t = from; t < to; ++t) sum += signalValue(s, t) + 0.0;
      EXPECT_NEAR(signalIntegral(s, from, to) / double(to - from), sum / double(to - from), 3.0)
          << "kind " << int(s.kind) << " from " << from - T0;
    }
  }
  // An automatic signal takes its shape from the range of the input: for 2000 to 6000 the centre
  // is 4000 and the amplitude 1600, two fifths of the span, so it stays within 2400 to 5600.
  InputSignal autoSine = signalResolve(InputSignal(), 2000, 6000);
  EXPECT_EQ(autoSine.kind, SIGNAL_SINE);
  EXPECT_DOUBLE_EQ(autoSine.a, 4000);
  EXPECT_DOUBLE_EQ(autoSine.b, 1600);
}

TEST_F(ModelTest, SamplesAreMeansOfAlignedIntervals) {
  struct Case {
    uint8_t code;
    int seconds;
  };
  for (Case c : {Case{0, 1}, Case{1, 10}, Case{2, 60}}) {
    m.reset(T0, T0 + 400);  // the clock 0.4 s past a whole second
    configureAll(0x84, 0, 10000);
    InputSignal ramp{SIGNAL_RAMP, 0, 6000, double(c.seconds), 0};
    // The ramp lasts exactly one sampling interval, so any full interval averages 3000 wherever in
    // the ramp it begins.
    for (int i = 0; i < SIM_INPUTS; ++i) m.setSignal(i, ramp, T0);
    ASSERT_TRUE(ask(SIM_CONTROL, {c.code, 1}, T0));
    // Five intervals of running time cross five boundaries, although the first comes early: with 1
    // s sampling it is due after only 0.6 s.
    m.advance(T0 + int64_t(c.seconds) * 1000 * 5);
    ASSERT_EQ(m.queue.size(), 5u) << c.seconds;
    for (size_t k = 0; k < m.queue.size(); ++k) {
      // Stamps fall on whole intervals of the station clock, one interval apart.
      const int64_t at = stampMs(m.queue[k].stamp);
      EXPECT_EQ(at % (c.seconds * 1000), 0) << c.seconds;
      // Rounds the starting clock down to a whole interval and goes one further, since a sample is
      // stamped with the end of its interval. For 10 s, T0 + 400 gives T0 and then T0 + 10000.
      const int64_t first = (T0 + 400) / (c.seconds * 1000) * (c.seconds * 1000) + c.seconds * 1000;
      EXPECT_EQ(at, first + int64_t(k) * c.seconds * 1000) << c.seconds;
    }
    // After the partial first interval every sample spans a whole ramp period: its mean.
    for (size_t k = 1; k < m.queue.size(); ++k) EXPECT_NEAR(m.queue[k].raw[3], 3000, 1);
  }
}

// The configuration must come back byte for byte, unused inputs included. Only inputs 2 and 5 have
// a nonzero code, so only they may show the signal; input 5 does so although its limits are both
// left at 0.
TEST_F(ModelTest, UnusedInputsReadZeroAndConfigurationEchoes) {
  std::vector<uint8_t> p(80, 0);
  p[2] = 0x84;
  p[5] = 0x80;
  p[16 + 4 * 2] = 0x10;  // input 2: 16..10000
  p[16 + 4 * 2 + 2] = 0x10;
  p[16 + 4 * 2 + 3] = 0x27;
  ASSERT_TRUE(ask(SIM_SET_INPUTS, p, T0));
  ASSERT_TRUE(ask(SIM_READ_INPUTS, {}, T0));
  EXPECT_EQ(reply, p);
  constantAll(1234);
  // Current values are available without a measurement having been started.
  ASSERT_TRUE(ask(SIM_CURRENT, {}, T0 + 5));
  ASSERT_EQ(reply.size(), 32u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(at16(2 * i), (i == 2 || i == 5) ? 1234 : 0) << i;
}

TEST_F(ModelTest, FetchAcknowledgeAndLostAcknowledgement) {
  configureAll(0x84, 0, 10000);
  // Fetching from an empty queue is accepted and answered with nothing, rather than refused.
  ASSERT_TRUE(ask(SIM_FETCH, {}, T0));
  EXPECT_TRUE(reply.empty());
  ASSERT_TRUE(ask(SIM_CONTROL, {0, 1}, T0));
  m.advance(T0 + 3000);
  ASSERT_EQ(m.queue.size(), 3u);
  ASSERT_TRUE(ask(SIM_FETCH, {}, T0 + 3000));
  // A sample is a 4-byte stamp and 16 values of 2 bytes.
  ASSERT_EQ(reply.size(), 36u);
  const uint32_t first = stampOfReply();
  // No acknowledgement arrived: the same sample again.
  ASSERT_TRUE(ask(SIM_FETCH, {}, T0 + 3000));
  EXPECT_EQ(stampOfReply(), first);
  ASSERT_TRUE(ask(SIM_ACKNOWLEDGE, {}, T0 + 3000));
  EXPECT_TRUE(reply.empty());
  // A repeated acknowledgement must not drop a sample nobody has seen.
  ASSERT_TRUE(ask(SIM_ACKNOWLEDGE, {}, T0 + 3000));
  EXPECT_EQ(m.queue.size(), 2u);
  ASSERT_TRUE(ask(SIM_FETCH, {}, T0 + 3000));
  // The seconds are the lowest bits of the stamp, so neighbouring samples within one minute differ
  // by 1.
  EXPECT_EQ(stampOfReply(), first + 1);
}

TEST_F(ModelTest, QueueGrowsPastTheCountAndStatusSaturates) {
  configureAll(0x84, 0, 10000);
  // The first byte selects the interval, 0 for 1 s, 1 for 10 s and 2 for 60 s. The second starts
  // the measurement with 1, ends it with 0 and empties the queue with 2.
  ASSERT_TRUE(ask(SIM_CONTROL, {0, 1}, T0));
  m.advance(T0 + 70000 * 1000LL);
  EXPECT_EQ(m.queue.size(), 70000u);
  ASSERT_TRUE(ask(SIM_STATUS, {}, T0 + 70000 * 1000LL));
  ASSERT_EQ(reply.size(), 4u);
  EXPECT_EQ(reply[0], SIM_STATE_MEASURING);
  EXPECT_EQ(reply[1], SIM_FLAG_RUNNING);
  // The status has only a signed 16-bit field for the count, so it stops at its largest value
  // while the queue itself holds 70000.
  EXPECT_EQ(at16(2), 32767);
  ASSERT_TRUE(ask(SIM_CONTROL, {0, 0}, T0 + 70000 * 1000LL));
  // Another 10000 seconds have passed since the end, and no sample may have been added.
  ASSERT_TRUE(ask(SIM_STATUS, {}, T0 + 80000 * 1000LL));
  EXPECT_EQ(reply[0], SIM_STATE_IDLE);
  EXPECT_EQ(reply[1], 0);
  EXPECT_EQ(m.queue.size(), 70000u);  // ending keeps the data
  ASSERT_TRUE(ask(SIM_CONTROL, {0, 2}, T0 + 80000 * 1000LL));
  EXPECT_TRUE(m.queue.empty());
}

TEST_F(ModelTest, FullMemoryCountsLostSamples) {
  m.queueCapacity = 10;
  ASSERT_TRUE(ask(SIM_CONTROL, {1, 1}, T0));
  m.advance(T0 + 1000 * 1000);  // 100 intervals of 10 s
  EXPECT_EQ(m.queue.size(), 10u);
  // Of the 100 samples due, 10 fit and the other 90 are counted. The measurement still counts as
  // running.
  EXPECT_EQ(m.samplesLost, 90u);
  ASSERT_TRUE(ask(SIM_STATUS, {}, T0 + 1000 * 1000));
  EXPECT_EQ(reply[0], SIM_STATE_MEMORY_FULL);
  EXPECT_EQ(reply[1], SIM_FLAG_RUNNING | SIM_FLAG_SAMPLES_LOST);
  // Room again: sampling goes on with the next interval.
  ASSERT_TRUE(ask(SIM_FETCH, {}, T0 + 1000 * 1000));
  ASSERT_TRUE(ask(SIM_ACKNOWLEDGE, {}, T0 + 1000 * 1000));
  m.advance(T0 + 1010 * 1000);
  // The acknowledgement took the queue from 10 to 9, and the one interval since then filled it
  // again.
  EXPECT_EQ(m.queue.size(), 10u);
  CalendarTime last = calendarFromMs(T0 + 1010 * 1000);
  EXPECT_EQ(m.queue.back().stamp, calendarPack(last));
}

TEST_F(ModelTest, ClockSetReadAndRefused) {
  // The order is second, minute, hour, day, month and year since 1980, so this sets 17 May 2000,
  // 13:45:30. The station clock is independent of the time passed in, which stays in 2024.
  ASSERT_TRUE(ask(SIM_SET_CLOCK, {30, 45, 13, 17, 5, 20}, T0));
  ASSERT_TRUE(ask(SIM_READ_CLOCK, {}, T0 + 61500));
  // 61.5 seconds later it is 13:46:31.5, and the half second is cut off, not rounded.
  EXPECT_EQ(reply, (std::vector<uint8_t>{31, 46, 13, 17, 5, 20}));
  EXPECT_FALSE(ask(SIM_SET_CLOCK, {0, 0, 0, 30, 2, 44}, T0));  // 30 February 2024
  EXPECT_FALSE(ask(SIM_SET_CLOCK, {60, 0, 0, 1, 1, 44}, T0));
}

TEST_F(ModelTest, MemoryTablesTextAndRefusedRequests) {
  std::vector<uint8_t> block(129);
  // The first byte chooses the block and the other 128 are its content; reading returns the
  // content without that number. The pairs below work alike, with 32 bytes after the number.
  block[0] = 7;
  for (int i = 1; i < 129; ++i) block[i] = static_cast<uint8_t>(i * 3);
  ASSERT_TRUE(ask(SIM_WRITE_BLOCK, block, T0));
  ASSERT_TRUE(ask(SIM_READ_BLOCK, {7}, T0));
  EXPECT_EQ(reply, std::vector<uint8_t>(block.begin() + 1, block.end()));
  std::vector<uint8_t> pairs(33);
  pairs[0] = 200;
  for (int i = 1; i < 33; ++i) pairs[i] = static_cast<uint8_t>(0xF0 + i);
  ASSERT_TRUE(ask(SIM_WRITE_PAIRS, pairs, T0));
  ASSERT_TRUE(ask(SIM_READ_PAIRS, {200}, T0));
  EXPECT_EQ(reply, std::vector<uint8_t>(pairs.begin() + 1, pairs.end()));
  ASSERT_TRUE(ask(SIM_READ_TEXT, {}, T0));
  EXPECT_EQ(std::string(reply.begin(), reply.end()), "SIM16 01");
  // One refusal of each kind: a payload where none belongs, a missing block number, a code the
  // station does not answer, an interval choice above 2 and an action above 2.
  EXPECT_FALSE(ask(SIM_STATUS, {1}, T0));
  EXPECT_FALSE(ask(SIM_READ_BLOCK, {}, T0));
  EXPECT_FALSE(ask(0x8E, {}, T0));
  EXPECT_FALSE(ask(SIM_CONTROL, {3, 1}, T0));
  EXPECT_FALSE(ask(SIM_CONTROL, {0, 3}, T0));
}

TEST_F(ModelTest, StateSurvivesAndTimeAwayProducesSamples) {
  configureAll(0x84, 0, 10000);
  constantAll(4321);
  ASSERT_TRUE(ask(SIM_CONTROL, {1, 1}, T0));
  std::vector<uint8_t> block(129, 0x5A);
  block[0] = 0;
  ASSERT_TRUE(ask(SIM_WRITE_BLOCK, block, T0));
  m.advance(T0 + 30000);
  std::vector<uint8_t> data;
  // The 99 is only carried along and must come back from loading unchanged.
  m.save(T0 + 30000, 99, data);
  StationModel back;
  int64_t savedNow = 0, wall = 0;
  ASSERT_TRUE(back.load(data, savedNow, wall));
  EXPECT_EQ(savedNow, T0 + 30000);
  EXPECT_EQ(wall, 99);
  EXPECT_EQ(back.queue.size(), 3u);
  back.advance(T0 + 3600 * 1000);  // an hour away
  // The interval, the running state and the signal all have to survive for this: 3600 s at 10 s
  // each makes 360 samples, the 3 saved ones included.
  EXPECT_EQ(back.queue.size(), 360u);
  EXPECT_EQ(back.queue.back().raw[0], 4321);
  EXPECT_EQ(back.blocks[0][5], 0x5A);
  // Nothing at all, a few bytes, and everything but the last byte.
  for (size_t cut : {size_t(0), size_t(7), data.size() - 1}) {
    std::vector<uint8_t> broken(data.begin(), data.begin() + static_cast<long>(cut));
    EXPECT_FALSE(back.load(broken, savedNow, wall)) << cut;
  }
  EXPECT_EQ(back.queue.size(), 360u);  // a refused load changes nothing
}

// Puts the byte protocol in front of the model. The wire keeps a pointer to the model, so the
// model is declared first; a test that wants faults replaces the wire and keeps the model with its
// queue.
struct WireTest : ::testing::Test {
  StationModel m;
  StationWire w{&m};
  void SetUp() override { m.reset(T0, T0); }
  // Sends one request: 0xAA, code, payload length, payload and a check byte that brings the sum of
  // all bytes to 0 modulo 256. If the others add up to 0xBA, the check byte is 0x46. A nonzero
  // checkDelta spoils it.
  void send(uint8_t code, std::vector<uint8_t> payload, int64_t now = T0, int checkDelta = 0) {
    uint8_t sum = static_cast<uint8_t>(0xAA + code + payload.size());
    w.receive(0xAA, now);
    w.receive(code, now);
    w.receive(static_cast<uint8_t>(payload.size()), now);
    for (uint8_t b : payload) {
      sum = static_cast<uint8_t>(sum + b);
      w.receive(b, now);
    }
    w.receive(static_cast<uint8_t>(-sum + checkDelta), now);
  }
  // Empties the output as well, so each call returns only what was sent since the last one.
  std::vector<uint8_t> take() {
    std::vector<uint8_t> out(w.output.begin(), w.output.end());
    w.output.clear();
    return out;
  }
};

TEST_F(WireTest, FramesRepliesAndRejectsBadRequests) {
  send(SIM_READ_TEXT, {});
  std::vector<uint8_t> out = take();
  // Three leading bytes, the 8 characters of the text and the check byte.
  ASSERT_EQ(out.size(), 12u);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[1], SIM_READ_TEXT);
  EXPECT_EQ(out[2], 8);
  uint8_t sum = 0;
  for (uint8_t b : out) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  send(SIM_READ_TEXT, {}, T0, 1);
  // A request with a bad check byte is met with silence, not with an error reply.
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(w.framesRejected, 1u);
  // A request cut short is forgotten after a gap.
  w.receive(0xAA, T0);
  w.receive(SIM_READ_TEXT, T0);
  send(SIM_READ_TEXT, {}, T0 + WIRE_FRAME_GAP_MS + 1);
  EXPECT_EQ(take().size(), 12u);
}

TEST_F(WireTest, FaultsShapeTheReply) {
  struct Case {
    const char* name;
    StationFaults faults;
    size_t size;
    uint8_t code;
    uint8_t length;
    uint8_t sum;
  };
  StationFaults noise, code, length, checksum;
  // A rate of 1 makes a fault certain, so the test does not depend on chance.
  noise.noiseRate = 1;
  noise.noiseBytes = 63;
  code.wrongCodeRate = 1;
  length.wrongLengthRate = 1;
  checksum.badChecksumRate = 1;
  // The wrong code and the wrong length still come with a matching check byte, so only the content
  // gives them away. The longer length really brings one more byte, 13 in place of 12.
  for (const Case& c : {Case{"noise", noise, 63 + 12, SIM_READ_TEXT, 8, 0},
                        Case{"code", code, 12, SIM_READ_TEXT ^ 1, 8, 0},
                        Case{"length", length, 13, SIM_READ_TEXT, 9, 0},
                        Case{"checksum", checksum, 12, SIM_READ_TEXT, 8, 1}}) {
    w = StationWire(&m, c.faults);
    send(SIM_READ_TEXT, {});
    std::vector<uint8_t> out = take();
    ASSERT_EQ(out.size(), c.size) << c.name;
    // Finds the frame from its end, as noise may come before it: 75 - 4 - 8 = 63.
    size_t at = out.size() - 4 - c.length;
    // The noise must not contain the starting byte, or a receiver would begin the frame too early.
    for (size_t i = 0; i < at; ++i) EXPECT_NE(out[i], 0xAA) << c.name;
    EXPECT_EQ(out[at], 0xAA) << c.name;
    EXPECT_EQ(out[at + 1], c.code) << c.name;
    EXPECT_EQ(out[at + 2], c.length) << c.name;
    uint8_t sum = 0;
    for (size_t i = at; i < out.size(); ++i) sum = static_cast<uint8_t>(sum + out[i]);
    EXPECT_EQ(sum, c.sum) << c.name;
  }
}

TEST_F(WireTest, SilenceLostAcknowledgementAndDisconnect) {
  StationFaults f;
  f.silentRequests = 2;
  f.disconnectAfter = 2;
  w = StationWire(&m, f);
  send(SIM_STATUS, {});
  send(SIM_STATUS, {});
  EXPECT_TRUE(take().empty());
  send(SIM_STATUS, {});
  EXPECT_EQ(take().size(), 8u);
  // The two silent requests do not count towards the disconnection; only this answered one does,
  // and the next makes two.
  EXPECT_FALSE(w.disconnectDue);
  send(SIM_STATUS, {});
  EXPECT_TRUE(w.disconnectDue);

  StationFaults lost;
  lost.lostAckRate = 1;
  w = StationWire(&m, lost);
  send(SIM_CONTROL, {0, 1});
  m.advance(T0 + 2000);
  take();
  send(SIM_FETCH, {}, T0 + 2000);
  std::vector<uint8_t> first = take();
  send(SIM_ACKNOWLEDGE, {}, T0 + 2000);
  EXPECT_EQ(take().size(), 4u);  // answered as usual
  send(SIM_FETCH, {}, T0 + 2000);
  // Whole frames are compared, so stamp, values and check byte are all the same.
  EXPECT_EQ(take(), first);  // but the same sample comes again
}

TEST_F(WireTest, StrictAcknowledgementAndLostRequestBytes) {
  // Leniently a second acknowledgement drops nothing unseen; strictly every
  // acknowledgement drops the oldest sample.
  for (bool strict : {false, true}) {
    m.reset(T0, T0);
    m.strictAck = strict;
    send(SIM_CONTROL, {0, 1});
    m.advance(T0 + 3500);
    ASSERT_EQ(m.queue.size(), 3u);
    send(SIM_FETCH, {}, T0 + 3500);
    send(SIM_ACKNOWLEDGE, {}, T0 + 3500);
    send(SIM_ACKNOWLEDGE, {}, T0 + 3500);
    // Three samples, one fetch and two acknowledgements: strictly both drop one, leniently only
    // the one that follows the fetch.
    EXPECT_EQ(m.queue.size(), strict ? 1u : 2u) << strict;
    take();
  }
  // A request that lost a byte is forgotten before the program's next
  // attempt (its receive bound and pause later), which then gets through.
  StationFaults lossy;
  lossy.lostRequestByteRate = 1;
  w = StationWire(&m, lossy);
  send(SIM_READ_TEXT, {}, T0);
  EXPECT_TRUE(take().empty());
  // All four bytes of the request were lost, so the station has seen nothing to answer.
  EXPECT_EQ(w.requestBytesLost, 4u);
  // The fault is switched off in place, so the wire keeps its state and counters.
  w.faults.lostRequestByteRate = 0;
  w.receive(0xAA, T0);
  w.receive(SIM_READ_TEXT, T0);  // the rest of this one never comes
  send(SIM_READ_TEXT, {}, T0 + 200 + 8);
  EXPECT_EQ(take().size(), 12u);
}

// Inputs are numbered from 1 in the text and from 0 in the arrays. Later lines win: "*" overrides
// inputs 1 and 16, and input 2 then goes back to automatic.
TEST(Control, ParsesSignalsAndReportsTheBadLine) {
  ControlSettings s;
  int line = -1;
  ASSERT_TRUE(
      controlParse("# test\n1 value 5000\n\n3 ramp 0 10000 120\n16 sine 5000 100 60\n"
                   "* noise 1 2\n2 auto\n",
                   s, line));
  EXPECT_EQ(s.signals[0].kind, SIGNAL_NOISE);  // "*" came later
  EXPECT_EQ(s.signals[1].kind, SIGNAL_AUTO);
  EXPECT_EQ(s.signals[15].kind, SIGNAL_NOISE);
  EXPECT_TRUE(s.given[7]);
  ASSERT_TRUE(controlParse("1 value 5000\n4 ramp 1 2 3\n", s, line));
  EXPECT_EQ(s.signals[0].kind, SIGNAL_CONSTANT);
  EXPECT_DOUBLE_EQ(s.signals[0].a, 5000);
  EXPECT_EQ(s.signals[3].kind, SIGNAL_RAMP);
  EXPECT_DOUBLE_EQ(s.signals[3].period_s, 3);
  // Each parse starts afresh: input 2 was given in the text before, but not in this one.
  EXPECT_FALSE(s.given[1]);
  for (const char* bad : {"1 value\n", "17 value 1\n", "0 value 1\n", "1 sine 1 2 0\n",
                          "1 wobble 3\n", "x value 1\n", "1 value 1 2\n"}) {
    // A good line goes first, so the reported number must be 2, counted from 1.
    EXPECT_FALSE(controlParse(std::string("2 value 1\n") + bad, s, line)) << bad;
    EXPECT_EQ(line, 2) << bad;
  }
}

}  // namespace
