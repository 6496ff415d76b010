// The serial service: host terminal devices over pseudo-terminals, and the
// in-process peer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "support/temp_drive.h"

namespace {

int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

// Each test gets a new pseudo-terminal whose slave side is opened as port 1, while the test itself
// plays the station on the far side. The serial calls therefore go through a real terminal device.
struct DeviceTest : ::testing::Test {
  PtyDevice far;  // the other end of the line
  void SetUp() override {
    // The tests hold the timeouts against the steady clock, so the service must wait in real time.
    // The peer test below switches to the virtual clock, hence the setting before each test here.
    clockUseVirtual(false);
    ASSERT_TRUE(ptyOpen(far));
    serialMapDevice(1, far.slavePath);
    ASSERT_TRUE(serialOpen(1));
  }
  void TearDown() override {
    serialClose();
    serialMapDevice(1, nullptr);
    ptyClose(far);
  }
  // Gathers what arrives until count bytes are there or two seconds have passed, so a lost byte
  // fails the comparison and does not hang the test. A read is added whole, so the result may be
  // longer than count and surplus bytes show up too.
  std::vector<uint8_t> readFar(size_t count) {
    std::vector<uint8_t> got;
    uint8_t buffer[256];
    auto start = std::chrono::steady_clock::now();
    while (got.size() < count && elapsedMs(start) < 2000) {
      if (ptyWait(far, false, 100000) <= 0) continue;
      int n = ptyRead(far, buffer, sizeof buffer);
      if (n < 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
};

TEST_F(DeviceTest, RawBytesPassUnchangedBothWays) {
  // Bytes that a cooked or flow-controlled line would eat or change.
  const std::vector<uint8_t> bytes = {0x0D, 0x0A, 0x03, 0x11, 0x13, 0x1A,
                                      0x04, 0x7F, 0xFF, 0xAA, 0x00};
  for (uint8_t b : bytes) ASSERT_TRUE(serialWrite(b, 100));
  EXPECT_EQ(readFar(bytes.size()), bytes);
  ASSERT_EQ(ptyWrite(far, bytes.data(), static_cast<int>(bytes.size())), int(bytes.size()));
  std::vector<uint8_t> got;
  uint8_t b;
  while (got.size() < bytes.size() && serialRead(b, 500)) got.push_back(b);
  EXPECT_EQ(got, bytes);
  // Nothing came back as an echo.
  EXPECT_EQ(ptyWait(far, false, 20000), 0);
}

TEST_F(DeviceTest, ReadsAreBoundedAndDiscardDropsInput) {
  uint8_t b;
  // The lower bound shows that the read waited out its 60 ms; the upper one is wide, to leave room
  // for a busy machine.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(serialRead(b, 60));
  const int64_t took = elapsedMs(start);
  EXPECT_GE(took, 60);
  EXPECT_LT(took, 1000);
  const uint8_t stale[3] = {1, 2, 3};
  ASSERT_EQ(ptyWrite(far, stale, 3), 3);
  // Reading the first byte proves that the input has arrived, so the discard has 2 and 3 to drop.
  ASSERT_TRUE(serialRead(b, 500));
  EXPECT_EQ(b, 1);
  serialDiscardInput();
  EXPECT_FALSE(serialRead(b, 20));
}

TEST_F(DeviceTest, AFrameGoesOutWholeAndDiscardEmptiesALongBacklog) {
  // At 259 bytes the frame is longer than readFar's 256-byte buffer. The pattern i * 7 modulo 256
  // takes on all 256 byte values before it repeats, so byte 256 is 0 again.
  std::vector<uint8_t> frame(259);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(serialWriteBytes(frame.data(), frame.size(), 100));
  EXPECT_EQ(readFar(frame.size()), frame);
  // More than the reader's buffer takes at once, so the discard reads in turns.
  std::vector<uint8_t> stale(3000, 0x5A);
  ASSERT_EQ(ptyWrite(far, stale.data(), static_cast<int>(stale.size())), int(stale.size()));
  ASSERT_EQ(ptyWait(far, true, 100000), 1);
  uint8_t b = 0;
  ASSERT_TRUE(serialRead(b, 500));  // the backlog has reached the line
  int discards = 0;
  // A read that still succeeds shows that the discard left something, so the loop goes round again
  // and the count tells how much one discard takes. The cap of 100 ends the loop if the line never
  // runs dry.
  do {
    serialDiscardInput();
    ++discards;
  } while (serialRead(b, 20) && discards < 100);
  EXPECT_LE(discards, 2) << "a discard takes the whole backlog, not one buffer of it";
  const uint8_t fresh = 0x33;
  // A byte sent after the discard must arrive, and with no stale 0x5A ahead of it.
  ASSERT_EQ(ptyWrite(far, &fresh, 1), 1);
  ASSERT_TRUE(serialRead(b, 500));
  EXPECT_EQ(b, 0x33);
}

TEST_F(DeviceTest, WritesAreBoundedWhenNobodyReads) {
  // Nobody empties the far end, so its buffers fill until a write fails after its 5 ms. The limit
  // of 1 << 22, or 4194304 bytes, only stops a loop in which writes go on succeeding.
  int written = 0;
  auto start = std::chrono::steady_clock::now();
  while (written < (1 << 22) && serialWrite(0x55, 5)) ++written;
  EXPECT_LT(written, 1 << 22);
  EXPECT_LT(elapsedMs(start), 10000);
}

TEST_F(DeviceTest, DeviceGoneIsAFailedExchangeAndComesBack) {
  const std::string path = far.slavePath;
  // TearDown calls ptyClose on the same device a second time.
  ptyClose(far);
  uint8_t b;
  auto start = std::chrono::steady_clock::now();
  // Each call may wait 1000 ms, yet both together must take less than 500: the hang-up itself has
  // to end them, not the timeout. The port still counts as open afterwards.
  EXPECT_FALSE(serialRead(b, 1000));
  EXPECT_FALSE(serialWrite(1, 1000));
  EXPECT_LT(elapsedMs(start), 500);
  EXPECT_TRUE(serialIsOpen());
}

TEST(SerialPorts, PresenceAndRefusals) {
  // Clears all four ports, so that no mapping from elsewhere decides the result. Ports 0 and 5 lie
  // just outside the range.
  for (int port = 1; port <= 4; ++port) serialMapDevice(port, nullptr);
  EXPECT_FALSE(serialPresent(0));
  EXPECT_FALSE(serialPresent(5));
  EXPECT_FALSE(serialPresent(1));
  EXPECT_FALSE(serialOpen(1));
  const TestDirectory dir;
  serialMapDevice(2, dir.missing("ttyUSB0").c_str());
  EXPECT_FALSE(serialPresent(2));
  EXPECT_FALSE(serialOpen(2));
  serialMapDevice(3, "/dev/null");  // a character device, but no terminal
  // Presence asks less than opening does: the device is there, but the open is refused.
  EXPECT_TRUE(serialPresent(3));
  EXPECT_FALSE(serialOpen(3));
  EXPECT_FALSE(serialIsOpen());
  uint8_t b;
  EXPECT_FALSE(serialWrite(0, 10));
  EXPECT_FALSE(serialRead(b, 10));
  serialMapDevice(2, nullptr);
  serialMapDevice(3, nullptr);
}

// Answers with the byte plus one, so a reply cannot be mistaken for the sent byte coming back; 255
// wraps to 0.
struct EchoPeer : SerialPeer {
  std::deque<uint8_t> pending;
  bool silent = false;
  void receiveFromProgram(uint8_t byte) override {
    if (!silent) pending.push_back(static_cast<uint8_t>(byte + 1));
  }
  bool sendToProgram(uint8_t& byte) override {
    if (pending.empty()) return false;
    byte = pending.front();
    pending.pop_front();
    return true;
  }
};

TEST(SerialPeerLink, AnswersAtOnceAndSilenceCostsLinkTime) {
  clockUseVirtual(true);
  EchoPeer peer;
  serialMapPeer(4, &peer);
  EXPECT_TRUE(serialPresent(4));
  ASSERT_TRUE(serialOpen(4));
  // On the virtual clock the times can be compared exactly: an answered exchange costs nothing,
  // and a read without an answer costs its full timeout of 150 ms.
  const uint64_t start = clockNowMs();
  ASSERT_TRUE(serialWrite(41, 100));
  uint8_t b = 0;
  ASSERT_TRUE(serialRead(b, 100));
  EXPECT_EQ(b, 42);
  EXPECT_EQ(clockNowMs(), start);
  EXPECT_FALSE(serialRead(b, 150));
  EXPECT_EQ(clockNowMs(), start + 150);
  // Filled directly, without a write, so the discard has to empty the peer's own queue. The read
  // with timeout 0 then looks without waiting.
  peer.pending = {1, 2, 3};
  serialDiscardInput();
  EXPECT_FALSE(serialRead(b, 0));
  // Unmapping the open port also closes it. It has to come before peer goes out of scope, since
  // the service was given its address.
  serialMapPeer(4, nullptr);
  EXPECT_FALSE(serialIsOpen());
  EXPECT_FALSE(serialPresent(4));
}

TEST(SerialDefaultLink, FollowsTheRuntimeDirectory) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv can invalidate the pointer; after that, saved only tells whether the
  // variable was set.
  std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_STREQ(serialDefaultStationLink(), "/run/user/4242/kvor/station");
  unsetenv("XDG_RUNTIME_DIR");
  std::string fallback = serialDefaultStationLink();
  EXPECT_EQ(fallback.rfind("/tmp/kvor-", 0), 0u);
  EXPECT_EQ(fallback.substr(fallback.size() - 8), "/station");
  // An empty value must give the same link as an unset one.
  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(std::string(serialDefaultStationLink()), fallback);
  if (saved) {
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(PtyLink, MadeReplacedAndRemovedOnlyWhenOurs) {
  const TestDirectory dir;
  // The directory "sub" does not exist yet, so making the link has to make it as well.
  const std::string link = (dir / "sub" / "station").string();
  // Terminals that do not exist: the link only names them.
  const std::string first = dir.missing("pts998").string();
  const std::string second = dir.missing("pts999").string();
  ASSERT_TRUE(ptyMakeLink(link.c_str(), first.c_str()));
  ASSERT_TRUE(ptyMakeLink(link.c_str(), second.c_str()));
  serialMapDevice(1, link.c_str());
  EXPECT_FALSE(serialPresent(1));  // the target does not exist
  serialMapDevice(1, nullptr);
  ptyRemoveLink(link.c_str(), first.c_str());  // no longer ours: kept
  ASSERT_TRUE(ptyMakeLink(link.c_str(), second.c_str()));
  ptyRemoveLink(link.c_str(), second.c_str());
  // A link whose directory cannot be made: a plain file stands in its way.
  { std::ofstream(dir / "file") << "x"; }
  EXPECT_FALSE(ptyMakeLink((dir / "file" / "station").c_str(), "/dev/null"));
}

}  // namespace
