/*
 * Checks the gateway's logic without sockets or a broker: names and JSON texts, the register map,
 * Modbus framing, the saved state and the outbox. The outbox tests feed records through
 * GatewayCore, hand the resulting blocks to a pretend client and return acknowledgements by
 * message id. They then look at the counts that would be saved. The small builders at the top
 * supply a measurement, samples and request frames with known contents, so the expected texts and
 * bytes can be written out in full.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/processing.h"
#include "gateway/gateway_core.h"
#include "gateway/gateway_model.h"
#include "gateway/gateway_state.h"
#include "gateway/modbus_request.h"
#include "gateway/register_map.h"
#include "platform/kamenicky.h"
#include "state/time_stamp.h"

namespace {

// The loop header has no increment because decodeUtf8 moves i past each character it reads. One
// character of any UTF-8 length becomes one byte.
std::string kamText(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) out += static_cast<char>(kam::fromUnicode(kam::decodeUtf8(utf8.data(), utf8.size(), i)));
  return out;
}

// Uses the first and third channel and leaves the second zeroed, so a mix-up between position in a
// list and channel number shows. The accents, the degree sign and the quotes exercise text
// conversion, topic cleaning and JSON escaping.
GatewayMeasurement twoChannels() {
  ChannelConfig channels[CHANNEL_COUNT] = {};
  std::strcpy(channels[0].name, kamText("Teplota").c_str());
  std::strcpy(channels[0].units, kamText("°C").c_str());
  channels[0].kind = CHANNEL_PHYSICAL;
  channels[0].decimals = 1;
  std::strcpy(channels[2].name, kamText("Tlak \"A\"").c_str());
  std::strcpy(channels[2].units, "kPa");
  channels[2].kind = CHANNEL_COMPUTED;
  char name[MEASUREMENT_NAME_SIZE] = {};
  std::strcpy(name, kamText("Zkouška kotle").c_str());
  return gatewayMeasurementFrom(name, channels);
}

// Fills just the two channels that twoChannels() puts in use; the others stay 0.
SampleRecord sample(uint32_t stamp, float a, float c) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  r.stationStamp = stamp;
  r.values[0] = a;
  r.values[2] = c;
  return r;
}

// Adding a small number moves the seconds on, so STAMP + 1 is 13:45:08.
const uint32_t STAMP = packTimeStamp(2027, 1, 2, 13, 45, 7);

TEST(GatewayModel, TopicSafeNames) {
  // Accents are dropped, and the space and the MQTT separator and wildcards become underscores.
  // Underscores at the ends are not left over from replaced characters, so "///" has nothing to
  // show and takes the fallback; ".." and a sign without a plain letter do too.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"Teplota", "Teplota"}, {"Žluťoučký kůň", "Zlutoucky_kun"}, {"a/b+c#d", "a_b_c_d"},
               {" x ", "x"},           {"..", "fb"},                        {"///", "fb"},
               {"v1.2-a_b", "v1.2-a_b"}, {"€", "fb"}};
  for (const auto& c : cases) EXPECT_EQ(gatewayTopicSafe(c.in, "fb"), c.out) << c.in;
}

TEST(GatewayModel, NamesReservedOrTakenTwiceGetTheirNumber) {
  ChannelConfig channels[CHANNEL_COUNT] = {};
  // The first two names both clean up to T_1, so the second gets its channel number: T_1_2. The
  // third would collide with the topic for notes and becomes note_3, which shows that the suffix
  // is the channel number and not a count of repeats. An empty name falls back to channel4.
  const char* names[4] = {"T/1", "T+1", "note", ""};
  for (int i = 0; i < 4; ++i) {
    std::strcpy(channels[i].name, names[i]);
    channels[i].kind = CHANNEL_PHYSICAL;
  }
  const GatewayMeasurement m = gatewayMeasurementFrom("", channels);
  EXPECT_EQ(m.topic, "measurement");
  EXPECT_EQ(m.channels[0].topic, "T_1");
  EXPECT_EQ(m.channels[1].topic, "T_1_2");
  EXPECT_EQ(m.channels[2].topic, "note_3");
  EXPECT_EQ(m.channels[3].topic, "channel4");
}

TEST(GatewayModel, SampleJsonCarriesTimeNamesUnitsValuesAndMarks) {
  const GatewayMeasurement m = twoChannels();
  // The unused second channel is left out, while the third keeps its number 3. A mark replaces the
  // value with null, so a reader cannot take the marker number for a measurement.
  EXPECT_EQ(gatewaySampleJson(m, sample(STAMP, 21.25f, VALUE_HIGH_MARK), 7),
            "{\"time\":\"2027-01-02T13:45:07\",\"measurement\":\"Zkouška kotle\",\"sample\":7,"
            "\"channels\":[{\"channel\":1,\"name\":\"Teplota\",\"unit\":\"°C\",\"value\":21.25,"
            "\"mark\":null},{\"channel\":3,\"name\":\"Tlak \\\"A\\\"\",\"unit\":\"kPa\","
            "\"value\":null,\"mark\":\"high\"}]}");
  // The marks change places here, and the tiny value shows that exponent form is accepted as a
  // JSON number.
  const std::string low = gatewaySampleJson(m, sample(STAMP, VALUE_LOW_MARK, 1e-7f), 1);
  EXPECT_NE(low.find("\"value\":null,\"mark\":\"low\""), std::string::npos) << low;
  EXPECT_NE(low.find("\"value\":1e-07,\"mark\":null"), std::string::npos) << low;
}

TEST(GatewayModel, NumbersReadBackToTheSameFloat) {
  // The list covers more digits than a short fixed format would keep, a fraction with no exact
  // binary form, the largest finite float and zero.
  for (float v : {12345678.0f, 1e-7f, -0.1f, 3.4028235e38f, 0.0f}) {
    const std::string t = gatewayNumberText(v);
    EXPECT_EQ(std::stof(t), v) << t;
    EXPECT_EQ(gatewayPlainValue(v), t);
  }
  // Plain topics have no separate mark field, so a mark and a real NaN both read "nan".
  EXPECT_EQ(gatewayPlainValue(VALUE_LOW_MARK), "nan");
  EXPECT_EQ(gatewayPlainValue(std::nanf("")), "nan");
}

TEST(GatewayModel, NoteAndCalibrationJson) {
  const GatewayMeasurement m = twoChannels();
  NoteRecord note = {};
  note.kind = RECORD_NOTE;
  note.stamp = STAMP;
  std::memset(note.text, 'x', NOTE_TEXT_BYTES);  // a full field has no NUL
  note.text[0] = '\n';
  EXPECT_EQ(gatewayNoteJson(m, note), "{\"time\":\"2027-01-02T13:45:07\",\"measurement\":"
                                      "\"Zkouška kotle\",\"text\":\"\\u000a" +
                                          std::string(NOTE_TEXT_BYTES - 1, 'x') + "\"}");
  CalibrationEventRecord e = {};
  e.kind = RECORD_CALIBRATION_EVENT;
  // Records count channels from 0 and the JSON from 1, so 2 is shown as channel 3.
  e.channel = 2;
  e.stamp = STAMP;
  e.alpha = 1.5f;
  e.beta = -2.0f;
  e.points[0] = 1;
  e.points[1] = 2;
  e.points[2] = 3;
  e.points[3] = 4;
  EXPECT_EQ(gatewayCalibrationJson(m, e),
            "{\"time\":\"2027-01-02T13:45:07\",\"measurement\":\"Zkouška kotle\",\"channel\":3,"
            "\"name\":\"Tlak \\\"A\\\"\",\"alpha\":1.5,\"beta\":-2,\"byHand\":false,\"points\":"
            "[{\"measured\":1,\"reference\":2},{\"measured\":3,\"reference\":4}]}");
  // An index with no channel behind it must not be used to look up a name: the number is still
  // reported, as 100, and the name is null.
  e.channel = 99;
  EXPECT_NE(gatewayCalibrationJson(m, e).find("\"channel\":100,\"name\":null"), std::string::npos);
}

TEST(GatewayRegisters, ValuesBitForBitInBothWordOrdersMarksAsNan) {
  const GatewayMeasurement m = twoChannels();
  const SampleRecord s = sample(STAMP, -21.125f, VALUE_LOW_MARK);
  for (int16_t order : {WORD_ORDER_HIGH_FIRST, WORD_ORDER_LOW_FIRST}) {
    RegisterMap map;
    // 70000 does not fit in 16 bits (65536 + 4464), so the sample count checks both words of the
    // pair.
    registerMapFill(map, &m, &s, 70000, 1798897507, order);
    EXPECT_EQ(registerMapWord32(map.words + REGISTER_VALUES, order), std::bit_cast<uint32_t>(-21.125f));
    // -21.125f is 0xC1A90000: the first register holds 0xC1A9 with the high word first and 0 with
    // the low word first.
    EXPECT_EQ(map.words[REGISTER_VALUES], order == WORD_ORDER_HIGH_FIRST ? 0xC1A9 : 0x0000);
    // Each channel takes two registers, so offset 4 is the third channel, which has a low mark,
    // and offset 2 the unused second one. Both read as NaN; the status words below tell them
    // apart.
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(registerMapWord32(map.words + 4, order))));
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(registerMapWord32(map.words + 2, order))));
    EXPECT_EQ(map.words[REGISTER_STATUS + 0], REGISTER_STATUS_IN_USE | REGISTER_STATUS_VALUE);
    EXPECT_EQ(map.words[REGISTER_STATUS + 1], 0);
    EXPECT_EQ(map.words[REGISTER_STATUS + 2], REGISTER_STATUS_IN_USE | REGISTER_STATUS_LOW);
    EXPECT_EQ(registerMapWord32(map.words + REGISTER_EPOCH, order), 1798897507u);
    const uint16_t calendar[6] = {2027, 1, 2, 13, 45, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map.words[REGISTER_CALENDAR + i], calendar[i]);
    EXPECT_EQ(registerMapWord32(map.words + REGISTER_SAMPLE_COUNT, order), 70000u);
  }
  RegisterMap map;
  // The low mark is covered in the loop; this one checks that the high mark sets its own status
  // bit.
  const SampleRecord high = sample(STAMP, VALUE_HIGH_MARK, 0);
  registerMapFill(map, &m, &high, 1, 0, WORD_ORDER_HIGH_FIRST);
  EXPECT_EQ(map.words[REGISTER_STATUS], REGISTER_STATUS_IN_USE | REGISTER_STATUS_HIGH);
}

TEST(GatewayRegisters, CoreGivesTheEpochOfTheStampAndKeepsTheHeartbeat) {
  GatewayCore core({});
  // Set before any measurement starts, so the check below fails if starting a measurement or
  // adding a record clears the whole map.
  registerMapSetHeartbeat(core.registers, 41);
  core.beginMeasurement("f", twoChannels());
  // The expected epoch is 20820 whole days of 86400 seconds since 1970 plus 49507 seconds for
  // 13:45:07, which makes 1798897507.
  const SampleRecord s = sample(STAMP, 1, 2);
  core.addRecords(&s, 1, nullptr, 0, nullptr, 0);
  // 2027-01-02 13:45:07 read as UTC.
  EXPECT_EQ(registerMapWord32(core.registers.words + REGISTER_EPOCH, WORD_ORDER_HIGH_FIRST),
            1798897507u);
  EXPECT_EQ(core.registers.words[REGISTER_HEARTBEAT], 41);
  EXPECT_TRUE(core.registersChanged);
}

std::vector<uint8_t> request(uint8_t function, uint16_t address, uint16_t quantity,
                             uint8_t unit = 1) {
  // Transaction id, protocol 0, then length 6 for the unit, the function and two 16-bit fields: 12
  // bytes in all. For the single-write functions the last field carries the value instead of a
  // quantity.
  return {0x12, 0x34, 0, 0, 0, 6, unit, function, uint8_t(address >> 8), uint8_t(address),
          uint8_t(quantity >> 8), uint8_t(quantity)};
}

TEST(GatewayModbus, RequestsAndTheirAnswers) {
  uint16_t words[REGISTER_COUNT];
  // Each word has 1 in its high byte and its own address in the low one, so a reply shows which
  // registers were read: two from address 1 give 1, 1, 1, 2.
  for (int i = 0; i < REGISTER_COUNT; ++i) words[i] = static_cast<uint16_t>(0x0100 + i);
  const ModbusRegisters regs{words, REGISTER_COUNT, 1};
  // Refusals echo the function with the top bit set, 6 becoming 0x86, followed by the exception
  // code: 1 for the function, 2 for the address, 3 for the quantity, 0x0B for another unit. A read
  // may ask for at most 125 registers, so 126 is refused. Frames whose header or length
  // contradicts itself close the connection, since the start of the next frame can no longer be
  // found. A frame that is merely incomplete waits for more.
  const struct {
    const char* what;
    std::vector<uint8_t> in;
    int16_t outcome;
    std::vector<uint8_t> reply;
  } cases[] = {
      {"holding", request(3, 1, 2), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 7, 1, 3, 4, 1, 1, 1, 2}},
      {"input, last register", request(4, REGISTER_COUNT - 1, 1), MODBUS_ANSWER,
       {0x12, 0x34, 0, 0, 0, 5, 1, 4, 2, 1, REGISTER_COUNT - 1}},
      {"write single", request(6, 0, 7), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 3, 1, 0x86, 1}},
      {"write multiple", {0x12, 0x34, 0, 0, 0, 9, 1, 16, 0, 0, 0, 1, 2, 0, 5}, MODBUS_ANSWER,
       {0x12, 0x34, 0, 0, 0, 3, 1, 0x90, 1}},
      {"write coil", request(5, 0, 0xFF00), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 3, 1, 0x85, 1}},
      {"past the map", request(3, REGISTER_COUNT - 1, 2), MODBUS_ANSWER,
       {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 2}},
      {"no registers", request(3, 0, 0), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 3}},
      {"too many", request(4, 0, 126), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 3, 1, 0x84, 3}},
      {"other unit", request(3, 0, 1, 7), MODBUS_ANSWER, {0x12, 0x34, 0, 0, 0, 3, 7, 0x83, 0x0B}},
      {"short header", {0x12, 0x34, 0, 0, 0}, MODBUS_NEED_MORE, {}},
      {"short body", {0x12, 0x34, 0, 0, 0, 6, 1, 3, 0}, MODBUS_NEED_MORE, {}},
      {"protocol not 0", {0x12, 0x34, 0, 1}, MODBUS_CLOSE, {}},
      {"length 0", {0x12, 0x34, 0, 0, 0, 0, 1, 3}, MODBUS_CLOSE, {}},
      {"length 1", {0x12, 0x34, 0, 0, 0, 1, 1}, MODBUS_CLOSE, {}},
      {"length past a frame", {0x12, 0x34, 0, 0, 0x01, 0x00, 1, 3}, MODBUS_CLOSE, {}},
      {"read with a long PDU", {0x12, 0x34, 0, 0, 0, 7, 1, 3, 0, 0, 0, 1, 9}, MODBUS_CLOSE, {}},
      {"read with a short PDU", {0x12, 0x34, 0, 0, 0, 5, 1, 3, 0, 0, 0}, MODBUS_CLOSE, {}},
      {"an exception as a request", {0x12, 0x34, 0, 0, 0, 3, 1, 0x83, 2}, MODBUS_CLOSE, {}},
      {"function 0", {0x12, 0x34, 0, 0, 0, 2, 1, 0}, MODBUS_CLOSE, {}},
  };
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so the checks fail if the call leaves it unset.
    size_t consumed = 99;
    std::vector<uint8_t> reply;
    EXPECT_EQ(modbusHandle(c.in.data(), c.in.size(), regs, consumed, reply), c.outcome) << c.what;
    if (c.outcome == MODBUS_ANSWER) {
      EXPECT_EQ(reply, c.reply) << c.what;
      EXPECT_EQ(consumed, c.in.size()) << c.what;
    } else {
      // Nothing is consumed from an incomplete frame, so the caller can offer the same bytes again
      // once more have arrived.
      EXPECT_EQ(consumed, 0u) << c.what;
    }
  }
}

TEST(GatewayModbus, RequestsBackToBackAreTakenOneByOne) {
  uint16_t words[REGISTER_COUNT] = {7, 8};
  std::vector<uint8_t> in = request(3, 0, 1);
  const std::vector<uint8_t> second = request(4, 1, 1);
  in.insert(in.end(), second.begin(), second.end());
  // Two whole frames of 12 bytes and one stray byte: the calls must take 12, then 12, then report
  // that the last byte is not enough.
  in.push_back(0x12);  // the start of a third
  size_t consumed = 0;
  std::vector<uint8_t> reply;
  const ModbusRegisters regs{words, REGISTER_COUNT, 1};
  ASSERT_EQ(modbusHandle(in.data(), in.size(), regs, consumed, reply), MODBUS_ANSWER);
  // The last byte of a reply is the low byte of the last register read, here word 0 with value 7.
  EXPECT_EQ(reply.back(), 7);
  ASSERT_EQ(consumed, 12u);
  ASSERT_EQ(modbusHandle(in.data() + 12, in.size() - 12, regs, consumed, reply), MODBUS_ANSWER);
  EXPECT_EQ(reply.back(), 8);
  EXPECT_EQ(modbusHandle(in.data() + 24, 1, regs, consumed, reply), MODBUS_NEED_MORE);
}

TEST(GatewayState, TextReadsBack) {
  // The format has one entry per line, so the second key, with a backslash and both kinds of line
  // break, reads back only if they are escaped.
  const std::vector<GatewayAck> acks = {{"/data/A.KDT|Zkouška|1a2b", {12, 3, 1}, 0x5a0b1c2d},
                                        {"odd\\name\nwith\rbreaks", {0, 0, 0}, 0}};
  std::vector<GatewayAck> back;
  ASSERT_TRUE(gatewayStateParse(gatewayStateText(acks), back));
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].key, acks[i].key);
    for (int k = 0; k < GATEWAY_KINDS; ++k) EXPECT_EQ(back[i].counts[k], acks[i].counts[k]);
    EXPECT_EQ(back[i].lastSampleStamp, acks[i].lastSampleStamp);
  }
  // Starts with entries in it to show that a successful parse replaces the list and does not add
  // to it.
  std::vector<GatewayAck> none = acks;
  EXPECT_TRUE(gatewayStateParse("kvor-gateway state 1\n", none));
  EXPECT_TRUE(none.empty());
  std::vector<GatewayAck> one;
  // Three decimal counts, the stamp in hexadecimal and the key: 1f reads as 31.
  EXPECT_TRUE(gatewayStateParse("kvor-gateway state 1\n4 5 6 1f k\n", one));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].counts[2], 6u);
  EXPECT_EQ(one[0].lastSampleStamp, 0x1fu);
}

TEST(GatewayState, OtherTextIsRefusedAndChangesNothing) {
  // In order: empty text, another format number, a header without its line end, a missing key, a
  // count that is no number, a stamp that is not hexadecimal, too few fields, an unknown escape
  // and a last line without its end. The last one is what a file cut off while being written looks
  // like.
  const char* bad[] = {"", "kvor-gateway state 2\n", "kvor-gateway state 1",
                       "kvor-gateway state 1\n12 0 0 ab\n", "kvor-gateway state 1\nx 0 0 1 k\n",
                       "kvor-gateway state 1\n1 0 0 zz k\n", "kvor-gateway state 1\n1 0 k\n",
                       "kvor-gateway state 1\n1 0 0 1 bad\\q\n", "kvor-gateway state 1\n1 0 0 1 k"};
  for (const char* text : bad) {
    // The entry is there to be kept: a refused text must leave the caller's list as it was.
    std::vector<GatewayAck> acks = {{"kept", {1, 0, 0}, 2}};
    EXPECT_FALSE(gatewayStateParse(text, acks)) << text;
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].key, "kept");
  }
}

// Hands every block the window allows to a pretend client; message ids count up.
std::vector<int> sendAll(Outbox& box, size_t window, int& nextId,
                         std::vector<std::string>* topics = nullptr) {
  std::vector<int> ids;
  // Ends when the outbox has nothing more to hand out, either because the window is full or
  // because no block is left.
  while (Outbox::Block* b = box.nextToSend(window)) {
    std::vector<int> blockIds;
    for (const OutMessage& m : box.messagesToSend(*b)) {
      if (topics) topics->push_back(m.topic + "=" + m.payload);
      blockIds.push_back(nextId);
      // nextId belongs to the caller and goes on across calls, so a message that is sent again
      // gets a new id.
      ids.push_back(nextId++);
    }
    // These ids are what acknowledge() is later called with; the block counts as done when all of
    // them have come back.
    box.markSent(*b, blockIds);
  }
  return ids;
}

// Adds samples one call at a time, as a growing file would deliver them. The value of the first
// channel equals the index, so a payload tells which sample it came from.
void addSamples(GatewayCore& core, int from, int to) {
  for (int i = from; i < to; ++i) {
    const SampleRecord s = sample(STAMP + static_cast<uint32_t>(i), float(i), 0);
    core.addRecords(&s, 1, nullptr, 0, nullptr, 0);
  }
}

TEST(GatewayOutbox, AcknowledgedInFileOrderWhateverOrderTheAcksCome) {
  GatewayCoreOptions o;
  o.fromStart = true;
  GatewayCore core(o);
  core.beginMeasurement("f", twoChannels());
  addSamples(core, 0, 3);
  int id = 1;
  std::vector<std::string> topics;
  const std::vector<int> ids = sendAll(core.outbox, 10, id, &topics);
  // Three JSON messages and the current values of the newest sample only.
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(topics[0].rfind("kvor/Zkouska_kotle/sample={", 0), 0u) << topics[0];
  EXPECT_EQ(topics[3], "kvor/Zkouska_kotle/Teplota=2");
  EXPECT_EQ(topics[4], "kvor/Zkouska_kotle/Tlak_A=0");
  // The second sample is confirmed while the first is still open, so the saved count must not
  // move; otherwise a restart would skip the first.
  EXPECT_FALSE(core.outbox.acknowledge(ids[1]));
  ASSERT_EQ(core.acknowledgedList().size(), 1u);  // known, nothing acknowledged yet
  EXPECT_EQ(core.acknowledgedList()[0].counts[GATEWAY_KIND_SAMPLE], 0u);
  // Closing the gap releases both samples at once, and the count goes from 0 to 2.
  EXPECT_TRUE(core.outbox.acknowledge(ids[0]));
  ASSERT_EQ(core.acknowledgedList().size(), 1u);
  EXPECT_EQ(core.acknowledgedList()[0].counts[GATEWAY_KIND_SAMPLE], 2u);
  // The newest block consists of three messages: its JSON and two current values. Whatever their
  // order, the first two confirmations return false and the last one completes it.
  EXPECT_FALSE(core.outbox.acknowledge(ids[3]));
  EXPECT_FALSE(core.outbox.acknowledge(ids[2]));
  EXPECT_TRUE(core.outbox.acknowledge(ids[4]));
  EXPECT_EQ(core.acknowledgedList()[0].counts[GATEWAY_KIND_SAMPLE], 3u);
  EXPECT_EQ(core.acknowledgedList()[0].lastSampleStamp, STAMP + 2);
  EXPECT_EQ(core.outbox.waiting(), 0u);
}

TEST(GatewayOutbox, ALostConnectionSendsWhatWasInFlightAgainWithinTheWindow) {
  GatewayCoreOptions o;
  o.fromStart = true;
  GatewayCore core(o);
  core.beginMeasurement("f", twoChannels());
  addSamples(core, 0, 5);
  int id = 1;
  std::vector<int> ids = sendAll(core.outbox, 2, id);
  EXPECT_EQ(ids.size(), 2u);  // two JSON messages: newer samples wait behind them
  EXPECT_EQ(core.outbox.nextToSend(2), nullptr);
  // Sample 1 is confirmed and sample 2 is still in flight when the connection goes, so sending
  // resumes at 2. Four JSON messages and two current values then make the six expected below.
  core.outbox.acknowledge(ids[0]);
  core.outbox.rewind();
  std::vector<std::string> topics;
  ids = sendAll(core.outbox, 100, id, &topics);
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_NE(topics[0].find("\"sample\":2,"), std::string::npos) << topics[0];
  for (int i : ids) core.outbox.acknowledge(i);
  EXPECT_EQ(core.acknowledgedList()[0].counts[GATEWAY_KIND_SAMPLE], 5u);
  // An id that was never handed out is ignored, as a late confirmation might be.
  EXPECT_FALSE(core.outbox.acknowledge(12345));
}

TEST(GatewayOutbox, PublishingStartsAfterStartUpOrWhereTheStateSays) {
  const struct {
    const char* what;
    bool fromStart;
    uint64_t remembered;  // 0 = no state
    // Counts the samples skipped, so the first one sent has this number plus 1. With 4 samples
    // read at start-up and 2 added later, 6 minus this number are waiting: 2 in the first case, 4
    // when the state says 2.
    uint64_t firstPublished;
  } cases[] = {{"only what is new", false, 0, 4},
               {"from the start", true, 0, 0},
               {"from the state", false, 2, 2},
               {"from the start whatever the state", true, 2, 0}};
  for (const auto& c : cases) {
    GatewayCoreOptions o;
    o.fromStart = c.fromStart;
    GatewayCore core(o);
    const GatewayMeasurement m = twoChannels();
    if (c.remembered)
      core.setAcknowledged({{"f|" + m.name + "|" + [] {
                               // The state's key is file, measurement name and the first sample's
                               // stamp in hexadecimal; eight digits and the NUL fill the array.
                               char t[9];
                               std::snprintf(t, sizeof t, "%x", STAMP);
                               return std::string(t);
                             }(),
                             {c.remembered, 0, 0}, 0}});
    core.beginMeasurement("f", m);
    addSamples(core, 0, 4);
    core.outbox.changed = false;
    // Marks the end of what the file already held. Samples before this point are counted but,
    // without a state or fromStart, not published.
    core.caughtUp();
    // Where publishing starts is remembered at once, acknowledged or not.
    EXPECT_TRUE(core.outbox.changed) << c.what;
    ASSERT_EQ(core.acknowledgedList().size(), 1u) << c.what;
    // When everything is sent again from the start, the remembered count stays at 2 and does not
    // fall back to 0.
    EXPECT_EQ(core.acknowledgedList()[0].counts[GATEWAY_KIND_SAMPLE],
              c.fromStart ? c.remembered : c.firstPublished)
        << c.what;
    addSamples(core, 4, 6);
    EXPECT_EQ(core.outbox.waiting(), 6 - c.firstPublished) << c.what;
    EXPECT_EQ(core.sampleCount(), 6u) << c.what;
    int id = 1;
    std::vector<std::string> topics;
    sendAll(core.outbox, 100, id, &topics);
    ASSERT_FALSE(topics.empty()) << c.what;
    EXPECT_NE(topics[0].find("\"sample\":" + std::to_string(c.firstPublished + 1) + ","),
              std::string::npos)
        << c.what << ": " << topics[0];
  }
}

TEST(GatewayOutbox, ANewMeasurementInTheFileIsPublishedWhole) {
  GatewayCore core({});
  core.beginMeasurement("f", twoChannels());
  addSamples(core, 0, 3);
  core.caughtUp();
  EXPECT_EQ(core.outbox.waiting(), 0u);
  // Same file and same name, but this measurement begins after start-up was over, so none of it
  // counts as old. Numbering starts again, hence a count of 2 and not 5.
  core.beginMeasurement("f", twoChannels());
  addSamples(core, 100, 102);
  EXPECT_EQ(core.outbox.waiting(), 2u);
  EXPECT_EQ(core.sampleCount(), 2u);
}

TEST(GatewayOutbox, NotesAndCalibrationsGoInFileOrderAndDiscoveryPerChannel) {
  GatewayCoreOptions o;
  o.fromStart = true;
  o.discovery = true;
  // The prefix has a slash and a space: topics keep it as written, while the discovery id turns it
  // into kvor_st_1.
  o.topicPrefix = "kvor/st 1";
  GatewayCore core(o);
  core.beginMeasurement("f", twoChannels());
  NoteRecord note = {};
  note.kind = RECORD_NOTE;
  note.stamp = STAMP;
  std::strcpy(note.text, "start");
  CalibrationEventRecord e = {};
  e.kind = RECORD_CALIBRATION_EVENT;
  e.stamp = STAMP + 1;
  const SampleRecord s[2] = {sample(STAMP, 1, 2), sample(STAMP + 1, 3, 4)};
  // The three kinds arrive in separate arrays and are merged by stamp. At equal stamps the note
  // and the calibration go before the sample, which gives note, sample, calibration, sample.
  core.addRecords(s, 2, &note, 1, &e, 1);
  int id = 1;
  std::vector<std::string> topics;
  sendAll(core.outbox, 100, id, &topics);
  // Two discovery messages, four records and the two current values of the newest sample.
  ASSERT_EQ(topics.size(), 8u);
  EXPECT_EQ(topics[0].rfind("homeassistant/sensor/kvor_st_1/Zkouska_kotle_Teplota/config={", 0), 0u)
      << topics[0];
  EXPECT_NE(topics[0].find("\"state_topic\":\"kvor/st 1/Zkouska_kotle/Teplota\""),
            std::string::npos);
  EXPECT_NE(topics[0].find("\"unit_of_measurement\":\"°C\""), std::string::npos);
  // A marked value is published as the text "nan", which this template turns into no value at the
  // receiving end.
  EXPECT_NE(topics[0].find("\"value_template\":\"{{ none if value == 'nan' else value }}\""),
            std::string::npos);
  EXPECT_EQ(topics[1].rfind("homeassistant/sensor/kvor_st_1/Zkouska_kotle_Tlak_A/config=", 0), 0u);
  EXPECT_EQ(topics[2].rfind("kvor/st 1/Zkouska_kotle/note={", 0), 0u);
  EXPECT_EQ(topics[3].rfind("kvor/st 1/Zkouska_kotle/sample={", 0), 0u);
  EXPECT_EQ(topics[4].rfind("kvor/st 1/Zkouska_kotle/calibration={", 0), 0u);
  EXPECT_EQ(topics[5].rfind("kvor/st 1/Zkouska_kotle/sample={", 0), 0u);
  EXPECT_EQ(topics[7], "kvor/st 1/Zkouska_kotle/Tlak_A=4");
}

}  // namespace
