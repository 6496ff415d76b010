// The sample path of a measurement and the load of a full store, each beside
// a reference measured in the same run: the load against an fread loop of the
// same file, the processing with the curve-point hook against the same without
// it (and the expression evaluator alone). Read the ratios from the counters.

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "expr/expr.h"
#include "graph/graph.h"
#include "state/state.h"
#include "ui/system.h"

namespace {


// Times two jobs on one shared set of globals: processing a single sample with its integrals, and
// reloading a full store from the data file with its integrals rebuilt. Both benchmarks first
// prepare drive C: once, then reset and fill the channel table, then create an empty data file.
// The first feeds raw inputs through the processing calls, while the second writes records
// straight into the store's slots.
void setUpPlatform() {
  static bool done = false;
  if (done) return;
  done = true;
  benchStoreOnDriveC("kvor-bench-data");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "BENCH.KDT");
}

// 12 physical channels with recalculation formulas, 4 substitute values and
// 8 computed channels with long expressions.
void configureChannels() {
  resetConfiguration();
  resetProcessingState();
  measurementSettings.samplingCode = 0;
  measurementSettings.integrationTimeCode = 0;
  for (int i = 0; i < 12; ++i) {
    ChannelConfig& c = channels[i];
    c.kind = CHANNEL_PHYSICAL;
    c.inputNumber = int16_t(i);
    c.recalcGeneral = 1;
    if (compileExpression("SQRT(X*X+1)*2.5-LN(X+2)", recalcPrograms[i]) != 0) std::abort();
    // Only channels 6 to 11 get these flags, so six physical channels run the formula alone and
    // six run the further recalculations too.
    if (i >= 6) {
      c.recalcO2 = 1;
      c.o2Channel = 12;
      c.o2Reference = 11;
      c.recalcNormal = 1;
      c.pressureChannel = 13;
      c.temperatureChannel = 14;
    }
  }
  for (int i = 12; i < 16; ++i) {
    channels[i].kind = CHANNEL_SUBSTITUTE;
    channels[i].substituteValue = float(i);
  }
  for (int i = 16; i < 24; ++i) {
    channels[i].kind = CHANNEL_COMPUTED;
    if (compileExpression("(X1+X2+X3)/3*EXP(X13/100)-SQRT(X5*X6+X7)+LN(X9+1)*X11",
                          channelPrograms[i]) != 0)
      std::abort();
  }
  computeInputCoefficients();
  for (int k = 0; k < INPUT_COUNT; ++k) sampleRaw[k] = int16_t(1000 + 300 * k);
}

// One sample as the station gives it, through the pipeline, the store, the
// data file by its flush period and the integrals; with the curve-point hook
// as the program sets it, the graph shown and following the newest samples.
// The data file lies on a memory file system, so that the figure is the
// program's own work; the same on the disk shows what its syncs add.
void processSamples(benchmark::State& state, bool graphHook, bool onDisk = false) {
  setUpPlatform();
  const std::string dir =
      (onDisk ? benchRunDirectory("kvor-bench-data") : benchMemoryDirectory("kvor-bench-data"))
          .string();
  dosMapDrive('C', dir.c_str());
  configureChannels();
  DataFile::create();
  for (int p = 0; p < DISPLAY_SLOT_COUNT; ++p) {
    displaySlots[p].channel = static_cast<int16_t>(p % CHANNEL_COUNT);
    displaySlots[p].displayOn = displaySlots[p].graphOn = 1;
    displaySlots[p].graphMin = -1000.0f;
    displaySlots[p].graphMax = 1000.0f;
  }
  mainScreenVisible = 1;
  programMode = MODE_MEASURING;
  graphFirstSample = 0;
  programHooks.sampleStored = graphHook ? curvePointsAfterSample : nullptr;
  int32_t t = sampleTimeFromStamp(0x60000000u | (1u << 22) | (1u << 17), 0);
  firstSampleTime = t;
  startIntegrals();
  for (auto _ : state) {
    if (sampleCount == sampleCapacity) {
      state.PauseTiming();
      DataFile::create();
      graphFirstSample = 0;
      state.ResumeTiming();
    }
    stationTimeStamp = stampFromSampleTime(++t, 0);
    sampleRaw[0] = int16_t(t & 0x3FFF);
    processSample();
    accumulateIntegrals();
    // The main loop moves the window on as samples arrive.
    if (graphHook && newestGraphWindow() > graphFirstSample) {
      graphFirstSample = newestGraphWindow();
      computeCurvePoints();
    }
  }
  programHooks.sampleStored = nullptr;
  benchmark::DoNotOptimize(sampleValues);
  DataFile::forgetFile();
  dosMapDrive('C', benchRunDirectory("kvor-bench-data").c_str());
}

