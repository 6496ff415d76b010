// The frame layer and the command set over the in-process link, under the
// virtual clock: against a scripted line and against the station model.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/peer.h"
#include "station/commands.h"
#include "station/link.h"
#include "support/temp_drive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one valid frame: 0xAA, the code, the payload length, the payload, then a check byte that
// brings the sum of the whole frame to 0 modulo 256. For code 0x86 without payload, 0xAA + 0x86 =
// 0x130, the sum byte is 0x30 and the check byte 0xD0. A non-zero checkDelta spoils just the check
// byte. The length has one byte, so a payload must stay within 255 bytes.
Bytes frame(uint8_t code, const Bytes& payload, int checkDelta = 0) {
  Bytes f;
  f.reserve(payload.size() + 4);
  f.push_back(0xAA);
  f.push_back(code);
  f.push_back(static_cast<uint8_t>(payload.size()));
  f.insert(f.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (uint8_t b : f) sum = static_cast<uint8_t>(sum + b);
  f.push_back(static_cast<uint8_t>(-sum + checkDelta));
  return f;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A line that answers each complete request frame with the next scripted
// reply (an empty one: silence) and records what the program sent.
struct ScriptedLine : SerialPeer {
  // One entry is used up per complete request, in order. Once the deque is empty, further requests
  // get silence, just as with an empty entry, so a test need not script the failing tail.
  std::deque<Bytes> replies;
  std::deque<uint8_t> output;
  Bytes sent;
  std::vector<Bytes> requests;
  Bytes current;
  void receiveFromProgram(uint8_t byte) override {
    sent.push_back(byte);
    current.push_back(byte);
    // The length byte can be read only after three bytes have arrived, hence the first test. A
    // frame is its payload plus 4: a request without payload is complete at the fourth byte.
    // Neither the sync byte nor the check byte is looked at here; tests compare the recorded
    // requests themselves.
    if (current.size() >= 3 && current.size() == size_t(current[2]) + 4) {
      requests.push_back(current);
      current.clear();
      if (!replies.empty()) {
        output.insert(output.end(), replies.front().begin(), replies.front().end());
        replies.pop_front();
      }
    }
  }
  bool sendToProgram(uint8_t& byte) override {
    if (output.empty()) return false;
    byte = output.front();
    output.pop_front();
    return true;
  }
};

struct LinkTest : ::testing::Test {
  ScriptedLine line;
  void SetUp() override {
    clockUseVirtual(true);
    for (int port = 1; port <= 4; ++port) serialMapDevice(port, nullptr);
    serialMapPeer(1, &line);
    // PortsAreFoundAndRefusedWithoutAccess expects detection to leave a non-zero uartBase, so each
    // test starts from 0 and puts it back afterwards.
    uartBase = 0;
    ASSERT_EQ(openStationPort(1), 0);
  }
  void TearDown() override {
    serialClose();
    serialMapPeer(1, nullptr);
    uartBase = 0;
  }
  int16_t receive(uint8_t code, uint8_t length, bool orEmpty, uint8_t* payload) {
    StationReply r = {payload, length, orEmpty, 0};
    return receiveReply(code, r);
  }
};

TEST_F(LinkTest, PortsAreFoundAndRefusedWithoutAccess) {
  const TestDirectory dir;
  // Port 1 has the scripted peer, port 3 a path that does not exist, and ports 2 and 4 nothing.
  // comPortPresent counts from 0, so port 1 is entry 0 and just that entry may be set.
  serialMapDevice(3, dir.missing("tty").c_str());
  detectComPorts();
  EXPECT_EQ(comPortPresent[0], 1);
  EXPECT_EQ(comPortPresent[1], 0);
  EXPECT_EQ(comPortPresent[2], 0);
  EXPECT_EQ(comPortPresent[3], 0);
  EXPECT_NE(uartBase, 0);
  // 0, -1 and 5 lie outside ports 1 to 4; 2 and 3 are in range but cannot be opened. Both kinds
  // are refused with the same result, 1.
  for (int16_t n : {0, -1, 5, 2, 3}) {
    EXPECT_EQ(openStationPort(n), 1) << n;
  }
  // A refused number touches nothing: the port that was open stays open.
  EXPECT_TRUE(serialIsOpen());
}

TEST_F(LinkTest, FrameBytesAndChecksum) {
  // The 0xAA inside the payload must go out as it is, without escaping; a receiver tells it from a
  // sync byte by the length. The sum is 738, or 0xE2 modulo 256, so the check byte is 0x1E.
  const uint8_t payload[3] = {0x01, 0xAA, 0xFF};
  ASSERT_EQ(sendFrame(0x8B, payload, 3), 0);
  EXPECT_EQ(line.sent, (Bytes{0xAA, 0x8B, 3, 0x01, 0xAA, 0xFF,
                              static_cast<uint8_t>(-(0xAA + 0x8B + 3 + 1 + 0xAA + 0xFF))}));
  line.sent.clear();
  ASSERT_EQ(sendFrame(0x81, nullptr, 0), 0);
  EXPECT_EQ(line.sent, (Bytes{0xAA, 0x81, 0, static_cast<uint8_t>(-(0xAA + 0x81))}));
  // receiveByte adds to the running sum.
  line.output = {0x10, 0x20};
  // 0xF0 + 0x10 = 0x100, which wraps to 0 in the one-byte sum. The second byte, 0x20, must not be
  // read yet, or the sum would show it.
  runningChecksum = 0xF0;
  uint8_t b = 0;
  EXPECT_EQ(receiveByte(b), 0);
  EXPECT_EQ(b, 0x10);
  EXPECT_EQ(runningChecksum, 0x00);
}

// The first argument is the 1-based position of the byte being looked at. A sync byte is still
// accepted as the 64th byte, but any other byte there ends the search, so at most 63 bytes of
// noise can stand before a frame.
TEST(SyncSearch, SkipsUpTo63AndGivesUpAt64) {
  EXPECT_EQ(syncSearchStep(1, 0xAA), SYNC_FOUND);
  EXPECT_EQ(syncSearchStep(64, 0xAA), SYNC_FOUND);
  EXPECT_EQ(syncSearchStep(1, 0x00), SYNC_SKIP);
  EXPECT_EQ(syncSearchStep(63, 0x55), SYNC_SKIP);
  EXPECT_EQ(syncSearchStep(64, 0x55), SYNC_GIVE_UP);
}

TEST_F(LinkTest, ReceiveReplyCases) {
  const Bytes good = {1, 2, 0xAA, 4};
  struct Case {
    const char* name;
    Bytes line;
    uint8_t length;
    bool orEmpty;
    int16_t result;
    uint8_t received;
  };
  const Case cases[] = {
      {"valid", frame(0x86, good), 4, false, 0, 4},
      {"payload with sync byte", frame(0x86, {0xAA, 0xAA, 0xAA, 0xAA}), 4, false, 0, 4},
      {"63 noise bytes", Bytes(63, 0x55) + frame(0x86, good), 4, false, 0, 4},
      {"64 noise bytes", Bytes(64, 0x55) + frame(0x86, good), 4, false, 1, 0},
      {"other code", frame(0x87, good), 4, false, 1, 0},
      {"longer", frame(0x86, good + Bytes{0}), 4, false, 1, 0},
      {"shorter", frame(0x86, {1, 2, 3}), 4, false, 1, 0},
      {"checksum off", frame(0x86, good, 1), 4, false, 1, 0},
      {"empty where not allowed", frame(0x86, {}), 4, false, 1, 0},
      {"empty allowed", frame(0x86, {}), 4, true, 0, 0},
      {"other length though empty allowed", frame(0x86, {1, 2}), 4, true, 1, 0},
      {"cut short", Bytes{0xAA, 0x86, 4, 1, 2}, 4, false, 1, 0},
      {"silent", Bytes{}, 4, false, 1, 0},
  };
  for (const Case& c : cases) {
    // assign() also throws away what the previous case left unread, such as the frame behind 64
    // noise bytes, so the cases do not depend on their order.
    line.output.assign(c.line.begin(), c.line.end());
    // An exactly sized buffer: a reply that overran it would show under ASan.
    std::vector<uint8_t> payload(c.length);
    // received starts at 99, a value no case expects, so a failed reply must actively set it to 0
    // and cannot pass by leaving the field alone.
    StationReply r = {payload.data(), c.length, c.orEmpty, 99};
    EXPECT_EQ(receiveReply(0x86, r), c.result) << c.name;
    EXPECT_EQ(r.received, c.received) << c.name;
    // An allowed empty reply succeeds with received 0 and has no payload to compare, though the
    // buffer is still 4 bytes long.
    if (c.result == 0 && c.received) {
      // The expected payload is the last c.length bytes before the check byte. Counting from the
      // end also works when noise comes before the frame.
      EXPECT_EQ(payload, Bytes(c.line.end() - 1 - c.length, c.line.end() - 1)) << c.name;
    }
  }
}

TEST_F(LinkTest, AStaleReplyFailsTheAttemptAndTheNextAttemptStartsClean) {
  // A late answer to an earlier request (another code) fails the reply at
  // once; the next attempt throws away what is left and reads only the
  // answer to its own request.
  uint8_t payload[4] = {};
  StationRequest request = {0x86, nullptr, 0};
  StationReply reply = {payload, 4, false, 0};
  line.output.clear();
  Bytes stale = frame(0x85, {}) + frame(0x86, {1, 1, 1, 1});
  line.output.assign(stale.begin(), stale.end());
  line.replies = {frame(0x86, {9, 9, 9, 9})};
  // This fails on code 0x85 and leaves the rest of the line unread, including a well-formed 0x86
  // frame full of ones. If attemptExchange did not discard that before sending, it would accept it
  // and payload[0] would be 1 instead of 9.
  EXPECT_EQ(receiveReply(0x86, reply), 1);
  EXPECT_EQ(attemptExchange(request, reply), 0);
  EXPECT_EQ(payload[0], 9);
  EXPECT_TRUE(line.output.empty());
}

TEST_F(LinkTest, TransactRetriesFiveTimesEightMsApart) {
  uint8_t payload[4];
  StationRequest request = {0x86, nullptr, 0};
  StationReply reply = {payload, 4, false, 0};
  // Four different failures, then a good reply: a wrong code, a payload one byte short, silence,
  // and a check byte off by 3. The first is a fragment of three bytes; it must fail as soon as the
  // code is seen, since waiting for more would add a second receive timeout to the time checked
  // below.
  line.replies = {Bytes{0xAA, 0x12, 0x00},
                  frame(0x86, {1, 2, 3}),
                  {},
                  frame(0x86, {1, 2, 3, 4}, 3),
                  frame(0x86, {5, 6, 7, 8})};
  uint64_t start = clockNowMs();
  EXPECT_EQ(transact(request, reply), 0);
  EXPECT_EQ(line.requests.size(), 5u);
  EXPECT_EQ(payload[0], 5);
  // Four failed attempts, one of them silent for the whole receive bound.
  EXPECT_EQ(clockNowMs() - start, 4 * STATION_RETRY_PAUSE_MS + STATION_RECEIVE_TIMEOUT_MS);

  line.requests.clear();
  line.replies.clear();
  start = clockNowMs();
  EXPECT_EQ(transact(request, reply), 1);
  EXPECT_EQ(line.requests.size(), 5u);
  // A command that fails altogether also pauses after its fifth attempt, so there are five pauses
  // here, against four above, where the fifth attempt succeeded.
  EXPECT_EQ(clockNowMs() - start, 5 * (STATION_RECEIVE_TIMEOUT_MS + STATION_RETRY_PAUSE_MS));
  for (const Bytes& r : line.requests) EXPECT_EQ(r, frame(0x86, {}));
}

TEST_F(LinkTest, StatusWidensBytesWithoutSign) {
  // State and flags are single bytes widened without sign, so 0xFF becomes 255. The waiting count
  // is a 16-bit value, low byte first, and 0xFF 0xFF fills the int16_t as -1.
  line.replies = {frame(STATION_STATUS, {0xFF, 0x81, 0xFF, 0xFF})};
  int16_t state = 0, flags = 0, waiting = 0;
  ASSERT_EQ(readStationStatus(state, flags, waiting), 0);
  EXPECT_EQ(state, 255);
  EXPECT_EQ(flags, 0x81);
  EXPECT_EQ(waiting, -1);
}

TEST_F(LinkTest, FetchChainsTwoTransactions) {
  uint32_t stamp = 0;
  int16_t raw[16] = {};
  // A sample reply is 36 bytes: the stamp in four bytes, low byte first, so 78 56 34 12 reads as
  // 0x12345678, then sixteen 16-bit values, also low byte first. Input 15 is sent as 0F 80 and
  // must come back as 0x800F.
  Bytes sample = {0x78, 0x56, 0x34, 0x12};
  for (int i = 0; i < 16; ++i) sample = sample + Bytes{static_cast<uint8_t>(i), 0x80};

  // No sample: one valid empty reply ends it at once, nothing acknowledged.
  line.replies = {frame(STATION_FETCH_SAMPLE, {})};
  EXPECT_EQ(fetchNextSample(stamp, raw), FETCH_NO_SAMPLE);
  ASSERT_EQ(line.requests.size(), 1u);

  // A sample after a bad length; its acknowledgement goes unanswered, the
  // station still offers the same sample, so it is acknowledged again.
  line.requests.clear();
  line.replies = {frame(STATION_FETCH_SAMPLE, {1, 2, 3}),
                  frame(STATION_FETCH_SAMPLE, sample),
                  {},
                  frame(STATION_FETCH_SAMPLE, sample),
                  frame(STATION_ACKNOWLEDGE, {})};
  EXPECT_EQ(fetchNextSample(stamp, raw), 0);
  EXPECT_EQ(stamp, 0x12345678u);
  EXPECT_EQ(raw[15], static_cast<int16_t>(0x800F));
  // The five requests are a fetch with a bad reply, the fetch that delivers, an unanswered
  // acknowledgement, a fetch that finds the same stamp still offered, and the second
  // acknowledgement. The fetch in between is what tells whether the station has already dropped
  // the sample.
  ASSERT_EQ(line.requests.size(), 5u);
  EXPECT_EQ(line.requests[2], frame(STATION_ACKNOWLEDGE, {}));
  EXPECT_EQ(line.requests[3], frame(STATION_FETCH_SAMPLE, {}));
  EXPECT_EQ(line.requests[4], frame(STATION_ACKNOWLEDGE, {}));

  // The acknowledgement goes unanswered and then nothing answers at all: a
  // failure, though the fields are filled; never a second blind 0x84.
  line.requests.clear();
  line.replies = {frame(STATION_FETCH_SAMPLE, sample)};
  // Cleared so that the stamp checked after the failed call must have been filled in by that call.
  stamp = 0;
  EXPECT_EQ(fetchNextSample(stamp, raw), 1);
  EXPECT_EQ(stamp, 0x12345678u);
  // One fetch, one acknowledgement without an answer, then five attempts of the checking fetch: 1
  // + 1 + 5 = 7. Repeating 0x84 without that check could drop a sample that was not yet read.
  EXPECT_EQ(line.requests.size(), 7u);
  int acknowledgements = 0;
  for (const Bytes& r : line.requests) acknowledgements += r[1] == STATION_ACKNOWLEDGE;
  EXPECT_EQ(acknowledgements, 1);

  // The two halves on their own.
  line.requests.clear();
  line.replies = {frame(STATION_FETCH_SAMPLE, sample), frame(STATION_ACKNOWLEDGE, {})};
  EXPECT_EQ(fetchSample(stamp, raw), 0);
  EXPECT_EQ(line.requests.size(), 1u);
  EXPECT_EQ(acknowledgeSample(stamp), 0);
  EXPECT_EQ(line.requests.size(), 2u);
}

TEST_F(LinkTest, RequestPayloadsOnTheWire) {
  // Silence makes each command fail with 1 after five attempts. The eight commands therefore leave
  // 8 * 5 = 40 requests, and command n starts at request n * 5.
  line.replies.assign(12, Bytes{});
  int16_t codes[16];
  InputRange ranges[16];
  for (int i = 0; i < 16; ++i) {
    codes[i] = static_cast<int16_t>(0x1100 + i);  // only the low byte goes out
    ranges[i] = {static_cast<int16_t>(-i), static_cast<int16_t>(1000 * i)};
  }
  uint8_t block[128];
  for (int i = 0; i < 128; ++i) block[i] = static_cast<uint8_t>(i);
  StationPair pairs[8];
  for (int i = 0; i < 8; ++i) pairs[i] = {static_cast<int16_t>(i), static_cast<int16_t>(-256)};
  EXPECT_EQ(stationControl(2, 1), 1);
  EXPECT_EQ(setStationClock(2000, 12, 31, 23, 58, 59), 1);
  EXPECT_EQ(setStationClock(1979, 1, 1, 0, 0, 0), 1);
  EXPECT_EQ(setInputConfiguration(codes, ranges), 1);
  EXPECT_EQ(writeStationBlock(3, block), 1);
  EXPECT_EQ(readStationBlock(200, block), 1);
  EXPECT_EQ(writeStationPairs(4, pairs), 1);
  EXPECT_EQ(readStationPairs(5, pairs), 1);
  ASSERT_EQ(line.requests.size(), 8u * 5);
  auto payloadOf = [&](int command) {
    const Bytes& r = line.requests[size_t(command) * 5];
    // Drops the three header bytes and the check byte, leaving the payload of the command's first
    // attempt.
    return Bytes(r.begin() + 3, r.end() - 1);
  };
  EXPECT_EQ(payloadOf(0), (Bytes{2, 1}));
  // The clock goes out from seconds to year, with the year counted from 1980: 2000 becomes 20. The
  // year 1979 gives -1, which wraps to 255 in the byte and is sent without being refused.
  EXPECT_EQ(payloadOf(1), (Bytes{59, 58, 23, 31, 12, 20}));
  EXPECT_EQ(payloadOf(2), (Bytes{0, 0, 0, 1, 1, 255}));
  Bytes config = payloadOf(3);
  // 16 code bytes, then 4 bytes for each input: low limit and high limit, each low byte first.
  // Input i starts at 16 + 4 * i, so input 3 starts at 28, and its low limit -3 = 0xFFFD goes out
  // as FD FF.
  ASSERT_EQ(config.size(), 80u);
  EXPECT_EQ(config[5], 0x05);
  EXPECT_EQ(config[16 + 4 * 3], 0xFD);  // low of input 3: -3
  EXPECT_EQ(config[17 + 4 * 3], 0xFF);
  EXPECT_EQ(config[18 + 4 * 3], 0xB8);  // high: 3000 = 0x0BB8
  EXPECT_EQ(config[19 + 4 * 3], 0x0B);
  Bytes written = payloadOf(4);
  ASSERT_EQ(written.size(), 129u);
  EXPECT_EQ(written[0], 3);
  EXPECT_EQ(written[128], 127);
  EXPECT_EQ(payloadOf(5), (Bytes{200}));
  Bytes pairBytes = payloadOf(6);
  // One index byte, then eight pairs of 4 bytes. Pair 7 starts at 1 + 4 * 7 = 29; its second
  // value, -256 = 0xFF00, is sent as 00 FF.
  ASSERT_EQ(pairBytes.size(), 33u);
  EXPECT_EQ(pairBytes[0], 4);
  EXPECT_EQ(pairBytes[1 + 4 * 7], 7);
  EXPECT_EQ(pairBytes[3 + 4 * 7], 0x00);
  EXPECT_EQ(pairBytes[4 + 4 * 7], 0xFF);
  EXPECT_EQ(payloadOf(7), (Bytes{5}));
  for (const Bytes& r : line.requests) {
    uint8_t sum = 0;
    for (uint8_t b : r) sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
  }
}

TEST(MeasurementHeader, BuildAndCheck) {
  char name[31] = "Kotel 3";
  uint8_t block[128];
  // The name takes bytes 0 to 30, the joined directory and file name bytes 31 to 110, and byte 111
  // brings the sum of the first 112 bytes to 0 modulo 256. The last 16 bytes stay zero and outside
  // the sum.
  buildMeasurementHeader(name, "C:\\DATA\\", "K3.KDT", block);
  EXPECT_TRUE(measurementHeaderValid(block));
  EXPECT_STREQ(reinterpret_cast<char*>(block + 31), "C:\\DATA\\K3.KDT");
  for (int i = 112; i < 128; ++i) EXPECT_EQ(block[i], 0);
  uint8_t sum = 0;
  for (int i = 0; i < 112; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  EXPECT_EQ(sum, 0);

  uint8_t changed[128];
  std::memcpy(changed, block, 128);
  changed[111] ^= 1;
  EXPECT_FALSE(measurementHeaderValid(changed));

  // Sum right, but no name: no header.
  std::memcpy(changed, block, 128);
  // The value of the name's first byte is moved into the check byte before that byte is zeroed.
  // The sum stays 0, so the refusal can come only from the empty name.
  changed[111] = static_cast<uint8_t>(changed[111] + changed[0]);
  changed[0] = 0;
  EXPECT_FALSE(measurementHeaderValid(changed));
  char empty[31] = {};
  buildMeasurementHeader(empty, "C:\\", "X.KDT", changed);
  EXPECT_FALSE(measurementHeaderValid(changed));
  buildMeasurementHeader(name, "", "", changed);
  EXPECT_FALSE(measurementHeaderValid(changed));

  buildClearedHeader(changed);
  EXPECT_FALSE(measurementHeaderValid(changed));
  EXPECT_EQ(changed[111], 0x80);

  // A path too long for its field is cut, keeping its NUL and the check byte valid.
  std::string longDirectory = "C:\\" + std::string(90, 'D') + "\\";
  char full[31];
  // All 31 characters are set, with no NUL among them. The builder must therefore stop at the
  // field's size by itself and still end the name at byte 30.
  std::memset(full, 'N', sizeof full);
  buildMeasurementHeader(full, longDirectory.c_str(), "X.KDT", block);
  EXPECT_EQ(block[30], 0);
  EXPECT_EQ(block[110], 0);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(block + 31)), 79u);
  EXPECT_TRUE(measurementHeaderValid(block));
}

// Against the station model on the in-process link.
struct StationTest : ::testing::Test {
  StationPeer* station = nullptr;
  void SetUp() override {
    clockUseVirtual(true);
    station = new StationPeer();
    serialMapPeer(1, station);
    ASSERT_EQ(openStationPort(1), 0);
  }
  // The fixture owns the station while the serial layer holds a plain pointer to it, so the port
  // is closed and the peer unmapped before the delete.
  void TearDown() override {
    serialClose();
    serialMapPeer(1, nullptr);
    delete station;
  }
  // Gives all 16 inputs a use and a range. A failed ASSERT in here leaves just this helper; the
  // calling test goes on.
  void configure() {
    int16_t codes[16];
    InputRange ranges[16];
    for (int i = 0; i < 16; ++i) {
      codes[i] = i % 2 ? INPUT_CURRENT : INPUT_VOLTAGE;
      ranges[i] = {0, 10000};
    }
    ASSERT_EQ(setInputConfiguration(codes, ranges), 0);
  }
};

TEST_F(StationTest, EveryCommandAgainstTheModel) {
  char text[9];
  ASSERT_EQ(readStationText(text), 0);
  EXPECT_STREQ(text, "SIM16 01");

  ASSERT_EQ(setStationClock(2000, 2, 29, 23, 59, 58), 0);
  // Setting the clock also lines up its milliseconds with a whole second, so the link time spent
  // on later commands cannot push the reading after the pause a second too far.
  EXPECT_EQ(station->model.clockMs(station->now()) % 1000, 0);
  // Three seconds from 23:59:58 on 29 February 2000 cross midnight, the month's end and the leap
  // day at once, giving 1 March 00:00:01.
  pauseMs(3000);
  int16_t y, mo, d, h, mi, s;
  ASSERT_EQ(readStationClock(y, mo, d, h, mi, s), 0);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(mo, 3);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(s, 1);

  int16_t codes[16], back[16];
  InputRange ranges[16], backRanges[16];
  for (int i = 0; i < 16; ++i) {
    codes[i] = i < 4 ? INPUT_VOLTAGE : (i < 8 ? INPUT_CURRENT : INPUT_UNUSED);
    // Unused inputs get ranges too and must read them back unchanged, although their measured
    // value stays 0.
    ranges[i] = {static_cast<int16_t>(100 * i), static_cast<int16_t>(5000 + i)};
  }
  ASSERT_EQ(setInputConfiguration(codes, ranges), 0);
  ASSERT_EQ(readInputConfiguration(back, backRanges), 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(back[i], codes[i]);
    EXPECT_EQ(backRanges[i].low, ranges[i].low);
    EXPECT_EQ(backRanges[i].high, ranges[i].high);
  }
  int16_t raw[16];
  ASSERT_EQ(readCurrentValues(raw), 0);
  for (int i = 0; i < 16; ++i) {
    if (i < 8) {
      EXPECT_GE(raw[i], ranges[i].low) << i;
      EXPECT_LE(raw[i], ranges[i].high) << i;
    } else {
      EXPECT_EQ(raw[i], 0) << i;
    }
  }

  uint8_t block[128], read[128];
  char name[31] = "Zkouška";
  buildMeasurementHeader(name, "C:\\KVOR\\", "ZK.KDT", block);
  ASSERT_EQ(writeStationBlock(0, block), 0);
  ASSERT_EQ(readStationBlock(0, read), 0);
  EXPECT_EQ(std::memcmp(block, read, 128), 0);
  EXPECT_TRUE(measurementHeaderValid(read));

  StationPair pairs[8], pairsBack[8];
  for (int i = 0; i < 8; ++i) pairs[i] = {static_cast<int16_t>(-i), static_cast<int16_t>(i * 999)};
  ASSERT_EQ(writeStationPairs(9, pairs), 0);
  ASSERT_EQ(readStationPairs(9, pairsBack), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pairsBack[i].first, pairs[i].first);
    EXPECT_EQ(pairsBack[i].second, pairs[i].second);
  }

  int16_t state, flags, waiting;
  ASSERT_EQ(readStationStatus(state, flags, waiting), 0);
  EXPECT_EQ(flags & 1, 0);
  ASSERT_EQ(stationControl(1, STATION_ACTION_START), 0);
  // 35 seconds must leave three samples waiting, as a ten-second interval would. Being halfway to
  // the next one keeps the time taken by the commands themselves from changing the count.
  pauseMs(35000);
  ASSERT_EQ(readStationStatus(state, flags, waiting), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(flags & 1, 1);
  EXPECT_EQ(waiting, 3);
  ASSERT_EQ(stationControl(0, STATION_ACTION_END), 0);
  ASSERT_EQ(stationControl(0, STATION_ACTION_ERASE), 0);
  ASSERT_EQ(readStationStatus(state, flags, waiting), 0);
  EXPECT_EQ(flags & 1, 0);
  EXPECT_EQ(waiting, 0);
  // A request the station refuses is five silent attempts.
  EXPECT_EQ(stationControl(7, STATION_ACTION_START), 1);
}

TEST_F(StationTest, SamplesDrainInOrderAndLostAcknowledgementRepeatsOne) {
  configure();
  ASSERT_EQ(setStationClock(2024, 3, 1, 12, 0, 0), 0);
  ASSERT_EQ(stationControl(0, STATION_ACTION_START), 0);
  pauseMs(10500);
  uint32_t stamp = 0, last = 0;
  int16_t raw[16];
  int fetched = 0;
  // The loop ends on a failure as well as on an empty station. The call after it has to return
  // FETCH_NO_SAMPLE, which shows that the samples really ran out.
  while (fetchNextSample(stamp, raw) == 0) {
    EXPECT_GT(stamp, last);
    last = stamp;
    ++fetched;
  }
  // The fetches themselves take link time; at least the ten seconds' worth.
  EXPECT_GE(fetched, 10);
  EXPECT_EQ(fetchNextSample(stamp, raw), FETCH_NO_SAMPLE);

  pauseMs(2000);
  // The station now loses the acknowledgement, yet the fetch still reports success. The sample
  // stays queued and the next fetch delivers it again, so the caller can recognise the repeat just
  // by its equal stamp.
  station->wire.faults.lostAckRate = 1;
  ASSERT_EQ(fetchNextSample(stamp, raw), 0);
  uint32_t repeated = 0;
  ASSERT_EQ(fetchNextSample(repeated, raw), 0);
  EXPECT_EQ(repeated, stamp);
}

TEST_F(StationTest, FaultsOfTheStationAgainstTheRetryRule) {
  struct Case {
    const char* name;
    void (*set)(StationFaults&);
    int16_t result;
    uint32_t requests;  // what the station saw
  };
  const Case cases[] = {
      {"63 noise bytes", [](StationFaults& f) { f.noiseRate = 1, f.noiseBytes = 63; }, 0, 1},
      // Every attempt gives up in the noise; the rest of a reply is never
      // taken for the next attempt's.
      {"64 noise bytes", [](StationFaults& f) { f.noiseRate = 1, f.noiseBytes = 64; }, 1, 5},
      {"checksum", [](StationFaults& f) { f.badChecksumRate = 1; }, 1, 5},
      {"code", [](StationFaults& f) { f.wrongCodeRate = 1; }, 1, 5},
      {"length", [](StationFaults& f) { f.wrongLengthRate = 1; }, 1, 5},
      {"four silent requests", [](StationFaults& f) { f.silentRequests = 4; }, 0, 5},
      {"five silent requests", [](StationFaults& f) { f.silentRequests = 5; }, 1, 5},
  };
  for (const Case& c : cases) {
    StationFaults f;
    c.set(f);
    // A fresh wire for each case starts the request count and the faults anew, while the model
    // behind it keeps its state. Input left over from the previous case is discarded separately.
    station->wire = StationWire(&station->model, f);
    serialDiscardInput();
    int16_t state, flags, waiting;
    EXPECT_EQ(readStationStatus(state, flags, waiting), c.result) << c.name;
    EXPECT_EQ(station->wire.requestsSeen, c.requests) << c.name;
  }
  StationFaults noisy;
  noisy.noiseRate = 0.5;
  noisy.badChecksumRate = 0.3;
  station->wire = StationWire(&station->model, noisy);
  serialDiscardInput();
  int ok = 0;
  // Counts whole commands, not attempts: a noisy or corrupted reply is allowed as long as one of
  // the five attempts gets through.
  for (int i = 0; i < 50; ++i) {
    int16_t state, flags, waiting;
    ok += readStationStatus(state, flags, waiting) == 0;
  }
  EXPECT_EQ(ok, 50);
  // The silent station costs five receive bounds and five pauses.
  StationFaults silent;
  silent.silenceRate = 1;
  station->wire = StationWire(&station->model, silent);
  uint64_t start = clockNowMs();
  int16_t raw[16];
  EXPECT_EQ(readCurrentValues(raw), 1);
  EXPECT_EQ(clockNowMs() - start, 5 * (STATION_RECEIVE_TIMEOUT_MS + STATION_RETRY_PAUSE_MS));
}

// A station that reads the commands plainly: every 0x84 drops the oldest
// sample, whether or not it was offered. One fault strikes the n-th request
// of one code; the line forgets a request whose bytes pause for 100 ms.
struct StrictStation : SerialPeer {
  enum Fault { LATE_REPLY, NOISE_64, FALSE_SYNC_LEFT, CORRUPT_REPLY, LOST_REQUEST_BYTE };
  std::deque<uint32_t> queue;
  Fault fault = LATE_REPLY;
  uint8_t faultCode = 0;
  int faultAt = 0;  // 1-based count of requests of faultCode
  // Counted in two places: for LOST_REQUEST_BYTE as the code byte arrives, for the other faults in
  // answer(). The conditions test the fault first, so one request is not counted twice.
  int seenOfCode = 0;
  int requestsApplied = 0;
  Bytes current;
  Bytes held;  // a late reply, delivered once the next request begins
  std::deque<uint8_t> output;
  uint64_t lastByte = 0;
  bool dropNextByte = false;

  void receiveFromProgram(uint8_t byte) override {
    const uint64_t now = clockNowMs();
    // Without this, a request that lost its code byte would block the line. AA 83 00 D3 arrives as
    // AA 00 D3, D3 is taken for the length, and the station would swallow the following requests
    // while waiting for 215 bytes.
    if (!current.empty() && now - lastByte > 100) current.clear();
    lastByte = now;
    // A late reply is released at the first byte of the next request, after the program has thrown
    // away old input. It therefore stands in front of the new answer, where discarding before
    // sending cannot catch it.
    if (current.empty() && byte == 0xAA && !held.empty()) {
      output.insert(output.end(), held.begin(), held.end());
      held.clear();
    }
    if (current.size() == 1 && byte == faultCode && fault == LOST_REQUEST_BYTE &&
        ++seenOfCode == faultAt) {
      return;  // the code byte never arrives
    }
    if (current.empty() && byte != 0xAA) return;
    current.push_back(byte);
    if (current.size() < 4 || current.size() != size_t(current[2]) + 4) return;
    Bytes request = current;
    current.clear();
    uint8_t sum = 0;
    for (uint8_t b : request) sum = static_cast<uint8_t>(sum + b);
    // A damaged request gets no answer and changes nothing; requestsApplied counts just those that
    // pass this check.
    if (sum != 0) return;
    answer(request[1]);
  }
  void answer(uint8_t code) {
    ++requestsApplied;
    Bytes payload;
    // Fetching leaves the sample in the queue; it is dropped by the acknowledgement alone. An
    // empty queue is answered with a valid frame without payload, which the program reads as no
    // sample.
    if (code == STATION_FETCH_SAMPLE && !queue.empty()) {
      uint32_t t = queue.front();
      payload = {uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16), uint8_t(t >> 24)};
      payload.resize(SAMPLE_REPLY_BYTES, 0);
    } else if (code == STATION_ACKNOWLEDGE && !queue.empty()) {
      queue.pop_front();
    } else if (code == STATION_STATUS) {
      payload = {1, 1, uint8_t(queue.size()), 0};
    }
    Bytes reply = frame(code, payload);
    // By this point the request has already taken effect. A struck 0x84 has dropped its sample
    // even though the program sees no good reply, so sending 0x84 again would lose the next
    // sample.
    bool strike = code == faultCode && fault != LOST_REQUEST_BYTE && ++seenOfCode == faultAt;
    if (!strike) {
      output.insert(output.end(), reply.begin(), reply.end());
      return;
    }
    switch (fault) {
      case LATE_REPLY:
        held = reply;
        break;
      case NOISE_64:
        output.insert(output.end(), 64, 0x55);
        output.insert(output.end(), reply.begin(), reply.end());
        break;
      case FALSE_SYNC_LEFT:
        output.insert(output.end(), reply.begin(), reply.end());
        // These bytes look like the start of a fetch reply: sync, code 0x83 and length 0x24, the
        // 36 bytes of a sample. If they were not discarded, the next fetch would take them for its
        // own answer.
        for (uint8_t b : {0xAA, 0x83, 0x24, 0x01}) output.push_back(b);
        break;
      case CORRUPT_REPLY:
        reply.back() = static_cast<uint8_t>(reply.back() + 1);
        output.insert(output.end(), reply.begin(), reply.end());
        break;
      case LOST_REQUEST_BYTE:
        break;
    }
  }
  bool sendToProgram(uint8_t& byte) override {
    if (output.empty()) return false;
    byte = output.front();
    output.pop_front();
    return true;
  }
};

