// The stations of bench/fleet.sh: data files of 24 channels made as the
// program makes them, then whole sample blocks appended to all of them at a
// set rate, each append's wall-clock time logged.
//
//   bench_fleet_writer create DIR N        DIR/ST1.KDT .. STN.KDT, headers only
//   bench_fleet_writer full DIR/FULL.KDT   one file with a full store's samples
//   bench_fleet_writer append DIR N RATE SECONDS LOG
//       RATE blocks a second into each file for SECONDS; LOG gets
//       "file sample epoch_ms" lines

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/files.h"
#include "state/state.h"
#include "state/time_stamp.h"

namespace {

namespace fs = std::filesystem;

constexpr int FULL_STORE_SAMPLES = 15232;

// Sample i of a station: a second apart in station time, whatever the rate.
SampleRecord sample(int i) {
  const int32_t first = sampleTimeFromStamp(packTimeStamp(2027, 1, 1, 0, 0, 0), SAMPLING_1S);
  SampleRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_SAMPLE;
  r.sampleTime = first + i;
  r.stationStamp = stampFromSampleTime(r.sampleTime, SAMPLING_1S);
  r.values[0] = float(i);
  for (int c = 1; c < CHANNEL_COUNT; ++c) r.values[c] = float(i % 1000) * 0.01f + float(c);
  return r;
}

bool createFile(const fs::path& dir, const std::string& file, const std::string& name) {
  dosResetFiles();
  dosMapDrive('C', dir.c_str());
  resetConfiguration();
  measurementSettings.samplingCode = SAMPLING_1S;
  measurementSettings.integrationTimeCode = 0;
  std::snprintf(measurementSettings.measurementName, MEASUREMENT_NAME_SIZE, "%s", name.c_str());
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    channels[c].kind = CHANNEL_PHYSICAL;
    channels[c].decimals = 2;
    std::snprintf(channels[c].name, CHANNEL_NAME_SIZE, "Kanal %d", c + 1);
    std::strcpy(channels[c].units, "mg/m3");
  }
  std::strcpy(dataFileDirectory, "C:\\");
  std::snprintf(dataFileName, sizeof dataFileName, "%s", file.c_str());
  return DataFile::create() == 0;
}

void appendBlocks(std::ofstream& out, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const SampleRecord r = sample(i);
    out.write(reinterpret_cast<const char*>(&r), sizeof r);
  }
  out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  emsConfigure(128);
  SampleStore::open();
  if (mode == "create" && argc == 4) {
    for (int n = 1; n <= std::atoi(argv[3]); ++n)
      if (!createFile(argv[2], "ST" + std::to_string(n) + ".KDT", "Stanice " + std::to_string(n)))
        return 1;
    return 0;
  }
  if (mode == "full" && argc == 3) {
    const fs::path path = argv[2];
    if (!createFile(path.parent_path(), path.filename().string(), "Plna pamet")) return 1;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    appendBlocks(out, 0, FULL_STORE_SAMPLES);
    return out ? 0 : 1;
  }
  if (mode == "append" && argc == 7) {
    const fs::path dir = argv[2];
    const int n = std::atoi(argv[3]), rate = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
    std::vector<std::ofstream> files;
    for (int k = 1; k <= n; ++k)
      files.emplace_back(dir / ("ST" + std::to_string(k) + ".KDT"),
                         std::ios::binary | std::ios::app);
    std::string log;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rate * seconds; ++i) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / rate));
      for (int k = 0; k < n; ++k) {
        appendBlocks(files[size_t(k)], i, 1);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        log += std::to_string(k + 1) + " " + std::to_string(i) + " " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
               "\n";
      }
    }
    std::ofstream(argv[6]) << log;
    return 0;
  }
  std::fputs("usage: bench_fleet_writer create DIR N | full FILE | append DIR N RATE SECONDS LOG\n",
             stderr);
  return 2;
}
