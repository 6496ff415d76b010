// kvor-gateway as it runs: a data file of the program's own header that a
// helper appends whole blocks to, a broker of the test's own, a Modbus
// client; the gateway stopped in order, killed, restarted.

#include <gtest/gtest.h>
#include <modbus.h>
#include <sys/wait.h>

#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gateway/gateway_model.h"
#include "gateway/register_map.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "services.h"
#include "state/state.h"
#include "support/export_fixture.h"
#include "support/tool_options.h"
#include "ui/system.h"

using namespace gatewaytest;

namespace {

// Starts the built kvor-gateway as a child process and judges it from outside: by the messages a
// subscriber gets, the Modbus registers, its log, its state file and its exit status. The fixture
// lets the program's own code create the data file, and the tests append records to it, keeping
// copies in samples for comparison. Records present before the start are not published unless
// --from-start or the saved state calls for it, so tests that need new records wait for a sign of
// life before appending. The child runs in its own time, so results are polled for.
std::string gatewayProgram() {
  return std::string(KVOR_BINARY_DIR) + "/kvor-gateway";
}

// values[0] steps by a sixteenth, exact in a float: i = 9 gives 15.5625. values[1] is the low mark
// when i % 5 is 2, so for samples 3, 8, 13 and so on, and otherwise i times 1.1. values[2] stays
// zero; the tests expect channel 3 to be not in use.
SampleRecord sampleAt(int i) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  r.stationStamp = exportfixture::stamp(24, 8 + i / 3600, i / 60 % 60, i % 60);
  r.values[0] = 15.0f + static_cast<float>(i) / 16;
  r.values[1] = i % 5 == 2 ? VALUE_LOW_MARK : static_cast<float>(i) * 1.1f;
  r.values[3] = 20.9f;
  return r;
}

class GatewayProgram : public ::testing::Test {
 protected:
  // The order matters: the drive is mounted before anything uses C:, the configuration is reset
  // before it is filled in, and name, channels, directory and file name are all set before
  // DataFile::create(), which takes no arguments and works from these globals.
  void SetUp() override {
    drive.mount('C');
    // One is added so that even error code 0 leaves a value other than zero.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(measurementSettings.measurementName, exportfixture::kamText("Zkouška").c_str());
    exportfixture::configureChannels();
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "RUN.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    statePath = (drive / "state" / "gateway.state").string();
  }
  void TearDown() override {
    // The child goes first, so that it is not still reading the drive while the rest is taken
    // down. This also runs when an ASSERT has ended the test early.
    stopProcess(gateway, SIGKILL);
    exportfixture::closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
  }
  std::string file() const { return (drive / "RUN.KDT").string(); }
  // Another data file in the directory, of the named measurement.
  std::string createFile(const char* name, const char* measurement) {
    // The globals keep these values afterwards; files created earlier have their own header and
    // are not touched.
    std::strcpy(measurementSettings.measurementName, exportfixture::kamText(measurement).c_str());
    std::strcpy(dataFileName, name);
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_EQ(DataFile::create(), 0);
    return (drive / name).string();
  }
  // Whole blocks at the end of the file, as the program appends them.
  void append(int from, int to, const std::string& to_file = "") {
    std::ofstream out(to_file.empty() ? file() : to_file, std::ios::binary | std::ios::app);
    // Each record is also added to samples, whichever file it goes to. Sample n is therefore
    // samples[n - 1] only in tests that append one unbroken range from 0.
    for (int i = from; i < to; ++i) {
      samples.push_back(sampleAt(i));
      out.write(reinterpret_cast<const char*>(&samples.back()), sizeof(SampleRecord));
      // Flushed record by record, so that the running gateway can see each one at once and the
      // stream's buffer does not decide where a write ends.
      out.flush();
    }
  }
  void appendNote(uint32_t stamp, const char* text) {
    // The note is laid into a zeroed block of full size, because the file grows by whole blocks
    // and the bytes after the note must be defined.
    uint8_t block[DATA_FILE_BLOCK_BYTES] = {};
    NoteRecord note = {};
    note.kind = RECORD_NOTE;
    note.stamp = stamp;
    const std::string kam = exportfixture::kamText(text);
    // Longer text is cut to the field; a text that fills it exactly leaves no closing zero.
    std::memcpy(note.text, kam.data(), std::min(kam.size(), sizeof note.text));
    std::memcpy(block, &note, sizeof note);
    std::ofstream(file(), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(block), sizeof block);
  }
  void startGateway(const std::vector<std::string>& options, const std::string& path = "") {
    // The state path is the same for each start within a test, which is what lets a restarted
    // gateway go on from its predecessor's counts. The data path comes last, the whole directory
    // if none is given.
    std::vector<std::string> args = {gatewayProgram(), "--state", statePath};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path.empty() ? drive.string() : path);
    gateway = spawn(args, (drive / "gateway.log").string());
  }
  std::string log() const { return fileText(drive / "gateway.log"); }

  TempDrive drive;
  std::string statePath;
  std::vector<SampleRecord> samples;
  pid_t gateway = -1;
};

