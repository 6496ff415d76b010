// Each export of a full store: 15,232 samples of 24 channels; and the
// command-line tool turning that store's data file into CSV.

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/export.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "export/export_tool.h"
#include "platform/drive.h"
#include "state/time_stamp.h"

namespace {

namespace fs = std::filesystem;

// Sample i of one-minute samples from the first minute of 2026.
void fillSample(int16_t i) {
  // Times are counted in sampling steps, so with this code adding i moves i minutes on: sample 60
  // falls at 01:00. The conversion back to a stamp must use the same code.
  const int32_t first = sampleTimeFromStamp(packTimeStamp(2026, 1, 1, 0, 0, 0), SAMPLING_60S);
  SampleRecord& r = *sampleSlot(i);
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_SAMPLE;
  r.sampleTime = first + i;
  r.stationStamp = stampFromSampleTime(r.sampleTime, SAMPLING_60S);
  // The amplitude grows from 1 to 100000 over each six channels, which gives the exports short and
  // long numbers of both signs. Sample 0 of channel 5 is sin(5) * 100000 + 5, about -95887.4.
  for (int c = 0; c < CHANNEL_COUNT; ++c)
    r.values[c] = float(std::sin(i * 0.01 + c) * std::pow(10.0, c % 6) + c);
}

// All four benchmarks share this store, and whichever runs first fills it.
void fillFullStore() {
  static bool done = false;
  if (done) return;
  done = true;
  benchStoreOnDriveC("kvor-bench-export");
  resetConfiguration();
  // One-minute samples with a day's integration: the largest sample region.
  measurementSettings.samplingCode = SAMPLING_60S;
  measurementSettings.integrationTimeCode = 11;
  // The reset follows the two codes above and precedes the first use of sampleCapacity in the fill
  // loop.
  SampleStore::reset();
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    channels[c].kind = CHANNEL_PHYSICAL;
    channels[c].decimals = int16_t(c % 4);
    std::snprintf(channels[c].name, CHANNEL_NAME_SIZE, "Kanal %d", c + 1);
    std::strcpy(channels[c].units, "mg/m3");
    exportChannels[c] = 1;
  }
  while (sampleCount < sampleCapacity) {
    fillSample(sampleCount);
    ++sampleCount;
  }
  while (integralCount < integralCapacity) {
    // The integral records carry one and the same stamp and are otherwise zero; they only bring
    // the number of records up to capacity.
    IntegralRecord& r = *integralSlot(integralCount);
    std::memset(&r, 0, sizeof r);
    r.kind = RECORD_INTEGRAL;
    r.stamp = packTimeStamp(2026, 1, 1, 0, 0, 0);
    ++integralCount;
  }
  std::strcpy(exportDirectory, "C:\\");
}

void exportFormat(benchmark::State& state, int16_t format, const char* name) {
  fillFullStore();
  std::strcpy(exportFileName, name);
  // The options are globals, so they are set again for each format instead of relying on the
  // previous benchmark.
  exportOptions[EXPORT_INTEGRAL1] = 1;
  exportOptions[EXPORT_INTEGRAL2] = 0;
  for (auto _ : state)
    if (writeExport(format) != EXPORT_WRITTEN) state.SkipWithError("export failed");
  state.counters["samples"] = sampleCount;
}

void BM_ExportAscii(benchmark::State& state) {
  exportFormat(state, EXPORT_ASCII, "FULL.TXT");
}
void BM_ExportQuattro(benchmark::State& state) {
  exportFormat(state, EXPORT_QUATTRO, "FULL.QTR");
}
void BM_ExportDbase(benchmark::State& state) {
  exportFormat(state, EXPORT_DBASE, "FULL.DBF");
}

// Loading the data file, rebuilding the integrals and writing the CSV file.
void BM_ToolCsv(benchmark::State& state) {
  // The directory is made once per process and later names are ignored, so this is the directory
  // behind drive C: and input names the host file of C:\FULL.KDT.
  const fs::path dir = benchRunDirectory("kvor-bench-export");
  const std::string input = (dir / "FULL.KDT").string(), output = (dir / "full.csv").string();
  // The library may call this function several times while it settles the number of iterations;
  // the data file is written only in the first call.
  static bool written = false;
  if (!written) {
    written = true;
    fillFullStore();
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "FULL.KDT");
    // create empties the store: the samples are made again and appended.
    const int16_t kept = sampleCount;
    if (DataFile::create() != 0) state.SkipWithError("no data file");
    for (int16_t i = 0; i < kept; ++i) fillSample(i);
    // The count is restored before appending, since create set it back and the refilled slots
    // would not count as samples.
    sampleCount = kept;
    if (DataFile::appendSamples() != 0) state.SkipWithError("data file not written");
  }
  std::vector<std::string> words = {"kvor-export", "-f", "csv", "-o", output, input};
  std::vector<char*> argv;
  // The pointers refer to the strings in words, which must not change from here on. The closing
  // null is not counted in the argument count of 6.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto _ : state)
    if (runExportTool(int(words.size()), argv.data()) != 0) state.SkipWithError("tool failed");
}

BENCHMARK(BM_ExportAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportQuattro)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDbase)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order of registration, so the tool, which loads a data file in this same
// process, comes after the exports of the store filled in memory.
BENCHMARK(BM_ToolCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
