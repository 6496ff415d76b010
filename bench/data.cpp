// The sample path of a measurement and the load of a full store.

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "expr/expr.h"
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

void BM_ProcessSampleAndIntegrals(benchmark::State& state) {
  setUpPlatform();
  configureChannels();
  DataFile::create();
  int32_t t = sampleTimeFromStamp(0x60000000u | (1u << 22) | (1u << 17), 0);
  firstSampleTime = t;
  startIntegrals();
  for (auto _ : state) {
    // Creating the file empties the store, so the loop can outlast the capacity; the pause keeps
    // that work out of the measured time.
    if (sampleCount == sampleCapacity) {
      state.PauseTiming();
      DataFile::create();
      state.ResumeTiming();
    }
    stationTimeStamp = stampFromSampleTime(++t, 0);
    // The mask keeps the changing input within 0 to 16383, so it never turns negative as int16_t:
    // t = 16385 gives 1.
    sampleRaw[0] = int16_t(t & 0x3FFF);
    processSample();
    accumulateIntegrals();
  }
  benchmark::DoNotOptimize(sampleValues);
}
BENCHMARK(BM_ProcessSampleAndIntegrals)->Unit(benchmark::kMicrosecond);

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

}  // namespace

BENCHMARK_MAIN();
