// Download of a backlog from kvor-station over a pseudo-terminal, with
// processing, storing, the data file synced before each acknowledgement, the
// program's own routines (curve points and their drawing, the idle tick) and
// the progress bar, against a minimal client of the same station in the same
// run: the client fetches a sample, appends its block to a file kept open,
// syncs it and acknowledges it, which is the least any program must do.
// Unpaced: samples per second and the ratio to the client. Paced at 9600
// baud: per cent of the wire limit, for both. Medians of the runs.
// Usage: bench_download [--window] [--dir DIR] [--runs N] [unpaced backlog] [paced backlog]
// --dir puts the data files there (default: beside this program, on the
// build directory's disk; /dev/shm for a memory file system).
// --window shows the program in an SDL window (under Xvfb, say).

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "graph/graph.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/host_sdl.h"
#include "platform/presenter.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "state/state.h"
#include "station/commands.h"
#include "station/link.h"
#include "station/measurement.h"
#include "station/settings_dialog.h"

namespace fs = std::filesystem;

// Measures how fast samples waiting in a kvor-station process reach the local store, first unpaced
// and then paced. Each round starts the station twice on the same state path: a fast run piles up
// the backlog, and a second run at speed 1 hands it over while the clock runs. The settings dialog
// is answered in code, so starting a new measurement needs no operator. Ending and erasing the
// measurement after each download lets the next round begin with a new one.
int16_t measurementSettingsDialog() {
  std::strcpy(measurementSettings.measurementName, "Download");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "DL.KDT");
  measurementSettings.samplingCode = SAMPLING_1S;
  return 0;
}

namespace {

// A sample on the wire: request 4, reply 4 + 36, acknowledgement 4, its reply 4.
constexpr double WIRE_SAMPLES_PER_SECOND = 9600.0 / (52 * 10);

struct Station {
  int pid = -1;
  int out = -1;
  std::string link;
};

Station startStation(const fs::path& dir, const char* speed, bool pace) {
  Station s;
  s.link = (dir / "link").string();
  std::string state = (dir / "state").string();
  std::vector<const char*> argv = {"",        "--link", s.link.c_str(), "--state", state.c_str(),
                                   "--speed", speed};
  std::string binary = (fs::canonical("/proc/self/exe").parent_path() / "kvor-station").string();
  argv[0] = binary.c_str();
  if (pace) argv.push_back("--pace");
  argv.push_back(nullptr);
  s.pid = ptySpawn(argv.data(), s.out);
  char device[256];
  if (s.pid < 0 || !ptyReadLine(s.out, device, sizeof device, 5000)) {
    std::fprintf(stderr, "bench_download: cannot start %s\n", binary.c_str());
    std::exit(2);
  }
  serialMapDevice(1, s.link.c_str());
  return s;
}

void stopStation(Station& s) {
  serialClose();
  ptyStopProcess(s.pid, 3000);
  ptyCloseFd(s.out);
}

// Fills the station with at least backlog waiting samples of a new measurement.
void makeBacklog(const fs::path& dir, int backlog) {
  // Fast enough to fill it in half a second, slow enough that a disk which
  // stalls the start of the measurement does not make it many times larger.
  const std::string speed = std::to_string(backlog < 50 ? 100 : 2 * backlog);
  Station fast = startStation(dir, speed.c_str(), false);
  resetConfiguration();
  for (int k = 0; k < 16; ++k) {
    channels[k].kind = CHANNEL_PHYSICAL;
    channels[k].inputNumber = static_cast<int16_t>(k);
  }
  programSettings.comPort = 1;
  std::strcpy(programDirectory, "C:\\");
  if (startMeasurement() != 0) {
    std::fprintf(stderr, "bench_download: the measurement did not start\n");
    std::exit(2);
  }
  int16_t state = 0, flags = 0, waiting = 0;
  while (waiting < backlog) readStationStatus(state, flags, waiting);
  stopStation(fast);
}

// The download's own time: from the first sample kept to the last, so that
// the start (the question, loading the file) and the end count in neither.
struct SampleClock {
  int samples = 0;
  std::chrono::steady_clock::time_point first, last;
  void tick() {
    last = std::chrono::steady_clock::now();
    if (samples++ == 0) first = last;
  }
  double perSecond() const {
    const double s = std::chrono::duration<double>(last - first).count();
    return samples > 1 && s > 0 ? (samples - 1) / s : 0.0;
  }
};
SampleClock programClock;
HookRoutine programSampleStored = nullptr;

void timedSampleStored() {
  programClock.tick();
  if (programSampleStored) programSampleStored();
}

void endStationMeasurement() {
  stationControl(0, STATION_ACTION_END);
  stationControl(0, STATION_ACTION_ERASE);
}

// Continues the measurement as the program does and downloads the backlog;
// samples per second.
double programDownload(const fs::path& dir, bool pace, int& samples) {
  Station station = startStation(dir, "1", pace);
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  std::vector<ScriptStep> steps;
  std::string error;
  scriptParse("wait 100\nkey Enter\n", steps, error);  // "Pokračovat v měření ?" ANO
  scriptStart(std::move(steps));
  programClock = {};
  int16_t result = startMeasurement();
  scriptStop();
  samples = sampleCount;
  endStationMeasurement();
  stopStation(station);
  if (result != 0) {
    std::fprintf(stderr, "bench_download: the download failed\n");
    std::exit(1);
  }
  return programClock.perSecond();
}

// The minimal client: raw termios, whole frames, a reply read as it comes.
class Client {
 public:
  explicit Client(const std::string& device) {
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) fail("cannot open the link");
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
    tcflush(fd_, TCIFLUSH);
  }
  ~Client() { close(fd_); }