// Sample numbers received, first arrivals only, in their order.
std::vector<long> firstArrivals(Subscriber& s, const std::string& topic) {
  std::vector<long> out;
  std::set<long> seen;
  // The set only tells whether a number is new; out keeps the order of arrival, so samples out of
  // order still show up in expectRun.
  for (const std::string& p : s.on(topic))
    if (seen.insert(sampleNumber(p)).second) out.push_back(sampleNumber(p));
  return out;
}

// False while nothing has arrived. It looks at the latest first arrival alone; gaps before it are
// left to expectRun.
bool upTo(Subscriber& s, const std::string& topic, long last) {
  const std::vector<long> got = firstArrivals(s, topic);
  return !got.empty() && got.back() >= last;
}

// Ignores repeats but no gap and no wrong order: 6 to 55 must be exactly 50 numbers, each one
// above the last. Tests that allow no repeats check the raw message count as well.
void expectRun(Subscriber& s, const std::string& topic, long first, long last) {
  const std::vector<long> got = firstArrivals(s, topic);
  ASSERT_EQ(got.size(), static_cast<size_t>(last - first + 1));
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], first + static_cast<long>(i));
}

TEST_F(GatewayProgram, MqttEverySampleOnceThenOutagesAndAKillLoseNothing) {
  if (Broker::program().empty()) GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
  TestDirectory brokerDir("broker");
  Broker broker(brokerDir);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "program-subscriber");
  ASSERT_TRUE(waitFor([&] { return sub.subscribed(); }, briefly));
  // The topic carries the measurement's name without its diacritics, while the JSON text below
  // keeps them.
  const std::string topic = "kvor/st/Zkouska/sample";
  const std::vector<std::string> options = {
      "--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()), "--topic-prefix", "kvor/st"};
  append(0, 5);  // there before the start: not published
  startGateway(options);
  // The first status shows that the gateway is running and connected. Records appended before it
  // had looked at the file could be taken for old content and never be published.
  ASSERT_TRUE(waitFor([&] { return !sub.on("kvor/st/status").empty(); }, briefly)) << log();
  for (int i = 5; i < 55; i += 5) {
    append(i, i + 5);
    // After append(25, 30) the last record is samples[29], whose stamp the note shares; the
    // expected JSON below uses the same element.
    if (i == 25) appendNote(samples.back().stationStamp, "Přiložen vzorek");
  }
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 55); }, briefly)) << log();
  // Fatal, because the next check reads element 0. The note was appended before sample 31, so it
  // is expected to be there once sample 55 is.
  ASSERT_EQ(sub.on("kvor/st/Zkouska/note").size(), 1u);
  EXPECT_EQ(sub.on("kvor/st/Zkouska/note")[0],
            "{\"time\":\"" + gatewayIsoTime(samples[29].stationStamp) +
                "\",\"measurement\":\"Zkouška\",\"text\":\"Přiložen vzorek\"}");
  // The five records held at the start are not sent but are counted, so the numbers begin at 6.
  expectRun(sub, topic, 6, 55);
  EXPECT_EQ(sub.on(topic).size(), 50u);  // once each
  for (const std::string& p : sub.on(topic)) {
    const SampleRecord& s = samples[static_cast<size_t>(sampleNumber(p) - 1)];
    EXPECT_NE(p.find("\"name\":\"Teplota\",\"unit\":\"°C\",\"value\":" +
                     gatewayNumberText(s.values[0]) + ","),
              std::string::npos)
        << p;
    // Compared by bit pattern, which works whatever kind of float the mark is. Sample 8 is such a
    // case: i = 7, and 7 % 5 is 2.
    if (std::bit_cast<uint32_t>(s.values[1]) == VALUE_LOW_MARK_BITS) {
      EXPECT_NE(p.find("\"name\":\"CO\",\"unit\":\"mg/m3\",\"value\":null,\"mark\":\"low\""),
                std::string::npos)
          << p;
    }
  }
  // The plain topic ends with the newest value: 15 + 54 / 16 = 18.375.
  EXPECT_EQ(sub.on("kvor/st/Zkouska/Teplota").back(), gatewayNumberText(samples[54].values[0]));

  // Killed without a word: the will says offline; restarted, it goes on from its state.
  stopProcess(gateway, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return sub.on("kvor/st/status").back() == "offline"; }, briefly));
  // These twenty are in the file before the restart, like the first five were, but now the state
  // knows the file, so they are published. A killed gateway may have sent more than it saved,
  // hence no check for repeats from here on.
  append(55, 75);
  startGateway(options);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 75); }, briefly)) << log();
  expectRun(sub, topic, 6, 75);

  // The broker away for a while, records coming all the time.
  broker.stop();
  // Appended before the gateway has reported the loss; the ten further down come after it. Both
  // groups have to survive.
  append(75, 90);
  ASSERT_TRUE(waitFor([&] { return log().find("connection lost") != std::string::npos; }, briefly))
      << log();
  append(90, 100);
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 100); }, briefly, 30000)) << log();
  expectRun(sub, topic, 6, 100);

  // SIGTERM: offline, the state written, status 0.
  const int status = stopProcess(gateway, SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
  // The broker hands the last word on to the subscriber in its own time.
  EXPECT_TRUE(waitFor([&] { return sub.on("kvor/st/status").back() == "offline"; }, briefly))
      << sub.on("kvor/st/status").back();
  const std::string state = fileText(statePath);
  // The 100 includes the five samples that were never published, as the count is a position in the
  // file. The newline in front keeps a longer number that ends in 100 from matching.
  EXPECT_NE(state.find("\n100 1 0 "), std::string::npos) << state;  // samples, notes, events
}