TEST(StrictStationLink, EveryFaultLosesAndRepeatsNothingAndTheLinkStaysInStep) {
  struct Case {
    const char* name;
    StrictStation::Fault fault;
    uint8_t code;
  };
  const Case cases[] = {
      {"late 0x83 reply", StrictStation::LATE_REPLY, STATION_FETCH_SAMPLE},
      {"late 0x84 reply", StrictStation::LATE_REPLY, STATION_ACKNOWLEDGE},
      {"64 noise bytes before 0x83", StrictStation::NOISE_64, STATION_FETCH_SAMPLE},
      {"64 noise bytes before 0x84", StrictStation::NOISE_64, STATION_ACKNOWLEDGE},
      {"false 0xAA left after 0x83", StrictStation::FALSE_SYNC_LEFT, STATION_FETCH_SAMPLE},
      {"false 0xAA left after 0x84", StrictStation::FALSE_SYNC_LEFT, STATION_ACKNOWLEDGE},
      {"corrupted 0x83 reply", StrictStation::CORRUPT_REPLY, STATION_FETCH_SAMPLE},
      {"corrupted 0x84 reply", StrictStation::CORRUPT_REPLY, STATION_ACKNOWLEDGE},
      {"lost 0x83 request byte", StrictStation::LOST_REQUEST_BYTE, STATION_FETCH_SAMPLE},
      {"lost 0x84 request byte", StrictStation::LOST_REQUEST_BYTE, STATION_ACKNOWLEDGE},
  };
  clockUseVirtual(true);
  for (const Case& c : cases) {
    for (int at = 1; at <= 3; ++at) {
      StrictStation station;
      for (uint32_t t = 1; t <= 6; ++t) station.queue.push_back(t);
      station.fault = c.fault;
      station.faultCode = c.code;
      station.faultAt = at;
      serialMapPeer(1, &station);
      ASSERT_EQ(openStationPort(1), 0);
      std::vector<uint32_t> got;
      // Six samples and the final empty fetch need seven rounds. The limit of 20 stops the test
      // from running on if a sample were repeated endlessly.
      for (int guard = 0; guard < 20; ++guard) {
        uint32_t stamp = 0;
        int16_t raw[16];
        int16_t r = fetchSample(stamp, raw);
        if (r == FETCH_NO_SAMPLE) break;
        ASSERT_EQ(r, 0) << c.name << " #" << at;
        got.push_back(stamp);
        ASSERT_EQ(acknowledgeSample(stamp), 0) << c.name << " #" << at;
      }
      EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6})) << c.name << " #" << at;
      // In step: each next request reads its own answer at the first attempt.
      for (uint8_t count = 2; count <= 4; ++count) {
        // The queue length changes each time, so a status reply left from an earlier request would
        // show the wrong count. Exactly one more applied request proves that no retry was needed.
        station.queue.assign(count, 7);
        const int applied = station.requestsApplied;
        int16_t state = 0, flags = 0, waiting = 0;
        EXPECT_EQ(readStationStatus(state, flags, waiting), 0) << c.name << " #" << at;
        EXPECT_EQ(waiting, count) << c.name << " #" << at;
        EXPECT_EQ(station.requestsApplied, applied + 1) << c.name << " #" << at;
      }
      // The station lives inside the loop body, so the port must let go of it before this round
      // ends.
      serialClose();
      serialMapPeer(1, nullptr);
    }
  }
}

}  // namespace
