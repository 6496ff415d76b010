/*
 * Runs the server against real data files inside one test process, so a test can set an answer
 * beside what a file holds. SetUp builds the program's global state on a temporary drive; create()
 * makes a file there, the append helpers grow it, and serve() starts the server that get() asks.
 * The poll loop and the test's questions take turns on the server under one mutex. Sample contents
 * follow from their index, so a test can work out an expected value again.
 */
#pragma once
// The browser view's server in the test's own process: data files of the
// program's own header in a test directory that a helper appends whole
// blocks to, the server's poll loop on a thread, and a plain HTTP client
// over a socket.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gateway/host_http.h"
#include "gateway/host_loop.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_source.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "support/export_fixture.h"
#include "support/processes.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace httptest {

inline const char* const SCRIPT_NAME = "<script>";  // 8 bytes: a whole channel name
inline const char* const SCRIPT_NOTE = "<script>alert(1)</script> & \"x\"";

// Counts seconds from midnight of 2 January 2027: 90061 gives day 3, 01:01:01. The day does not
// carry into the next month, so the argument has to stay from 0 to under 30 days.
inline uint32_t stampAt(int second) {
  return packTimeStamp(2027, 1, static_cast<uint8_t>(2 + second / 86400),
                       static_cast<uint8_t>(second / 3600 % 24), static_cast<uint8_t>(second / 60 % 60),
                       static_cast<uint8_t>(second % 60));
}

inline SampleRecord sampleAt(int i) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  // Samples start at 08:00:00 and lie one second apart, so index 61 is stamped 08:01:01.
  r.stationStamp = stampAt(8 * 3600 + i);
  r.sampleTime = i;
  // Sixteenths are exact in a float, so this channel compares without rounding. It climbs from 15
  // to 76 and starts over at index 977.
  r.values[0] = 15.0f + static_cast<float>(i % 977) / 16;
  // The low mark is tested first: index 17 fits both conditions (17 % 5 = 2, 17 % 7 = 3) and gets
  // the low mark, while index 3 gets the high one.
  r.values[1] = i % 5 == 2 ? VALUE_LOW_MARK : i % 7 == 3 ? VALUE_HIGH_MARK : static_cast<float>(i) * 1.1f;
  r.values[3] = 20.9f - static_cast<float>(i % 13) / 8;
  return r;
}

struct Response {
  int status = 0;
  std::string head;
  std::string body;
  // Compares names without regard to case but cuts the value from the unchanged head, where the
  // same offsets hold. The leading line break in the key keeps a name from matching inside another
  // header's name or value. A missing header gives an empty string, as an empty value does.
  std::string header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    std::string lower = head, k = key;
    for (char& c : lower) c = static_cast<char>(tolower(c));
    for (char& c : k) c = static_cast<char>(tolower(c));
    const size_t at = lower.find(k);
    if (at == std::string::npos) return "";
    // The head ends before the blank line, so the last header has no line break after it; end is
    // then npos and substr takes the rest.
    const size_t end = head.find("\r\n", at + k.size());
    return head.substr(at + k.size(), end - at - k.size());
  }
};

// The caller owns the returned descriptor and closes it; -1 means no connection was made.
inline int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/// Reads what comes within timeout_ms (less once the peer closes).
inline std::string readSome(int fd, int timeout_ms, bool untilClosed = true) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The time left is worked out again for each read, so a peer that trickles bytes cannot
    // stretch the call past its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    // Without untilClosed the first piece that arrives ends the call, which suits a connection
    // that stays open.
    if (!untilClosed) break;
  }
  return out;
}

// Anything without the status line's start or the blank line gives status 0 and empty texts. The
// body is kept just as received, with no transfer coding undone.
inline Response parseResponse(const std::string& raw) {
  Response r;
  const size_t split = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || split == std::string::npos) return r;
  r.status = std::stoi(raw.substr(9, 3));
  r.head = raw.substr(0, split);
  r.body = raw.substr(split + 4);
  return r;
}

/// One request on its own connection ("Connection: close").
inline Response request(int port, const std::string& method, const std::string& target,
                        const std::vector<std::string>& headers = {}, const std::string& body = "") {
  // A failed connection or an incomplete write gives the default Response, so a test sees it as
  // status 0.
  const int fd = connectTo(port);
  if (fd < 0) return {};
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const std::string& h : headers) text += h + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return {};
  }
  // Since the request asks for the connection to be closed, the end of the answer shows as the
  // peer's close; 10 seconds is the limit if that does not come.
  const std::string raw = readSome(fd, 10000);
  close(fd);
  return parseResponse(raw);
}

using testprocess::briefly;
using testprocess::waitFor;

