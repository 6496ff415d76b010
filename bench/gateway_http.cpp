// kvor-gateway's browser view, timed on a running gateway: /api/samples for
// a week at 1 s reduced to 1,000 points (against the scan of the same
// samples in this process, the least such an answer costs); the gateway's
// CPU with 100 open event streams at 10 samples/s (against the same without
// streams); page load to the first tile in headless Chromium (against the
// page's own DOMContentLoaded).
// Usage: bench_gateway_http KVOR-GATEWAY CDP-DRIVER.js [seconds]

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/data_reader.h"
#include "data/processing.h"
#include "platform/host_source.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "support/processes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds on the steady clock, so a change of the system time cannot distort a
// measurement.
double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Loopback only; the port is given in host byte order. The caller owns the returned descriptor and
// must close it; -1 means the connection was not made, and then nothing is left open.
int connectTo(int port) {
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

// One whole GET; the status, or 0.
int get(int port, const std::string& target, std::string* body = nullptr) {
  const int fd = connectTo(port);
  if (fd < 0) return 0;
  // "Connection: close" is what ends the read loop below: no length header is parsed, so the
  // answer is complete only when the server closes its side.
  const std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    close(fd);
    return 0;
  }
  std::string raw;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) raw.append(buffer, static_cast<size_t>(n));
  close(fd);
  // "HTTP/1.1 200" is 12 characters long, with the status starting at offset 9; anything shorter
  // cannot hold a status.
  if (raw.size() < 12) return 0;
  if (body) *body = raw.substr(std::min(raw.size(), raw.find("\r\n\r\n") + 4));
  return std::atoi(raw.c_str() + 9);
}

// User plus system time of the process in clock ticks, for the whole process and since its start,
// so callers take the difference of two readings. 0 when the process cannot be read.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or brackets, so the split into fields
  // starts after the last ')'. The first field there is the state, the third of the whole line,
  // which puts user time (14th) at index 11 and system time (15th) at index 12.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::vector<std::string> fields;
  size_t i = close + 2;
  while (i < text.size()) {
    const size_t end = std::min(text.find(' ', i), text.size());
    fields.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return fields.size() > 12 ? std::atol(fields[11].c_str()) + std::atol(fields[12].c_str()) : 0;
}

// Sample i of an endless series that depends on i alone, so live samples can continue the stored
// week without a break. Each channel is a sine of slightly different period.
SampleRecord sampleAt(int64_t i) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  // The series starts at 08:00:00 on 2 January 2027. For i = 57600, s is 86400, which gives day 3,
  // 00:00:00; the last second of the week, i = 604799, falls on day 9 at 07:59:59. The month is
  // fixed, so i must stay within January.
  const int64_t s = 8 * 3600 + i;
  r.stationStamp = packTimeStamp(2027, 1, static_cast<uint8_t>(2 + s / 86400), static_cast<uint8_t>(s / 3600 % 24),
                                 static_cast<uint8_t>(s / 60 % 60), static_cast<uint8_t>(s % 60));
  r.sampleTime = static_cast<int32_t>(i);
  for (int ch = 0; ch < 4; ++ch) r.values[ch] = static_cast<float>(std::sin(static_cast<double>(i) / (300.0 + ch)));
  return r;
}

// Adds samples from (included) to to (excluded) behind what the file already holds. The stream is
// closed on return, so the records have left this process's buffers and another process can read
// them.
void append(const std::string& file, int64_t from, int64_t to) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  for (int64_t i = from; i < to; ++i) {
    const SampleRecord r = sampleAt(i);
    out.write(reinterpret_cast<const char*>(&r), sizeof r);
  }
}

// Sorts its own copy, so the caller's order stays. With an even count it takes the upper of the
// two middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Open event streams read by one thread; counts the samples each receives.
class Streams {
 public:
  // The counters are sized for the streams asked for, not those opened: if one fails, a counter
  // stays at 0 and so does least(). The thread starts last because run() reads fds_ without a
  // lock, and the list does not change after that.
  Streams(int port, int count) : counts_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; ++i) {
      const int fd = connectTo(port);
      const std::string text = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
      if (fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) fds_.push_back(fd);
    }
    thread_ = std::thread([this] { run(); });
  }
  // The thread must be joined before the descriptors are closed, since it may still be polling
  // them. Its 50 ms poll timeout keeps this wait short.
  ~Streams() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) close(fd);
  }
  size_t open() const { return fds_.size(); }
  // The count of the slowest stream, or -1 when no streams were asked for. May be called while the
  // thread is counting, as the counters are atomic.
  long least() const {
    long m = -1;
    for (const auto& c : counts_) m = m < 0 ? c.load() : std::min(m, c.load());
    return m;
  }

 private:
  void run() {
    std::vector<pollfd> p;
    for (int fd : fds_) p.push_back({fd, POLLIN, 0});
    // The end of each stream's previous read, kept because an event line may be split between two
    // reads.
    std::vector<std::string> tails(fds_.size());
    while (!stop_) {
      if (poll(p.data(), p.size(), 50) <= 0) continue;
      for (size_t i = 0; i < p.size(); ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        char buffer[65536];
        const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          // poll() skips negative descriptors, so an ended stream no longer wakes the loop. The
          // real descriptor stays in fds_ for the destructor to close.
          p[i].fd = -1;
          continue;
        }
        std::string text = tails[i] + std::string(buffer, static_cast<size_t>(n));
        size_t at = 0, hit;
        while ((hit = text.find("event: sample\n", at)) != std::string::npos) {
          ++counts_[i];
          at = hit + 14;
        }
        // The marker has 14 bytes. If one read ends in "event: sam" and the next starts with
        // "ple\n", the kept tail lets the second pass find it.
        tails[i] = text.substr(text.size() > 16 ? text.size() - 16 : 0);
        // A 16-byte tail can hold a whole marker, which has been counted already; dropping it
        // prevents a second count.
        if (tails[i].find("event: sample\n") != std::string::npos) tails[i].clear();
      }
    }
  }
  std::vector<int> fds_;
  std::vector<std::atomic<long>> counts_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// CPU of pid while samples are appended at 10/s for seconds.
