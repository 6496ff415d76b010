// kvor-report on a day at 1 s (86,400 samples of 24 channels, notes and
// calibrations): the PDF, a PNG and an SVG figure, each against kvor-export's
// CSV of the same file, timed in the same run (the counter x_csv).

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "export/export_tool.h"
#include "report/host_report.h"
#include "report/report_tool.h"
#include "state/time_stamp.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t DAY_SAMPLES = 86400;

// A repeatable curve: a slow sine of amplitude 40 and a ripple of 5 around 50, so values stay
// within 5 to 95. The slow period shortens with the channel, from about 12,566 samples at c = 0 to
// about 2,244 at c = 23.
float dayValue(int32_t i, int c) {
  return float(50.0 + 40.0 * std::sin(i * (0.0005 + 0.0001 * c)) + 5.0 * std::sin(i * 0.37 + c));
}

// The day's data file, written once by the program's writer in store-sized
// batches.
const std::string& dayFile() {
  // Built on the first call and kept for the process. The path is assigned only after the last
  // batch is written and the store closed, so a non-empty path means a complete file.
  static std::string path;
  if (!path.empty()) return path;
  const fs::path& dir = benchStoreOnDriveC("kvor-bench-report");
  resetConfiguration();
  resetProcessingState();
  std::strcpy(measurementSettings.measurementName, "Den mereni");
  measurementSettings.samplingCode = SAMPLING_1S;
  measurementSettings.integrationTimeCode = 3;  // 10 min
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    channels[c].kind = CHANNEL_PHYSICAL;
    channels[c].decimals = int16_t(c % 3);
    std::snprintf(channels[c].name, CHANNEL_NAME_SIZE, "Kanal %d", c + 1);
    std::strcpy(channels[c].units, "mg/m3");
  }
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "DAY.KDT");
  if (DataFile::create() != 0) std::abort();
  const int32_t first = sampleTimeFromStamp(packTimeStamp(2027, 1, 1, 0, 0, 0), SAMPLING_1S);
  for (int32_t i = 0; i < DAY_SAMPLES; ++i) {
    // Writes the batch when the store is full or at each multiple of 7200 samples (two hours),
    // then fills the slots from 0 again. At i = 0 no sample of the day is stored yet, so no note
    // is written.
    if (sampleCount == sampleCapacity || i % 7200 == 0) {
      if (DataFile::appendSamples() != 0) std::abort();
      sampleCount = 0;
      writtenSampleCount = 0;
      if (i > 0) {
        NoteRecord n{};
        n.kind = RECORD_NOTE;
        // Stamped with the time of the next sample, so the note stands in time order between two
        // batches.
        n.stamp = stampFromSampleTime(first + i, SAMPLING_1S);
        std::snprintf(n.text, NOTE_TEXT_BYTES, "Poznamka %d", i / 7200);
        if (DataFile::appendRecord(&n) != 0) std::abort();
      }
    }
    SampleRecord& r = *sampleSlot(sampleCount);
    // Clears the fields not set below, which a reused slot could carry over from the previous
    // batch.
    std::memset(&r, 0, sizeof r);
    r.kind = RECORD_SAMPLE;
    r.sampleTime = first + i;
    r.stationStamp = stampFromSampleTime(r.sampleTime, SAMPLING_1S);
    for (int c = 0; c < CHANNEL_COUNT; ++c) r.values[c] = dayValue(i, c);
    ++sampleCount;
  }
  // The loop writes only before it stores a sample, so the samples since the last write are still
  // in the store here.
  if (DataFile::appendSamples() != 0) std::abort();
  SampleStore::close();
  dosResetFiles();
  path = (dir / "DAY.KDT").string();
  return path;
}

// Takes the words by value because argv points into these strings as writable characters. The
// closing null is not counted in n.
int runWords(std::vector<std::string> words, bool report) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int n = static_cast<int>(words.size());
  return report ? runReportTool(n, argv.data(), "2027-01-02 12:00", reportLoadDataFile)
                : runExportTool(n, argv.data());
}

// Gives -1 for a failed run, which a steady clock's elapsed time can never be. Callers build the
// words first, so creating the day file is not timed.
double secondsOf(const std::vector<std::string>& words, bool report) {
  const auto t0 = std::chrono::steady_clock::now();
  if (runWords(words, report) != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<std::string> csvWords() {
  const std::string out = (benchRunDirectory("kvor-bench-report") / "day.csv").string();
  return {"kvor-export", "-f", "csv", "-o", out, dayFile()};
}

// The reference: the best of three CSV exports.
double csvSeconds() {
  // Kept between calls, so the report benchmarks divide by the same reference.
  static double best = 0;
  if (best > 0) return best;
  best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, secondsOf(csvWords(), false));
  return best;
}

void reportTo(benchmark::State& state, const char* name, std::vector<std::string> extra) {
  std::vector<std::string> words = {"kvor-report", dayFile(), "-o",
                                    (benchRunDirectory("kvor-bench-report") / name).string()};
  words.insert(words.end(), extra.begin(), extra.end());
  // Taken before the benchmark loop, so the reference exports do not count in the report's time.
  const double reference = csvSeconds();
  double total = 0;
  for (auto _ : state) {
    const double s = secondsOf(words, true);
    if (s < 0) state.SkipWithError("kvor-report failed");
    total += s;
  }
  state.counters["csv_ms"] = reference * 1000;
  // Mean seconds per report over the reference: 6 s in 3 iterations against 0.5 s gives 4.
  state.counters["x_csv"] = total / double(state.iterations()) / reference;
  state.counters["bytes"] = double(fs::file_size(benchRunDirectory("kvor-bench-report") / name));
}

void BM_ExportCsv(benchmark::State& state) {
  const std::vector<std::string> words = csvWords();
  for (auto _ : state)
    if (runWords(words, false) != 0) state.SkipWithError("kvor-export failed");
}

void BM_ReportPdf(benchmark::State& state) {
  reportTo(state, "day.pdf", {});
}

void BM_ReportPdfEverySampleTable(benchmark::State& state) {
  reportTo(state, "day-samples.pdf", {"--tables", "1,2", "-c", "1-8"});
}

void BM_ReportPng(benchmark::State& state) {
  reportTo(state, "day.png", {});
}

void BM_ReportSvg(benchmark::State& state) {
  reportTo(state, "day.svg", {});
}

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportSvg)->Unit(benchmark::kMillisecond);
// One iteration only, so x_csv here comes from a single run, not a mean of several.
BENCHMARK(BM_ReportPdfEverySampleTable)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