TEST_F(GatewayProgram, MqttOverTlsWithAPasswordFromAFileOrTheEnvironment) {
  if (Broker::program().empty() || findProgram("openssl").empty() ||
      findProgram("mosquitto_passwd").empty())
    GTEST_SKIP() << "mosquitto, mosquitto_passwd or openssl is not installed";
  TestDirectory brokerDir("broker");
  const std::string d = brokerDir.string();
  // A certificate authority of the test's own and the broker's certificate for this machine.
  std::ofstream(brokerDir / "san.txt") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
  // The steps are joined with &&, so the first failure ends the chain and gives the status. The
  // authority signs the broker's certificate, and the names in san.txt have to cover localhost,
  // the host the gateway is told to connect to.
  const std::string make =
      "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
      "-days 2 -subj /CN=kvor-test-ca && openssl req -newkey rsa:2048 -nodes -keyout server.key "
      "-out server.csr -subj /CN=localhost && openssl x509 -req -in server.csr -CA ca.pem "
      "-CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile san.txt && "
      "mosquitto_passwd -b -c passwd station1 'tajné heslo' && chmod 0600 passwd";
  // The parentheses send the output of the whole chain to the log, not just that of its last
  // command.
  ASSERT_EQ(std::system(("(" + make + ") >" + d + "/openssl.log 2>&1").c_str()), 0) << fileText(brokerDir / "openssl.log");
  const int tlsPort = freePort();
  Broker broker(brokerDir);
  // Adds a second listener with TLS and a password to the broker. The gateway uses this one, while
  // the subscriber stays on the broker's own port.
  broker.extra = "listener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + d +
                 "/ca.pem\ncertfile " + d + "/server.pem\nkeyfile " + d +
                 "/server.key\nallow_anonymous false\npassword_file " + d + "/passwd\n";
  ASSERT_TRUE(broker.start()) << fileText(brokerDir / "mosquitto.log");
  // The broker having started does not show that the added listener is open too, so it is tried
  // separately.
  ASSERT_TRUE(waitFor([&] { return canConnect(tlsPort); }, briefly));
  Subscriber sub(broker.port(), "tls-subscriber");
  ASSERT_TRUE(waitFor([&] { return sub.subscribed(); }, briefly));
  std::ofstream(drive / "password") << "tajné heslo\nsecond line is not part of it\n";
  // --from-start publishes what the file already holds, so the three samples appended before the
  // start are expected as numbers 1 to 3.
  const std::vector<std::string> options = {
      "--mqtt", "mqtts://station1@localhost:" + std::to_string(tlsPort), "--mqtt-ca",
      d + "/ca.pem", "--topic-prefix", "tls", "--from-start"};
  append(0, 3);

  // A wrong password from the environment: refused, said so, nothing published.
  setenv("KVOR_MQTT_PASSWORD", "wrong", 1);
  startGateway(options);
  // The child took its copy of the environment when it was started. Removing the variable now
  // keeps it out of the second run, which must get its password from the file alone.
  unsetenv("KVOR_MQTT_PASSWORD");
  ASSERT_TRUE(waitFor([&] { return log().find("refused") != std::string::npos; }, briefly)) << log();
  EXPECT_EQ(log().find("wrong"), std::string::npos) << "the password is never logged";
  // A refused connection publishes nothing, not even a status.
  EXPECT_TRUE(sub.on("tls/status").empty());
  stopProcess(gateway);

  // The right one from a file.
  std::vector<std::string> withFile = options;
  // The file holds two lines and only the first is the password, so a successful login also shows
  // that the rest is left out.
  withFile.push_back("--mqtt-password-file");
  withFile.push_back((drive / "password").string());
  startGateway(withFile);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, "tls/Zkouska/sample", 3); }, briefly)) << log();
  expectRun(sub, "tls/Zkouska/sample", 1, 3);
  EXPECT_EQ(sub.on("tls/status").back(), "online");
}