/// The measurement's data files, made with the program's own header.
class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.mount('C');
    // One is added so that error code 0 is also stored as a nonzero value.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    exportfixture::configureChannels();
    // A name that would be markup if a page took it as such.
    std::memcpy(channels[1].name, SCRIPT_NAME, CHANNEL_NAME_SIZE - 1);
    std::strcpy(dataFileDirectory, "C:\\");
  }
  void TearDown() override {
    // The server goes first: its destructor joins the thread, so no pass is running while the
    // store and the file layer are taken down.
    server.reset();
    exportfixture::closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
  }
  // The name and the measurement pass through globals, so each call replaces those of the call
  // before. Returns the host path, which the append helpers and serve() take.
  std::string create(const char* name, const char* measurement) {
    std::strcpy(measurementSettings.measurementName, exportfixture::kamText(measurement).c_str());
    std::strcpy(dataFileName, name);
    EXPECT_EQ(DataFile::create(), 0);
    return (drive / name).string();
  }
  // Pads the record with zeros to a full 128-byte block; size must not exceed 128.
  static void appendBlock(const std::string& file, const void* record, size_t size) {
    char block[128] = {};
    std::memcpy(block, record, size);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(block, sizeof block);
  }
  // Writes indexes from up to but not including to, so a following call can start at the last to
  // without a gap or a repeat.
  void appendSamples(const std::string& file, int from, int to) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (int i = from; i < to; ++i) {
      const SampleRecord r = sampleAt(i);
      out.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
  }
  void appendNote(const std::string& file, int second, const std::string& text) {
    NoteRecord n = {};
    n.kind = RECORD_NOTE;
    n.stamp = stampAt(8 * 3600 + second);
    const std::string kam = exportfixture::kamText(text);
    // Longer text is cut at the field's size and then has no NUL after it; shorter text is
    // followed by zeros from the initializer.
    std::memcpy(n.text, kam.data(), std::min<size_t>(kam.size(), NOTE_TEXT_BYTES));
    appendBlock(file, &n, sizeof n);
  }
  void appendCalibration(const std::string& file, int second, int16_t channel, float alpha, float beta) {
    CalibrationEventRecord e = {};
    e.kind = RECORD_CALIBRATION_EVENT;
    e.channel = channel;
    e.stamp = stampAt(8 * 3600 + second);
    e.alpha = alpha;
    e.beta = beta;
    // Two pairs of measured and reference value: 1.5 against 1.75 and 10 against 10.25.
    e.points[0] = 1.5f;
    e.points[1] = 1.75f;
    e.points[2] = 10.0f;
    e.points[3] = 10.25f;
    appendBlock(file, &e, sizeof e);
  }
  /// What the file holds, read by the data-file reader itself.
  static DataRecords readBack(const std::string& file) {
    DataRecords records;
    HostFileSource source;
    std::string reason;
    EXPECT_TRUE(source.open(file, reason)) << reason;
    EXPECT_EQ(DataFile::loadFrom(source.source(), records), DATA_READ_OK);
    return records;
  }

  class Server {
   public:
    Server(const std::vector<std::string>& paths, HttpSettings settings = {}) {
      // Port 0 lets the system pick a free port, so tests can run side by side; port() tells which
      // one it became.
      settings.port = "0";
      source_ = std::make_unique<HostWebSource>(HostWebSource::Settings{paths, "", false});
      server_ = std::make_unique<HttpServer>(settings, *source_);
      // Starting before the thread exists means started and reason are settled and can be read
      // without the lock.
      started = server_->start(reason);
      thread_ = std::thread([this] {
        while (!stop_) {
          // A question from the test goes first.
          while (asking_) std::this_thread::yield();
          // The lock is held for a whole pass and taken again almost at once. A mutex promises no
          // turn to a waiting thread, hence the asking_ flag that holds the loop back.
          std::lock_guard<std::mutex> lock(mutex_);
          gatewayRunPass({server_.get()}, 5);
        }
      });
    }
    ~Server() {
      // Joining here keeps the loop from touching members that are about to be destroyed.
      stop_ = true;
      thread_.join();
    }
    int port() const { return server_->port(); }
    // Raises the flag so the loop stops before its next pass, waits for the current pass to
    // release the lock, then lowers the flag. The count is read with the lock still held.
    size_t streams() {
      asking_ = true;
      std::lock_guard<std::mutex> lock(mutex_);
      asking_ = false;
      return server_->streamCount();
    }
    size_t connections() {
      asking_ = true;
      std::lock_guard<std::mutex> lock(mutex_);
      asking_ = false;
      return server_->connectionCount();
    }
    bool started = false;
    std::string reason;

   private:
    // Declared before server_, which is built on it, and so destroyed after it.
    std::unique_ptr<HostWebSource> source_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> asking_{false};
  };

  void serve(const std::vector<std::string>& paths, const HttpSettings& settings = {}) {
    // A second call builds the new server before the old one is destroyed; with system-chosen
    // ports the two do not collide.
    server = std::make_unique<Server>(paths, settings);
    ASSERT_TRUE(server->started) << server->reason;
  }
  Response get(const std::string& target, const std::vector<std::string>& headers = {}) {
    return request(server->port(), "GET", target, headers);
  }

  TempDrive drive;
  std::unique_ptr<Server> server;
};

}  // namespace httptest
