// The graph picture of a full graph: twelve curves over a whole window.

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <cmath>
#include <cstring>

#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "graph/graph.h"
#include "graph/graph_bmp.h"
#include "shell/shell.h"
#include "ui/system.h"

namespace {

// Times writing the graph screen to a BMP file. The drawing is done once, before the timed loop:
// twelve channels and their display slots are set up, 400 samples are stored, and the screen is
// drawn in viewing mode. The loop then only saves that finished picture, under the same name each
// time.
void drawFullGraph() {
  static bool done = false;
  if (done) return;
  done = true;
  benchStoreOnDriveC("kvor-bench-graph");
  SampleStore::layout(SAMPLING_1S, 0);
  resetConfiguration();
  std::strcpy(measurementSettings.measurementName, "BENCH");
  for (int p = 0; p < 12; ++p) {
    ChannelConfig& c = channels[p];
    std::strcpy(c.name, "K");
    c.kind = CHANNEL_PHYSICAL;
    c.decimals = 1;
    DisplaySlot& s = displaySlots[p];
    s = DisplaySlot{static_cast<int16_t>(p), 1, 1, 1, 0.0f, 100.0f,
                    static_cast<int16_t>(p % 6), static_cast<int16_t>(p & 1)};
  }
  for (int k = 0; k < 400; ++k) {
    // The curves swing between 5 and 95, inside the 0 to 100 given in the slots, and p shifts each
    // one's phase so they don't coincide.
    for (int p = 0; p < 12; ++p) sampleValues[p] = 50 + 45 * std::sin(k / 20.0f + p);
    sampleTimeNow = 36000 + k;
    storeSample();
  }
  programMode = MODE_VIEWING;
  mainScreenVisible = 1;
  graphFirstSample = 0;
  drawGraphScreen();
}

void BM_WriteGraphBmp(benchmark::State& state) {
  drawFullGraph();
  for (auto _ : state) {
    if (writeGraphBmp("C:\\", "BENCH.BMP") != BMP_WRITTEN) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_WriteGraphBmp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