// The parameter chooses how the gateway watches the file: true adds --polling, false leaves the
// default.
class GatewayProgramWatch : public GatewayProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(GatewayProgramWatch, ModbusRegistersFollowTheFile) {
  append(0, 3);
  const int port = freePort();
  // Unit 5 and cdab are set explicitly here, so the client below has to address unit 5 and read
  // the low word of each pair first.
  std::vector<std::string> options = {"--modbus", std::to_string(port), "--unit-id", "5",
                                      "--word-order", "cdab", "--verbose"};
  if (GetParam()) options.push_back("--polling");
  startGateway(options);
  ASSERT_TRUE(waitFor([&] { return canConnect(port); }, briefly)) << log();
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_set_slave(ctx, 5);
  ASSERT_EQ(modbus_connect(ctx), 0);
  uint16_t words[REGISTER_COUNT];
  // libmodbus returns the number of registers read or -1, so a partial or failed read counts as
  // false and the wait goes on.
  auto read = [&] { return modbus_read_input_registers(ctx, 0, REGISTER_COUNT, words) == REGISTER_COUNT; };
  // The port can be open before the file's content is in the registers, so the sample count is
  // waited for before any value is checked.
  ASSERT_TRUE(waitFor([&] { return read() && registerMapWord32(words + REGISTER_SAMPLE_COUNT, WORD_ORDER_LOW_FIRST) == 3; }, briefly)) << log();
  EXPECT_EQ(std::bit_cast<uint32_t>(modbus_get_float_cdab(words)), std::bit_cast<uint32_t>(samples[2].values[0]));
  // Each value takes two registers, so channel 2 starts at 2. The third sample has i = 2 and is
  // marked low there: the register gives NaN and the status word carries the reason.
  EXPECT_TRUE(std::isnan(modbus_get_float_cdab(words + 2)));
  EXPECT_EQ(words[REGISTER_STATUS + 1], REGISTER_STATUS_IN_USE | REGISTER_STATUS_LOW);
  EXPECT_EQ(words[REGISTER_STATUS + 2], 0);  // not in use
  // i = 3 is not marked, so channel 2 goes from NaN back to a number, 3 times 1.1.
  append(3, 4);
  ASSERT_TRUE(waitFor([&] { return read() && registerMapWord32(words + REGISTER_SAMPLE_COUNT, WORD_ORDER_LOW_FIRST) == 4; }, briefly)) << log();
  EXPECT_EQ(std::bit_cast<uint32_t>(modbus_get_float_cdab(words)), std::bit_cast<uint32_t>(samples[3].values[0]));
  EXPECT_EQ(std::bit_cast<uint32_t>(modbus_get_float_cdab(words + 2)), std::bit_cast<uint32_t>(samples[3].values[1]));
  // The map can only be read. A write is answered with the illegal function exception, which
  // libmodbus reports as -1 with errno EMBXILFUN.
  EXPECT_EQ(modbus_write_register(ctx, 0, 1), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  modbus_close(ctx);
  modbus_free(ctx);
  // SIGINT has to end the gateway in order with status 0, just as SIGTERM does in the other tests.
  const int status = stopProcess(gateway, SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
  // --verbose tells of connections and of what each look at the file found.
  EXPECT_NE(log().find("Modbus: a client connected, 1 now"), std::string::npos) << log();
  // Only the fourth sample was appended while it ran, so one look at the file found a single new
  // record.
  EXPECT_NE(log().find("RUN.KDT: 1 samples, 0 notes"), std::string::npos) << log();
}

// The gateway's whole register map, read by a Modbus client.
struct Registers {
  // A constructor cannot use ASSERT, so the outcome is kept in connected for the test to check.
  // Unit 1 and the high word first fit a gateway started without --unit-id and --word-order. The
  // context is owned here and freed by the destructor, even when an ASSERT ends the test early.
  explicit Registers(int port) : ctx(modbus_new_tcp("127.0.0.1", port)) {
    modbus_set_slave(ctx, 1);
    connected = modbus_connect(ctx) == 0;
  }
  ~Registers() {
    modbus_close(ctx);
    modbus_free(ctx);
  }
  // Fills words anew; the other methods only look at the last read, so conditions call read()
  // first. This uses the holding registers, while the test above read the same map through the
  // input registers.
  bool read() { return modbus_read_registers(ctx, 0, REGISTER_COUNT, words) == REGISTER_COUNT; }
  // A count of 10 arrives as the words 0 and 10.
  uint32_t count() const { return registerMapWord32(words + REGISTER_SAMPLE_COUNT, WORD_ORDER_HIGH_FIRST); }
  uint16_t status(int channel) const { return words[REGISTER_STATUS + channel - 1]; }
  bool stale() const { return (status(1) & REGISTER_STATUS_STALE) != 0; }
  uint32_t valueBits(int channel) const {
    // Channels are counted from 1 and each has two words, so channel 2 begins two words after
    // REGISTER_VALUES.
    return registerMapWord32(words + REGISTER_VALUES + 2 * (channel - 1), WORD_ORDER_HIGH_FIRST);
  }
  modbus_t* ctx;
  bool connected = false;
  uint16_t words[REGISTER_COUNT] = {};
};

// How often text holds part.
size_t timesIn(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search goes on one character after each find, so finds that overlap are counted too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The file told on the command line goes away, comes back, is replaced by
// something that is no data file and by the data file again: each is said
// once, the last values stay in the registers marked stale meanwhile, and
// the broker gets every sample once.
TEST_P(GatewayProgramWatch, TheFollowedFileGoneAndBackIsSaidOnceAndMarkedStale) {
  if (Broker::program().empty()) GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
  TestDirectory brokerDir("broker");
  Broker broker(brokerDir);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "gone-subscriber");
  ASSERT_TRUE(waitFor([&] { return sub.subscribed(); }, briefly));
  const std::string topic = "kvor/st/Zkouska/sample";
  const int port = freePort();
  std::vector<std::string> options = {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()),
                                      "--topic-prefix", "kvor/st", "--modbus", std::to_string(port)};
  if (GetParam()) options.push_back("--polling");
  append(0, 5);
  // Given the file itself and not its directory, the gateway has no other file to turn to when
  // this one goes.
  startGateway(options, file());
  ASSERT_TRUE(waitFor([&] { return !sub.on("kvor/st/status").empty(); }, briefly)) << log();
  Registers modbus(port);
  ASSERT_TRUE(modbus.connected);
  append(5, 10);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 10); }, briefly)) << log();
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 10; }, briefly)) << log();
  EXPECT_FALSE(modbus.stale());
  // What the broker acknowledged is known before the file goes.
  ASSERT_TRUE(waitFor([&] { return fileText(statePath).find("\n10 0 0 ") != std::string::npos; }, briefly));

  // Kept so that the same file can be put back later with its header and its first ten samples.
  const std::string whole = fileText(file());
  std::filesystem::remove(file());
  const std::string gone = "RUN.KDT: the file is gone; its last values stay, marked stale, until it is back";
  ASSERT_TRUE(waitFor([&] { return log().find(gone) != std::string::npos; }, briefly)) << log();
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.stale(); }, briefly)) << log();
  // Sample 10 has i = 9, and 9 % 5 is 4, so neither channel is marked: both keep their value, with
  // the stale bit added.
  EXPECT_EQ(modbus.status(1), REGISTER_STATUS_IN_USE | REGISTER_STATUS_VALUE | REGISTER_STATUS_STALE);
  EXPECT_EQ(modbus.status(2), REGISTER_STATUS_IN_USE | REGISTER_STATUS_VALUE | REGISTER_STATUS_STALE);
  EXPECT_EQ(modbus.status(3), 0);  // not in use
  EXPECT_EQ(modbus.valueBits(1), std::bit_cast<uint32_t>(samples[9].values[0]));
  EXPECT_EQ(modbus.count(), 10u);
  // A missing file does not touch the broker link, so the status stays online and the last plain
  // value is left standing.
  EXPECT_EQ(sub.on("kvor/st/status").back(), "online");
  EXPECT_EQ(sub.on("kvor/st/Zkouska/Teplota").back(), gatewayNumberText(samples[9].values[0]));

  // Back under its name in one step, grown meanwhile.
  const std::string moved = (drive / "RUN.NEW").string();
  // Built under another name in the same directory and then renamed, so the gateway never meets a
  // half-written file under the followed name.
  std::ofstream(moved, std::ios::binary) << whole;
  append(10, 12, moved);
  std::filesystem::rename(moved, file());
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 12); }, briefly)) << log();
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 12 && !modbus.stale(); }, briefly)) << log();
  EXPECT_EQ(modbus.valueBits(1), std::bit_cast<uint32_t>(samples[11].values[0]));
  EXPECT_NE(log().find("RUN.KDT: a data file again"), std::string::npos) << log();

  // Something that is no data file in its place, then the data file again.
  ASSERT_TRUE(waitFor([&] { return fileText(statePath).find("\n12 0 0 ") != std::string::npos; }, briefly));
  const std::string before = fileText(file());
  // A single repeated byte gives no valid header. The rename replaces the data file in one step,
  // so this time the file is never missing, just not a data file.
  std::ofstream(moved, std::ios::binary) << std::string(20000, '\x5a');
  std::filesystem::rename(moved, file());
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.stale(); }, briefly)) << log();
  // The unreadable content must not reach the registers: count and value stay those of sample 12.
  EXPECT_EQ(modbus.count(), 12u);
  EXPECT_EQ(modbus.valueBits(1), std::bit_cast<uint32_t>(samples[11].values[0]));
  std::ofstream(moved, std::ios::binary) << before;
  append(12, 13, moved);
  std::filesystem::rename(moved, file());
  ASSERT_TRUE(waitFor([&] { return upTo(sub, topic, 13); }, briefly)) << log();
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 13 && !modbus.stale(); }, briefly)) << log();

  expectRun(sub, topic, 6, 13);
  // Samples 6 to 13 make 8 messages. expectRun passes over repeats, so the raw count is what rules
  // them out.
  EXPECT_EQ(sub.on(topic).size(), 8u) << "no sample twice: " << testing::PrintToString(sub.on(topic));
  const int status = stopProcess(gateway, SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
  const std::string text = log();
  // Once, as only the removal left the name empty; the later changes were renames over an existing
  // file.
  EXPECT_EQ(timesIn(text, gone), 1u) << text;
  EXPECT_EQ(timesIn(text, "RUN.KDT: no data file of this version now (damaged or replaced); its last values "
                          "stay, marked stale, until it is one again"),
            1u)
      << text;
  // Twice: after the file was put back, and after the content that was no data file had been
  // replaced.
  EXPECT_EQ(timesIn(text, "RUN.KDT: a data file again"), 2u) << text;
}