void BM_ProcessSampleAndIntegrals(benchmark::State& state) {
  processSamples(state, false);
}
BENCHMARK(BM_ProcessSampleAndIntegrals)->Unit(benchmark::kMicrosecond);

void BM_ProcessSampleWithCurveHook(benchmark::State& state) {
  processSamples(state, true);
}
BENCHMARK(BM_ProcessSampleWithCurveHook)->Unit(benchmark::kMicrosecond);

void BM_ProcessSampleSyncedOnDisk(benchmark::State& state) {
  processSamples(state, false, true);
}
BENCHMARK(BM_ProcessSampleSyncedOnDisk)->Unit(benchmark::kMicrosecond);

// The reference for the processing: the evaluator alone, on the same
// recalculation and channel formulas.
void BM_EvaluatorAlone(benchmark::State& state) {
  setUpPlatform();
  configureChannels();
  float values[CHANNEL_COUNT];
  for (int i = 0; i < CHANNEL_COUNT; ++i) values[i] = 10.0f + i;
  for (auto _ : state) {
    float result = 0.0f;
    for (int16_t i = 0; i < 12; ++i) {
      evaluateExpression(recalcPrograms[i], values, i, result);
      values[i] = result;
    }
    for (int16_t i = 16; i < 24; ++i) {
      evaluateExpression(channelPrograms[i], values, i, result);
      values[i] = result;
    }
    values[0] += 1.0f;
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_EvaluatorAlone)->Unit(benchmark::kMicrosecond);

void BM_LoadFullStoreAndRebuild(benchmark::State& state) {
  setUpPlatform();
  configureChannels();
  DataFile::create();
  int32_t t = 1000000;
  while (sampleCount < sampleCapacity) {
    SampleRecord* r = sampleSlot(sampleCount);
    std::memset(r, 0, sizeof *r);
    r->kind = RECORD_SAMPLE;
    r->sampleTime = ++t;
    // The first record has t = 1000001, and 1000001 % 977 is 530, so channel 0 holds 530 and
    // channel 1 holds 531.
    for (int j = 0; j < CHANNEL_COUNT; ++j) r->values[j] = float(t % 977) + float(j);
    ++sampleCount;
  }
  // The records exist only in the store until this call; the timed loads need them in the file.
  DataFile::appendSamples();
  state.counters["samples"] = sampleCount;
  for (auto _ : state) {
    DataFile::load();
    rebuildIntegrals();
  }
  state.counters["integrals"] = integralCount;
}
BENCHMARK(BM_LoadFullStoreAndRebuild)->Unit(benchmark::kMillisecond);

// The reference for the load: the same file read whole with fread in 16 KiB
// pieces, every block's first byte looked at.
void BM_FreadSameFile(benchmark::State& state) {
  setUpPlatform();
  const std::string path = (benchRunDirectory("kvor-bench-data") / "BENCH.KDT").string();
  std::vector<unsigned char> buffer(16384);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) std::abort();
    size_t n = 0, total = 0;
    unsigned kinds = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
      for (size_t b = 0; b < n; b += 128) kinds += buffer[b];
      total += n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(kinds);
    state.counters["bytes"] = static_cast<double>(total);
  }
}
BENCHMARK(BM_FreadSameFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
