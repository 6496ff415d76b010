// The link over real pseudo-terminals against the kvor-station program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "station/commands.h"
#include "station/link.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

// Uses the monotonic clock, so a change of the system time during a wait can't shorten or stretch
// the bounds checked below.
int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// A non-empty KVOR_BINARY_DIR in the environment wins over the directory compiled in under the
// same name; an empty one counts as unset.
std::string stationBinary() {
  const char* dir = std::getenv("KVOR_BINARY_DIR");
  return std::string(dir && *dir ? dir : KVOR_BINARY_DIR) + "/kvor-station";
}

// Owns one child process and the descriptor of its output; -1 in either means there is none.
struct RunningStation {
  int pid = -1;
  int output = -1;
  std::string device;
  // The station's first output line, awaited for up to 5 s, is taken as its device path. If that
  // line doesn't come, the result is false but pid stays set, so stop() still ends the child.
  bool start(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    static std::string binary;
    binary = stationBinary();
    argv.push_back(binary.c_str());
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    pid = ptySpawn(argv.data(), output);
    if (pid < 0) return false;
    char line[256];
    if (!ptyReadLine(output, line, sizeof line, 5000)) return false;
    device = line;
    return true;
  }
  // Resetting both members makes a second call harmless to the process: after TearDown the
  // destructor finds pid at -1 and stops nothing.
  void stop() {
    if (pid > 0) ptyStopProcess(pid, 3000);
    ptyCloseFd(output);
    pid = output = -1;
  }
  ~RunningStation() { stop(); }
};

// station is declared after dir and so destroyed before it: the process has ended by the time its
// directory goes.
struct PtyStationTest : ::testing::Test {
  TestDirectory dir;
  std::string link, state;
  RunningStation station;

  void SetUp() override {
    // The station is a separate process running in real time, so timeouts here have to pass for
    // real.
    clockUseVirtual(false);
    ASSERT_TRUE(fs::exists(stationBinary())) << stationBinary();
    link = (dir / "link").string();
    state = (dir / "state").string();
  }
  void TearDown() override {
    serialClose();
    serialMapDevice(1, nullptr);
    station.stop();
  }
  // Can be called again within a test: link and state keep their paths, so the next station takes
  // over both from the one before.
  void startStation(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--link", link, "--state", state};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(station.start(args));
    ASSERT_EQ(fs::read_symlink(link).string(), station.device);
  }
  // Maps the port to the link and not to the device behind it, which lets an open port reach a
  // later station whose device differs.
  void attach() {
    serialMapDevice(1, link.c_str());
    ASSERT_EQ(openStationPort(1), 0);
  }
};

TEST_F(PtyStationTest, CommandsSamplesAndReopenedSlave) {
  startStation({"--speed", "1000"});
  attach();
  char text[9];
  ASSERT_EQ(readStationText(text), 0);
  EXPECT_STREQ(text, "SIM16 01");
  int16_t codes[16];
  InputRange ranges[16];
  for (int i = 0; i < 16; ++i) {
    codes[i] = INPUT_VOLTAGE;
    ranges[i] = {0, 10000};
  }
  ASSERT_EQ(setInputConfiguration(codes, ranges), 0);
  ASSERT_EQ(setStationClock(2024, 3, 1, 12, 0, 0), 0);
  ASSERT_EQ(stationControl(0, STATION_ACTION_ERASE), 0);
  ASSERT_EQ(stationControl(0, STATION_ACTION_START), 0);

  // A thousand station seconds pass each second: wait for a few samples.
  int16_t stateByte = 0, flags = 0, waiting = 0;
  auto start = std::chrono::steady_clock::now();
  // Ends on 20 waiting samples or after 5 s; the assertion after the loop tells the two apart.
  do {
    ASSERT_EQ(readStationStatus(stateByte, flags, waiting), 0);
  } while (waiting < 20 && elapsedMs(start) < 5000);
  ASSERT_GE(waiting, 20);
  EXPECT_EQ(flags & 1, 1);
  uint32_t stamp = 0, last = 0;
  int16_t raw[16];
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(fetchNextSample(stamp, raw), 0);
    // Strictly greater: a sample delivered twice fails here just as one out of order does.
    EXPECT_GT(stamp, last);
    last = stamp;
  }

  // The program closes the line and opens it again. The fetches above can
  // be faster than the station makes samples: wait for the next one first.
  serialClose();
  ASSERT_EQ(openStationPort(1), 0);
  start = std::chrono::steady_clock::now();
  do {
    ASSERT_EQ(readStationStatus(stateByte, flags, waiting), 0);
  } while (waiting < 1 && elapsedMs(start) < 5000);
  ASSERT_EQ(fetchNextSample(stamp, raw), 0);
  // last still holds the twentieth stamp from before the line was closed, so reopening must
  // neither repeat a sample nor step back.
  EXPECT_GT(stamp, last);
}