// In a directory the newest file left is taken up when the followed one goes:
// as at the start, what it holds is not published, what it gains is; the
// followed one back (newer) is followed again without a sample twice.
TEST_F(GatewayProgram, InADirectoryTheNewestFileLeftIsTakenUp) {
  if (Broker::program().empty()) GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
  TestDirectory brokerDir("broker");
  Broker broker(brokerDir);
  ASSERT_TRUE(broker.start());
  Subscriber sub(broker.port(), "left-subscriber");
  ASSERT_TRUE(waitFor([&] { return sub.subscribed(); }, briefly));
  // RUN.KDT already has its header from SetUp, so changing the measurement's name here affects the
  // new file alone.
  const std::string older = createFile("OLDER.KDT", "Jiná");
  append(0, 4, older);
  // Set back an hour, so that the order of the two files does not depend on how finely the file
  // system keeps time.
  std::filesystem::last_write_time(older, std::filesystem::last_write_time(older) - std::chrono::hours(1));
  append(0, 5);  // RUN.KDT, "Zkouška", the newest
  const int port = freePort();
  startGateway({"--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port()), "--topic-prefix", "kvor/st",
                "--modbus", std::to_string(port)});
  ASSERT_TRUE(waitFor([&] { return !sub.on("kvor/st/status").empty(); }, briefly)) << log();
  Registers modbus(port);
  ASSERT_TRUE(modbus.connected);
  append(5, 8);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, "kvor/st/Zkouska/sample", 8); }, briefly)) << log();
  // The broker's acknowledgement of sample 8 has to be saved before the file goes, so that its
  // return brings nothing twice.
  ASSERT_TRUE(waitFor([&] { return fileText(statePath).find("\n8 0 0 ") != std::string::npos; }, briefly));

  const std::string whole = fileText(file());
  std::filesystem::remove(file());
  ASSERT_TRUE(waitFor([&] { return log().find("OLDER.KDT, the newest file left") != std::string::npos; }, briefly))
      << log();
  // Not stale: the four values come from a file that is being followed again, not from the one
  // that went.
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 4 && !modbus.stale(); }, briefly)) << log();
  append(4, 6, older);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, "kvor/st/Jina/sample", 6); }, briefly)) << log();
  // The four samples held when the file was taken up are skipped, so only the two appended
  // afterwards arrive.
  EXPECT_EQ(firstArrivals(sub, "kvor/st/Jina/sample"), (std::vector<long>{5, 6}));
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 6; }, briefly)) << log();

  const std::string moved = (drive / "RUN.NEW").string();
  std::ofstream(moved, std::ios::binary) << whole;
  // Writing the copy gave it a fresh time; two seconds after the older file's last change makes it
  // the newest by a clear margin, and the rename keeps that time.
  std::filesystem::last_write_time(moved, std::filesystem::last_write_time(older) + std::chrono::seconds(2));
  std::filesystem::rename(moved, file());
  // The count going from 6 to 8 shows that the returned file is followed again before sample 9 is
  // appended.
  ASSERT_TRUE(waitFor([&] { return modbus.read() && modbus.count() == 8; }, briefly)) << log();
  append(8, 9);
  ASSERT_TRUE(waitFor([&] { return upTo(sub, "kvor/st/Zkouska/sample", 9); }, briefly)) << log();
  expectRun(sub, "kvor/st/Zkouska/sample", 6, 9);
  // Numbers 6 to 9 once each. The eight samples in the restored file are known from the state and
  // are not sent again.
  EXPECT_EQ(sub.on("kvor/st/Zkouska/sample").size(), 4u) << "no sample twice";
}

