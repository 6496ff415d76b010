// Sample fetches per second over a pseudo-terminal against kvor-station,
// unpaced and paced at 9600 baud (52 bytes on the wire per sample).
// Usage: bench_station_link [path to kvor-station]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/pty.h"
#include "platform/serial.h"
#include "station/commands.h"
#include "station/link.h"

namespace {

namespace fs = std::filesystem;

constexpr double WIRE_MS_PER_SAMPLE = 52 * 10 * 1000.0 / 9600.0;

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Starts a station with a deep backlog and returns fetches per second.
double measure(const std::string& binary, bool pace, double seconds, fs::path dir) {
  // The station keeps its state only in a directory that exists.
  fs::create_directories(dir);
  const std::string link = (dir / "link").string(), state = (dir / "state").string();
  std::vector<const char*> argv = {binary.c_str(), "--link",  link.c_str(), "--state",
                                   state.c_str(),  "--speed", "100000"};
  if (pace) argv.push_back("--pace");
  argv.push_back(nullptr);
  int out = -1;
  int pid = ptySpawn(argv.data(), out);
  char device[256];
  // The station's first line, awaited for up to 5 s, is taken as the sign that it is up; its text
  // is not used.
  if (pid < 0 || !ptyReadLine(out, device, sizeof device, 5000)) {
    std::fprintf(stderr, "cannot start %s\n", binary.c_str());
    std::exit(1);
  }
  serialMapDevice(1, link.c_str());
  int16_t codes[16];
  InputRange ranges[16];
  for (int i = 0; i < 16; ++i) {
    codes[i] = INPUT_VOLTAGE;
    ranges[i] = {0, 10000};
  }
  // A non-zero result means failure, and the chain stops at the first one. Erasing comes before
  // the start so that the backlog gathers from this run.
  if (openStationPort(1) || setInputConfiguration(codes, ranges) ||
      setStationClock(2024, 3, 1, 12, 0, 0) || stationControl(0, STATION_ACTION_ERASE) ||
      stationControl(0, STATION_ACTION_START)) {
    std::fprintf(stderr, "station does not answer\n");
    ptyStopProcess(pid, 3000);
    std::exit(1);
  }
  int16_t s, f, waiting = 0;
  // Gives 5000 samples up to 10 s to gather, so that the timed fetches draw on a backlog rather
  // than on the station's sampling rate.
  auto wait = std::chrono::steady_clock::now();
  while (waiting < 5000 && secondsSince(wait) < 10) readStationStatus(s, f, waiting);
  uint32_t stamp;
  int16_t raw[16];
  long fetched = 0, failed = 0;
  auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  // The last check's value stays in elapsed, so an exchange that overruns the limit counts with
  // its full time: 92 fetches in 5.02 s give 18.33 a second.
  while ((elapsed = secondsSince(start)) < seconds) {
    int16_t r = fetchNextSample(stamp, raw);
    if (r == 0) ++fetched;
    // Results other than 0 and 1 add to neither count, but their time is still in elapsed.
    if (r == 1) ++failed;
  }
  serialClose();
  // Drops the mapping of port 1 to this run's link; the next call maps its own.
  serialMapDevice(1, nullptr);
  ptyStopProcess(pid, 3000);
  ptyCloseFd(out);
  if (failed) std::fprintf(stderr, "%ld failed fetches\n", failed);
  return double(fetched) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary =
      argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / "kvor-station").string();
  // The random name keeps simultaneous runs out of each other's state.
  std::random_device random;
  fs::path dir = fs::temp_directory_path() / ("kvor-bench-" + std::to_string(random()));
  fs::create_directories(dir);
  const double unpaced = measure(binary, false, 3.0, dir / "unpaced");
  std::printf("unpaced: %.0f fetchNextSample exchanges per second (%.3f ms each)\n", unpaced,
              1000.0 / unpaced);
  const double paced = measure(binary, true, 5.0, dir / "paced");
  const double limit = 1000.0 / WIRE_MS_PER_SAMPLE;
  std::printf("paced:   %.2f per second, wire limit %.2f (%.1f ms a sample): %.1f %%\n", paced,
              limit, WIRE_MS_PER_SAMPLE, 100.0 * paced / limit);
  // With an error code remove_all reports a failure there instead of throwing, so leftovers do not
  // change the exit status.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