TEST_F(PtyStationTest, SilentStationFailsWithinTheBound) {
  startStation({"--silence", "5"});
  attach();
  int16_t s, f, w;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readStationStatus(s, f, w), 1);
  const int64_t took = elapsedMs(start);
  // The failing command has to wait out five receive timeouts, one for each silence asked for;
  // that uses them up, and the next command succeeds at once.
  EXPECT_GE(took, int64_t(5 * STATION_RECEIVE_TIMEOUT_MS));
  EXPECT_LT(took, 5000);
  EXPECT_EQ(readStationStatus(s, f, w), 0);
}

TEST_F(PtyStationTest, NoiseBeforeSyncIsSkipped) {
  startStation({"--noise", "1", "--noise-bytes", "63"});
  attach();
  int16_t raw[16];
  // Each read must succeed on its own call; nothing here repeats a failed one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(readCurrentValues(raw), 0);
}

// The header block is written to one station process and read back from another, with the port
// never closed by the test in between. Only the state path carries the block across.
TEST_F(PtyStationTest, StationGoneAndBackKeepsItsMemory) {
  startStation();
  attach();
  uint8_t block[128], back[128];
  char name[31] = "Trvalá";
  buildMeasurementHeader(name, "C:\\DATA\\", "T.KDT", block);
  ASSERT_EQ(writeStationBlock(0, block), 0);
  station.stop();
  EXPECT_FALSE(fs::is_symlink(link));

  // The line is gone: a failure, quickly, and no hang.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(readStationBlock(0, back), 1);
  // Five attempts, each with a full receive timeout and a retry pause, plus 500 ms of slack.
  EXPECT_LT(elapsedMs(start),
            5 * int64_t(STATION_RECEIVE_TIMEOUT_MS + STATION_RETRY_PAUSE_MS) + 500);

  // A new station on the same link and state: the open port finds it again.
  startStation();
  ASSERT_EQ(readStationBlock(0, back), 0);
  EXPECT_TRUE(measurementHeaderValid(back));
  EXPECT_EQ(std::memcmp(block, back, 128), 0);
}

TEST_F(PtyStationTest, DisconnectAfterFramesThenReconnect) {
  startStation({"--disconnect-after", "3", "--reconnect-ms", "1500"});
  attach();
  char text[9];
  // Three answered commands use up the frames allowed before the disconnect, so the fourth meets a
  // dead line.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(readStationText(text), 0);
  // The line stays away longer than one whole failed command takes.
  EXPECT_EQ(readStationText(text), 1);
  auto start = std::chrono::steady_clock::now();
  // Starts as a failure so that the loop asks at least once; it then repeats until the station
  // answers or 5 s have passed, well beyond the 1500 ms the line stays away.
  int16_t result = 1;
  while (result != 0 && elapsedMs(start) < 5000) result = readStationText(text);
  EXPECT_EQ(result, 0);
}

}  // namespace