  // Payload length of the reply, -1 on a time-out or a bad frame.
  int exchange(uint8_t code, uint8_t* payload) {
    const uint8_t request[4] = {0xAA, code, 0, static_cast<uint8_t>(-(0xAA + code))};
    if (write(fd_, request, 4) != 4) return -1;
    uint8_t frame[4 + 255];
    size_t have = 0;
    while (have < 3 || have < 4u + frame[2]) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return -1;
      ssize_t n = read(fd_, frame + have, sizeof frame - have);
      if (n <= 0) return -1;
      have += static_cast<size_t>(n);
    }
    uint8_t sum = 0;
    for (size_t i = 0; i < 4u + frame[2]; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    if (frame[0] != 0xAA || frame[1] != code || sum != 0) return -1;
    std::memcpy(payload, frame + 3, frame[2]);
    return frame[2];
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "bench_download: client: %s\n", what);
    std::exit(2);
  }
  int fd_ = -1;
};

double clientDownload(const fs::path& dir, bool pace, int& samples) {
  Station station = startStation(dir, "1", pace);
  const fs::path file = dir / "c" / "CLIENT.KDT";
  int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (out < 0) std::exit(2);
  SampleClock clock;
  {
    Client client(station.link);
    uint8_t payload[255];
    for (;;) {
      int length = client.exchange(STATION_FETCH_SAMPLE, payload);
      if (length < 0) std::exit(1);
      if (length == 0) break;
      uint8_t block[128] = {RECORD_SAMPLE};
      std::memcpy(block + 4, payload, static_cast<size_t>(length));
      if (write(out, block, sizeof block) != sizeof block || fdatasync(out) != 0) std::exit(1);
      if (client.exchange(STATION_ACKNOWLEDGE, payload) != 0) std::exit(1);
      clock.tick();
    }
  }
  samples = clock.samples;
  close(out);
  fs::remove(file);
  if (openStationPort(1) != 0) std::exit(2);
  endStationMeasurement();
  stopStation(station);
  return clock.perSecond();
}

