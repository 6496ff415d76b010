// Download of a backlog from kvor-station over a pseudo-terminal, with
// processing, storing, the data file and the progress bar: samples per second
// unpaced, and paced at 9600 baud as a ratio to the wire limit.
// Usage: bench_download [unpaced backlog] [paced backlog]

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
#include "shell/shell.h"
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

// 9600 bits per second over 520 bits per sample gives about 18.46 samples per second, the 100 % of
// the paced result.
constexpr double WIRE_SAMPLES_PER_SECOND = 9600.0 / (52 * 10);

struct Station {
  int pid = -1;
  int out = -1;
};

Station startStation(const fs::path& dir, const char* speed, bool pace) {
  std::string link = (dir / "link").string(), state = (dir / "state").string();
  // The array holds bare pointers into link, state and later binary, so these strings must live
  // until the process is spawned.
  std::vector<const char*> argv = {"",        "--link", link.c_str(), "--state", state.c_str(),
                                   "--speed", speed};
  std::string binary = (fs::canonical("/proc/self/exe").parent_path() / "kvor-station").string();
  argv[0] = binary.c_str();
  if (pace) argv.push_back("--pace");
  argv.push_back(nullptr);
  Station s;
  s.pid = ptySpawn(argv.data(), s.out);
  char device[256];
  // The line read serves only as the sign that the station is up; the port is mapped to the link
  // path, not to this device name.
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
  // The station may hold more than backlog when the loop sees it, so the download reports the
  // samples it really stored.
  int16_t state = 0, flags = 0, waiting = 0;
  while (waiting < backlog) readStationStatus(state, flags, waiting);
  stopStation(fast);
}

// Continues the measurement and downloads the backlog; samples per second.
double download(const fs::path& dir, bool pace, int& samples) {
  Station station = startStation(dir, "1", pace);
  // Local results of the backlog run are dropped here, so that the count taken below belongs to
  // this download.
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  std::vector<ScriptStep> steps;
  std::string error;
  scriptParse("wait 100\nkey Enter\n", steps, error);  // "Pokračovat v měření ?" ANO
  // The script must be running before startMeasurement, which does not return until the download
  // is over and so leaves no later chance to send the key.
  scriptStart(std::move(steps));
  auto start = std::chrono::steady_clock::now();
  int16_t result = startMeasurement();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scriptStop();
  samples = sampleCount;
  // The station keeps its state between starts; without the end and the erase, the next
  // makeBacklog would meet an old measurement.
  stationControl(0, STATION_ACTION_END);
  stationControl(0, STATION_ACTION_ERASE);
  stopStation(station);
  // Checked only after the station has been stopped, because exit here would otherwise leave its
  // process running.
  if (result != 0) {
    std::fprintf(stderr, "bench_download: the download failed\n");
    std::exit(1);
  }
  return samples / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int unpacedBacklog = argc > 1 ? std::atoi(argv[1]) : 10000;
  int pacedBacklog = argc > 2 ? std::atoi(argv[2]) : 1000;
  fs::path dir = fs::temp_directory_path() / ("kvor-download-" + std::to_string(getpid()));
  fs::create_directories(dir / "c");
  dosMapDrive('C', (dir / "c").c_str());
  emsConfigure(128);
  SampleStore::open();
  gfxOpen(monitorPalettes[0]);

  int samples = 0;
  makeBacklog(dir, unpacedBacklog);
  double unpaced = download(dir, false, samples);
  std::printf("unpaced: %d samples, %.0f samples per second (goal 3000)\n", samples, unpaced);
  makeBacklog(dir, pacedBacklog);
  double paced = download(dir, true, samples);
  // At 18 samples per second the ratio is 100 * 18 / 18.46, about 97.5 %, just above the goal.
  std::printf(
      "paced:   %d samples, %.2f samples per second, %.1f %% of the wire limit %.2f "
      "(goal 97 %%)\n",
      samples, paced, 100.0 * paced / WIRE_SAMPLES_PER_SECOND, WIRE_SAMPLES_PER_SECOND);
  fs::remove_all(dir);
  return 0;
}
