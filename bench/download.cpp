// Download of a backlog from kvor-station over a pseudo-terminal, with
// processing, storing, the data file synced before each acknowledgement, the
// program's own hooks (curve points and their drawing, the idle tick) and the
// progress bar: samples per second unpaced, and paced at 9600 baud as a ratio
// to the wire limit. The data file lies beside this program (the build
// directory's disk, not a memory file system), and the cost of its syncs is
// measured there too.
// Usage: bench_download [unpaced backlog] [paced backlog]

#include <fcntl.h>
#include <unistd.h>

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
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "shell/main_screen.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "station/link.h"
#include "station/measurement.h"
#include "station/settings_dialog.h"

namespace fs = std::filesystem;

int16_t measurementSettingsDialog() {
  std::strcpy(measurementSettings.measurementName, "Download");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "DL.KDT");
  measurementSettings.samplingCode = SAMPLING_1S;
  return 0;
}

namespace {

constexpr double WIRE_SAMPLES_PER_SECOND = 9600.0 / (52 * 10);

struct Station {
  int pid = -1;
  int out = -1;
};

Station startStation(const fs::path& dir, const char* speed, bool pace) {
  std::string link = (dir / "link").string(), state = (dir / "state").string();
  std::vector<const char*> argv = {"",        "--link", link.c_str(), "--state", state.c_str(),
                                   "--speed", speed};
  std::string binary = (fs::canonical("/proc/self/exe").parent_path() / "kvor-station").string();
  argv[0] = binary.c_str();
  if (pace) argv.push_back("--pace");
  argv.push_back(nullptr);
  Station s;
  s.pid = ptySpawn(argv.data(), s.out);
  char device[256];
  if (s.pid < 0 || !ptyReadLine(s.out, device, sizeof device, 5000)) {
    std::fprintf(stderr, "bench_download: cannot start %s\n", binary.c_str());
    std::exit(2);
  }
  serialMapDevice(1, link.c_str());
  return s;
}

void stopStation(Station& s) {
  serialClose();
  ptyStopProcess(s.pid, 3000);
  ptyCloseFd(s.out);
}

// Fills the station with at least backlog waiting samples of a new measurement.
void makeBacklog(const fs::path& dir, int backlog) {
  Station fast = startStation(dir, "20000", false);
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

// Continues the measurement and downloads the backlog; samples per second.
double download(const fs::path& dir, bool pace, int& samples) {
  Station station = startStation(dir, "1", pace);
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  std::vector<ScriptStep> steps;
  std::string error;
  scriptParse("wait 100\nkey Enter\n", steps, error);  // "Pokračovat v měření ?" ANO
  scriptStart(std::move(steps));
  auto start = std::chrono::steady_clock::now();
  int16_t result = startMeasurement();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scriptStop();
  samples = sampleCount;
  stationControl(0, STATION_ACTION_END);
  stationControl(0, STATION_ACTION_ERASE);
  stopStation(station);
  if (result != 0) {
    std::fprintf(stderr, "bench_download: the download failed\n");
    std::exit(1);
  }
  return samples / seconds;
}

// What one synced 128-byte append costs on this disk, as the data file does
// it for each sample (open, write, sync, close), against the same without
// the sync: microseconds per sample.
void syncCost(const fs::path& dir, double& synced_us, double& unsynced_us) {
  const fs::path file = dir / "c" / "SYNC.KDT";
  const char block[128] = {};
  for (int withSync = 0; withSync < 2; ++withSync) {
    constexpr int ROUNDS = 400;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < ROUNDS; ++k) {
      int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd < 0 || write(fd, block, sizeof block) != sizeof block) std::exit(2);
      if (withSync) fdatasync(fd);
      close(fd);
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count() /
                ROUNDS;
    (withSync ? synced_us : unsynced_us) = us;
    fs::remove(file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int unpacedBacklog = argc > 1 ? std::atoi(argv[1]) : 10000;
  int pacedBacklog = argc > 2 ? std::atoi(argv[2]) : 1000;
  fs::path dir = fs::canonical("/proc/self/exe").parent_path() /
                 ("kvor-download-" + std::to_string(getpid()));
  fs::create_directories(dir / "c");
  dosMapDrive('C', (dir / "c").c_str());
  emsConfigure(128);
  SampleStore::open();
  gfxOpen(monitorPalettes[0]);
  installProgramRoutines();
  drawMainScreen();
  mainScreenVisible = 1;

  double synced_us = 0, unsynced_us = 0;
  syncCost(dir, synced_us, unsynced_us);
  std::printf("sync:    %.0f us per sample synced, %.0f us unsynced: the sync costs %.0f us\n",
              synced_us, unsynced_us, synced_us - unsynced_us);

  int samples = 0;
  makeBacklog(dir, unpacedBacklog);
  double unpaced = download(dir, false, samples);
  std::printf("unpaced: %d samples, %.0f samples per second (goal 3000)\n", samples, unpaced);
  makeBacklog(dir, pacedBacklog);
  double paced = download(dir, true, samples);
  std::printf(
      "paced:   %d samples, %.2f samples per second, %.1f %% of the wire limit %.2f "
      "(goal 98 %%)\n",
      samples, paced, 100.0 * paced / WIRE_SAMPLES_PER_SECOND, WIRE_SAMPLES_PER_SECOND);
  fs::remove_all(dir);
  return 0;
}