// What the sync of one 128-byte append costs on this disk, against the same
// append without it: microseconds per sample.
void syncCost(const fs::path& dir, double& synced_us, double& unsynced_us) {
  const fs::path file = dir / "c" / "SYNC.KDT";
  const char block[128] = {};
  for (int withSync = 0; withSync < 2; ++withSync) {
    constexpr int ROUNDS = 400;
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) std::exit(2);
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < ROUNDS; ++k) {
      if (write(fd, block, sizeof block) != sizeof block) std::exit(2);
      if (withSync) fdatasync(fd);
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() /
                ROUNDS;
    close(fd);
    (withSync ? synced_us : unsynced_us) = us;
    fs::remove(file);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool window = false;
  int runs = 5;
  fs::path base = fs::canonical("/proc/self/exe").parent_path();
  std::vector<int> backlogs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--window") {
      window = true;
    } else if (a == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      backlogs.push_back(std::atoi(argv[i]));
    }
  }
  const int unpacedBacklog = backlogs.size() > 0 ? backlogs[0] : 5000;
  const int pacedBacklog = backlogs.size() > 1 ? backlogs[1] : 200;
  fs::path dir = base / ("kvor-download-" + std::to_string(getpid()));
  fs::create_directories(dir / "c");
  dosMapDrive('C', (dir / "c").c_str());
  emsConfigure(128);
  SampleStore::open();
  if (window) {
    std::string error;
    if (!SDL_WINDOW_PRESENTER.create(2, error)) {
      std::fprintf(stderr, "bench_download: no window: %s\n", error.c_str());
      return 2;
    }
    presenterUse(&SDL_WINDOW_PRESENTER);
  }
  gfxOpen(monitorPalettes[0]);
  installProgramRoutines();
  programSampleStored = programHooks.sampleStored;
  programHooks.sampleStored = timedSampleStored;
  drawMainScreen();
  mainScreenVisible = 1;

  std::printf("bench_download: %s, data files in %s, %d runs\n", window ? "window" : "headless",
              dir.c_str(), runs);
  double synced_us = 0, unsynced_us = 0;
  syncCost(dir, synced_us, unsynced_us);
  std::printf("sync:    %.0f us per sample synced, %.0f us unsynced: the sync costs %.0f us\n",
              synced_us, unsynced_us, synced_us - unsynced_us);
  std::vector<double> program, client, programPaced, clientPaced;
  // Every other run the client goes first, so that neither side always
  // meets the machine in the same state.
  for (int run = 0; run < runs; ++run) {
    int n = 0, m = 0;
    for (int side = 0; side < 2; ++side) {
      makeBacklog(dir, unpacedBacklog);
      if ((side + run) % 2 == 0) {
        program.push_back(programDownload(dir, false, n));
      } else {
        client.push_back(clientDownload(dir, false, m));
      }
    }
    std::printf("run %d unpaced: program %d samples %.0f/s, client %d samples %.0f/s\n", run + 1,
                n, program.back(), m, client.back());
    std::fflush(stdout);
  }
  for (int run = 0; run < runs; ++run) {
    int n = 0, m = 0;
    for (int side = 0; side < 2; ++side) {
      makeBacklog(dir, pacedBacklog);
      if ((side + run) % 2 == 0) {
        programPaced.push_back(programDownload(dir, true, n));
      } else {
        clientPaced.push_back(clientDownload(dir, true, m));
      }
    }
    std::printf("run %d paced:   program %d samples %.2f/s, client %d samples %.2f/s\n", run + 1,
                n, programPaced.back(), m, clientPaced.back());
    std::fflush(stdout);
  }
  // Each run's program beside the client run right after it: the ratio of a
  // pair is steadier than that of two medians on a shared machine.
  std::vector<double> ratios;
  for (size_t k = 0; k < program.size(); ++k) ratios.push_back(program[k] / client[k]);
  const double p = median(program), c = median(client);
  std::printf(
      "unpaced: program %.0f samples/s, client %.0f/s: %.1f %% of the client, median of the "
      "runs' ratios %.1f %% (goal 95 %%)\n",
      p, c, 100.0 * p / c, 100.0 * median(ratios));
  std::printf(
      "paced:   program %.1f %% of the wire limit %.2f/s, client %.1f %%: %.1f %% of the "
      "client (goal 99 %% of the wire limit)\n",
      100.0 * median(programPaced) / WIRE_SAMPLES_PER_SECOND, WIRE_SAMPLES_PER_SECOND,
      100.0 * median(clientPaced) / WIRE_SAMPLES_PER_SECOND,
      100.0 * median(programPaced) / median(clientPaced));
  if (window) {
    presenterUse(nullptr);
    SDL_WINDOW_PRESENTER.destroy();
  }
  fs::remove_all(dir);
  return 0;
}
