// The backup copy of a full data file, without the pauses of its status box.

#include <benchmark/benchmark.h>

#include "bench_dir.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/backup.h"
#include "platform/files.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

// The configuration image and every record a full store can hold: 15,232
// samples, 1,024 notes and 2,048 calibration events.
constexpr uint32_t FULL_FILE_BYTES = 16384 + (15232 + 1024 + 2048) * 128;

fs::path benchDirectory() {
  fs::path dir = benchRunDirectory("kvor-bench-backup");
  fs::create_directories(dir / "c");
  fs::create_directories(dir / "a");
  return dir;
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path dir = benchDirectory();
  std::vector<char> bytes(FULL_FILE_BYTES);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
  std::ofstream(dir / "c" / "FULL.KDT", std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  dosResetFiles();
  dosMapDrive('C', (dir / "c").c_str());
  dosMapDrive('A', (dir / "a").c_str());
  dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
}

void BM_BackupFullDataFile(benchmark::State& state) {
  setUp();
  std::vector<uint8_t> buffer(BACKUP_BUFFER_BYTES);
  for (auto _ : state) {
    if (copyBackupFile("C:\\FULL.KDT", "A:\\FULL.KDT", buffer.data(), nullptr) != BACKUP_DONE)
      std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FULL_FILE_BYTES);
  state.counters["bytes"] = FULL_FILE_BYTES;
}
BENCHMARK(BM_BackupFullDataFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