uint32_t sampleCountAt(modbus_t* ctx) {
  uint16_t w[2] = {};
  // A failed read gives a count that no test expects, so the waits simply try again.
  if (modbus_read_registers(ctx, REGISTER_SAMPLE_COUNT, 2, w) != 2) return 0xFFFFFFFF;
  return registerMapWord32(w, WORD_ORDER_HIGH_FIRST);
}

TEST_F(GatewayProgram, TheNewestFileOrTheNewestOfTheNamedMeasurement) {
  append(0, 3);  // RUN.KDT, "Zkouška"
  // The files get different numbers of samples, 3, 5, 2, 7 and 9, so the count in the registers
  // tells which file is being followed.
  append(0, 5, createFile("OTHER.KDT", "Jiná"));
  // The rounds build on each other: the second finds the files of the first, where FOURTH.KDT with
  // 7 samples is then the newest of the named measurement. Hence the order and the 7 expected
  // below.
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "--measurement" : "newest");
    const int port = freePort();
    std::vector<std::string> options = {"--modbus", std::to_string(port)};
    if (named) options.insert(options.end(), {"--measurement", "Zkouška"});
    startGateway(options);
    ASSERT_TRUE(waitFor([&] { return canConnect(port); }, briefly)) << log();
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_connect(ctx), 0);
    // The newest is OTHER.KDT; of "Zkouška" RUN.KDT, later the one made below.
    ASSERT_TRUE(waitFor([&] { return sampleCountAt(ctx) == (named ? 7u : 5u); }, briefly)) << log();
    // A newer file appears: followed when it fits, not when it does not.
    append(0, 2, createFile(named ? "FIFTH.KDT" : "THIRD.KDT", "Jiná"));
    // Created after the file that belongs to the other measurement, so it is the newest in both
    // rounds. The named round must reach its 9 samples without stopping at the 2 of FIFTH.KDT.
    const std::string fits = createFile(named ? "SIXTH.KDT" : "FOURTH.KDT", "Zkouška");
    append(0, named ? 9 : 7, fits);
    ASSERT_TRUE(waitFor([&] { return sampleCountAt(ctx) == (named ? 9u : 7u); }, briefly)) << log();
    modbus_close(ctx);
    modbus_free(ctx);
    stopProcess(gateway);
  }
}