double cpuAt10PerSecond(pid_t pid, const std::string& file, int64_t& next, int seconds) {
  // Ticks per second, needed to turn the tick difference into seconds.
  const long hz = sysconf(_SC_CLK_TCK);
  const long c0 = cpuTicks(pid);
  const auto start = Clock::now();
  for (int i = 0; i < seconds * 10; ++i) {
    append(file, next, next + 1);
    // next belongs to the caller and moves on with each sample, so a later call continues the
    // series instead of repeating time stamps.
    ++next;
    // Deadlines are counted from the start, so the time spent appending does not add up and slow
    // the rate.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (i + 1)));
  }
  const double wall = msSince(start) / 1000;
  // Percent of one core over the time really elapsed: 12 ticks at 100 ticks/s over 5 s are 0.12 s
  // of CPU, or 2.4 %.
  return 100.0 * static_cast<double>(cpuTicks(pid) - c0) / static_cast<double>(hz) / wall;
}

// The driver process and its two pipes: commands are written to in, answers are read from out.
struct Browser {
  pid_t pid = -1;
  int in = -1, out = -1;
  std::string buffer;
  // Sends one line of JSON and waits for one line back, so commands and answers stay in step.
  // Bytes after the newline remain in buffer for the next call. Returns an empty string when the
  // write fails, the driver closes its end, or nothing arrives for 30 s.
  std::string command(const std::string& json) {
    const std::string line = json + "\n";
    if (write(in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    for (;;) {
      const size_t nl = buffer.find('\n');
      if (nl != std::string::npos) {
        const std::string answer = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        return answer;
      }
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 30000) <= 0) return "";
      char chunk[4096];
      const ssize_t n = read(out, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
};

// The number in an answer {"ok":true,"value":N}; NaN when there is none.
double answerNumber(const std::string& answer) {
  const size_t at = answer.find("\"value\":");
  if (at == std::string::npos) return NAN;
  char* end = nullptr;
  const double v = std::strtod(answer.c_str() + at + 8, &end);
  // strtod leaves end at the start when it finds no number, so {"value":null} gives NaN, which the
  // page-load loop takes as "not yet".
  return end == answer.c_str() + at + 8 ? NAN : v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_gateway_http KVOR-GATEWAY CDP-DRIVER.js [seconds]\n");
    return 2;
  }
  const std::string gateway = argv[1], driver = argv[2];
  // At least 2 s; the run with streams takes twice this time.
  const int seconds = argc > 3 ? std::max(2, std::atoi(argv[3])) : 5;
  const std::filesystem::path& dir = benchStoreOnDriveC("kvor-bench-gateway-http");
  resetConfiguration();
  for (int ch = 0; ch < 4; ++ch) {
    std::snprintf(channels[ch].name, CHANNEL_NAME_SIZE, "K%d", ch + 1);
    channels[ch].kind = CHANNEL_PHYSICAL;
    channels[ch].decimals = 3;
  }
  std::strcpy(measurementSettings.measurementName, "Bench");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "WEEK.KDT");
  // The file must be created before append(), which only adds records behind what is there.
  if (DataFile::create() != 0) return 1;
  const std::string file = (dir / "WEEK.KDT").string();
  const int64_t week = 7 * 86400;
  append(file, 0, week);
  // The live samples of both CPU runs follow on from the week.
  int64_t next = week;

  const int port = testprocess::freePort();
  const pid_t gw = testprocess::spawn({gateway, "--http", std::to_string(port), dir.string()}, (dir / "gateway.log").string());
  // Start-up time is taken by asking every 20 ms, so it is only that exact.
  const auto started = Clock::now();
  while (get(port, "/api/current") != 200) {
    if (msSince(started) > 60000) {
      std::fprintf(stderr, "bench_gateway_http: the gateway does not answer\n");
      kill(gw, SIGKILL);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::printf("a week at 1 s: %lld samples, the gateway answered after %.0f ms\n", static_cast<long long>(week),
              msSince(started));

  // /api/samples, the whole week reduced to 1,000 points.
  std::vector<double> times;
  size_t bytes = 0;
  for (int i = 0; i < 15; ++i) {
    std::string body;
    // The time covers connecting, the request and reading the whole answer, not only the gateway's
    // own work.
    const auto t = Clock::now();
    if (get(port, "/api/samples?points=1000", &body) != 200) return 1;
    times.push_back(msSince(t));
    bytes = body.size();
  }
  // The reference: the same samples read and scanned for minimum and maximum here.
  DataRecords records;
  HostFileSource source;
  std::string reason;
  if (!source.open(file, reason) || DataFile::loadFrom(source.source(), records) != DATA_READ_OK) return 1;
  std::vector<double> scans;
  for (int i = 0; i < 15; ++i) {
    // The records are already in memory, so the time covers the minimum and maximum search without
    // the file access.
    const auto t = Clock::now();
    float lo[4] = {INFINITY, INFINITY, INFINITY, INFINITY}, hi[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (const SampleRecord& s : records.samples)
      for (int ch = 0; ch < 4; ++ch) {
        lo[ch] = std::min(lo[ch], s.values[ch]);
        hi[ch] = std::max(hi[ch], s.values[ch]);
      }
    scans.push_back(msSince(t));
    // Reading the result keeps the optimiser from dropping the scan of channel 0; with ordinary
    // samples the minimum never exceeds the maximum and nothing is printed.
    if (lo[0] > hi[0]) std::printf("?");
  }
  const double samplesMs = median(times);
  // The floor of 0.01 ms avoids a division by zero when the scan is too short to measure.
  std::printf("/api/samples, a week to 1,000 points: median %.1f ms, max %.1f ms, %zu bytes (goal < 200 ms);"
              " the scan alone %.1f ms, ratio %.1f\n",
              samplesMs, *std::max_element(times.begin(), times.end()), bytes, median(scans),
              samplesMs / std::max(0.01, median(scans)));

  // CPU at 10 samples/s without streams, then with 100 open.
  const double quiet = cpuAt10PerSecond(gw, file, next, seconds);
  double busy = 0;
  long least = 0, sent = 0;
  size_t open = 0;
  {
    // The block ends the streams before the page load is timed, so they do not weigh on it.
    Streams streams(port, 100);
    open = streams.open();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t first = next;
    // With the default of 5 s this appends 100 samples in 10 s.
    busy = cpuAt10PerSecond(gw, file, next, seconds * 2);
    sent = static_cast<long>(next - first);
    // The last events may still be on their way; wait until the slowest stream has them all, but
    // no longer than 5 s.
    const auto t = Clock::now();
    while (streams.least() < sent && msSince(t) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    least = streams.least();
  }
  std::printf("CPU at 10 samples/s: %.2f %% of a core with %zu open streams (goal < 5 %%), %.2f %% without;"
              " each stream had %ld of %ld samples\n",
              busy, open, quiet, least, sent);

  // Page load to the first tile in headless Chromium.
  if (access("/usr/bin/chromium", X_OK) == 0 && access("/usr/bin/node", X_OK) == 0) {
    Browser b;
    b.pid = testprocess::spawn({"/usr/bin/node", driver, "/usr/bin/chromium", (dir / "profile").string()},
                  (dir / "driver.log").string(), &b.in, &b.out);
    std::vector<double> tiles, loaded;
    for (int i = 0; i < 6; ++i) {
      b.command("{\"do\":\"open\",\"url\":\"http://127.0.0.1:" + std::to_string(port) +
                "/\",\"width\":1280,\"height\":800,\"mobile\":false}");
      double tile = NAN;
      const auto t = Clock::now();
      // The page sets kvorFirstTile itself, so the polling interval does not affect the figure,
      // only when it is noticed.
      while (std::isnan(tile) && msSince(t) < 20000) {
        tile = answerNumber(b.command("{\"do\":\"eval\",\"expr\":\"window.kvorFirstTile === undefined ? null : window.kvorFirstTile\"}"));
        if (std::isnan(tile)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // Milliseconds since the navigation began, as the browser measured them.
      const double dom = answerNumber(b.command(
          "{\"do\":\"eval\",\"expr\":\"performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd\"}"));
      if (i == 0) continue;  // the first load starts the browser's caches and processes
      tiles.push_back(tile);
      loaded.push_back(dom);
    }
    // The driver has to be told to quit first, as the wait that follows has no time limit.
    b.command("{\"do\":\"quit\"}");
    waitpid(b.pid, nullptr, 0);
    std::printf("page load to the first tile: median %.0f ms, max %.0f ms (goal < 500 ms); DOMContentLoaded %.0f ms\n",
                median(tiles), *std::max_element(tiles.begin(), tiles.end()), median(loaded));
  } else {
    std::printf("page load to the first tile: skipped, chromium or node is not installed\n");
  }
  kill(gw, SIGTERM);
  waitpid(gw, nullptr, 0);
  return 0;
}