TEST_F(GatewayProgram, ADamagedNewestFileIsPassedOverOnce) {
  append(0, 3);  // RUN.KDT
  append(0, 6, createFile("GOOD.KDT", "Zkouška"));
  std::ofstream((drive / "BAD.KDT").string(), std::ios::binary) << std::string(3000, '\x5a');
  // Newer than GOOD.KDT, beyond the file system's clock step.
  std::filesystem::last_write_time(drive / "BAD.KDT", std::filesystem::last_write_time(drive / "GOOD.KDT") +
                                                          std::chrono::seconds(1));
  const int port = freePort();
  startGateway({"--modbus", std::to_string(port)});
  ASSERT_TRUE(waitFor([&] { return canConnect(port); }, briefly)) << log();
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_set_slave(ctx, 1);
  ASSERT_EQ(modbus_connect(ctx), 0);
  // Six samples mean GOOD.KDT: the newest file was passed over and the next one by age taken, not
  // RUN.KDT with its 3.
  ASSERT_TRUE(waitFor([&] { return sampleCountAt(ctx) == 6u; }, briefly)) << log();
  modbus_close(ctx);
  modbus_free(ctx);
  stopProcess(gateway);
  // Read after the gateway has stopped, so a complaint repeated at a later look at the directory
  // would be counted too.
  const std::string text = log();
  size_t told = 0;
  for (size_t at = text.find("BAD.KDT: not a data file"); at != std::string::npos;
       at = text.find("BAD.KDT: not a data file", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << text;
}

// Runs each test of the class twice, with false and with true, so both ways of watching have to
// give the same results.
INSTANTIATE_TEST_SUITE_P(InotifyOrPolling, GatewayProgramWatch, ::testing::Bool());

TEST_F(GatewayProgram, BadStartsGiveAReasonAndAStatus) {
  // Status 2 stands for a command line that cannot be used, status 1 for a data path that does not
  // exist. DIR and MISSING are placeholders, replaced by real paths in the loop.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* reason;
  } cases[] = {
      {{"--modbus", "1502"}, 2, "no data file or directory given"},
      {{"DIR"}, 2, "nothing to serve"},
      {{"--modbus", "1502", "--word-order", "dcba", "DIR"}, 2, "abcd or cdab"},
      {{"--modbus", "99999", "DIR"}, 2, "port 1..65535"},
      {{"--mqtt", "mqtt://me:pw@host", "DIR"}, 2, "no password in the address"},
      {{"--mqtt", "mqtt://host", "--mqtt-ca", "ca.pem", "DIR"}, 2, "need an mqtts:// address"},
      {{"--mqtt", "mqtt://host", "--mqtt-password-file", "MISSING", "DIR"}, 2, "cannot be read"},
      {{"--mqtt", "mqtts://host", "--mqtt-cert", "MISSING", "DIR"}, 2, "--mqtt-cert and --mqtt-key go together"},
      {{"--modbus", "1502", "MISSING"}, 1, "No such file"},
      {{"--unit-id", "0", "--modbus", "1502", "DIR"}, 2, "1..247"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {gatewayProgram()};
    for (const std::string& a : c.args)
      args.push_back(a == "DIR" ? drive.string() : a == "MISSING" ? drive.missing().string() : a);
    // Removed first, so that each case finds its reason in its own output and not in that of the
    // case before.
    std::remove((drive / "gateway.log").c_str());
    pid_t pid = spawn(args, (drive / "gateway.log").string());
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.reason << ": " << log();
    EXPECT_NE(log().find(c.reason), std::string::npos) << log();
  }
}

// Each file of a secret or of TLS: missing, a directory, not permitted,
// empty, or a first line without the password or token. The option, the
// path and the system's reason are told, status 2, nothing started, and
// nothing of what the file holds is shown.
TEST_F(GatewayProgram, SecretAndTlsFilesThatCannotServeAreRefusedWithTheReason) {
  TestDirectory files("secrets");
  // Exists, can be read and is not empty, which is enough for the checks made here. It fills the
  // other half of a certificate and key pair, so the complaint is about the option under test.
  const std::string good = (files / "good.pem").string();
  std::ofstream(good) << "-----BEGIN CERTIFICATE-----\n";
  const std::string http = std::to_string(freePort());
  // around holds the options that make the tested one meaningful. noFirstLine is null for the TLS
  // files, where an empty first line is not tried.
  const struct {
    const char* option;
    std::vector<std::string> around;
    const char* noFirstLine;  // the complaint about an empty first line, where one counts
  } options[] = {
      {"--mqtt-password-file", {"--mqtt", "mqtt://station1@127.0.0.1:1"}, "holds no password (its first line is empty)"},
      {"--mqtt-ca", {"--mqtt", "mqtts://127.0.0.1:1"}, nullptr},
      {"--mqtt-cert", {"--mqtt", "mqtts://127.0.0.1:1", "--mqtt-key", good}, nullptr},
      {"--mqtt-key", {"--mqtt", "mqtts://127.0.0.1:1", "--mqtt-cert", good}, nullptr},
      {"--http-token-file", {"--http", http}, "holds no token (its first line is empty)"},
      {"--http-cert", {"--http", http, "--http-key", good}, nullptr},
      {"--http-key", {"--http", http, "--http-cert", good}, nullptr},
  };
  const std::string empty = (files / "empty").string(), denied = (files / "denied").string(),
                    blankFirst = (files / "blank-first").string();
  // Opening the stream creates the file, and nothing is written to it.
  std::ofstream(empty).flush();
  std::ofstream(denied) << "TajneHeslo\n";
  std::filesystem::permissions(denied, std::filesystem::perms::none);
  std::ofstream(blankFirst) << "\nTajneHeslo\n";
  // Root can read a file whatever its permissions, so the case is tried only where the system
  // really refuses.
  const bool permissionsHold = access(denied.c_str(), R_OK) != 0;  // not so for root
  struct Case {
    std::string path;
    std::string said;
  };
  // Seven options with three cases each, a fourth where permissions hold, and an empty first line
  // for the two secrets: 30 starts, or 23 as root.
  for (const auto& o : options) {
    std::vector<Case> cases = {
        {drive.missing().string(), ": cannot be read: No such file or directory"},
        {files.string(), ": cannot be read: Is a directory"},
        {empty, ": is empty"},
    };
    if (permissionsHold) cases.push_back({denied, ": cannot be read: Permission denied"});
    if (o.noFirstLine) cases.push_back({blankFirst, std::string(": ") + o.noFirstLine});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.option) + " " + c.path);
      // A free Modbus port and a valid data directory leave the file under test as the only reason
      // to refuse.
      std::vector<std::string> args = {gatewayProgram(), "--state", statePath, "--modbus",
                                       std::to_string(freePort())};
      args.insert(args.end(), o.around.begin(), o.around.end());
      args.insert(args.end(), {o.option, c.path, drive.string()});
      std::remove((drive / "gateway.log").c_str());
      const pid_t pid = spawn(args, (drive / "gateway.log").string());
      int status = 0;
      // Polled with WNOHANG, so a gateway that starts serving after all fails the test instead of
      // blocking it.
      ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, briefly));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << log();
      // The whole log is compared, not searched: one line with option, path and reason, so any
      // sign of a start or a second complaint fails.
      EXPECT_EQ(log(), "kvor-gateway: " + std::string(o.option) + " " + c.path + c.said + "\n");
      EXPECT_EQ(log().find("TajneHeslo"), std::string::npos);
    }
  }
}

}  // namespace

// The README's option tables and --help name the same options.
TEST(GatewayOptions, ReadmeTablesListTheOptionsOfHelp) {
  // Taken from the output of the built program, so an option added there without a line in the
  // README's table fails the test.
  const std::set<std::string> help =
      tooloptions::helpOptions(tooloptions::outputOf(gatewayProgram() + " --help"));
  const std::set<std::string> readme =
      tooloptions::readmeOptions(fileText(std::filesystem::path(KVOR_SOURCE_DIR) / "README.md"), "kvor-gateway");
  // Guards the comparison below: if --help gave nothing, two empty sets would count as equal.
  ASSERT_GT(help.size(), 5u);
  EXPECT_EQ(readme, help) << "not in the README:" << tooloptions::missingFrom(readme, help)
                          << "\nnot in --help:" << tooloptions::missingFrom(help, readme);
}
