// Arbitrary bytes loaded as a measurement data file, then shown as the notes
// view and both integral tables, every page from the first to the last, with
// the column positions walked to the end: note texts without an end, stamps
// and channel entries out of range must neither crash nor draw outside.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/integral_table.h"
#include "data/integral_table_view.h"
#include "data/notes.h"
#include "data/notes_view.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "shell/shell.h"
#include "ui/keys.h"
#include "ui/system.h"

namespace {

std::filesystem::path directory;

void setUp() {
  directory =
      std::filesystem::temp_directory_path() /
      ("kvor-fuzz-views-" + std::to_string(std::rand()) + std::to_string(uintptr_t(&directory)));
  std::filesystem::create_directories(directory);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
  });
  dosResetFiles();
  dosMapDrive('C', directory.c_str());
  dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
  emsConfigure(128);
  if (SampleStore::open() != 0) std::abort();
}

// Keys typed one per idle pass: to the last page, all columns to the right, out.
constexpr int16_t KEYS[] = {KEY_DOWN, KEY_PGDN, KEY_CTRL_PGDN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT,
                            KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_UP, KEY_PGUP, KEY_ESC};
size_t nextKey = 0;

void typeNext() {
  if (nextKey >= sizeof KEYS / sizeof KEYS[0]) {
    keyboardFeed({27, 0x01});
    return;
  }
  const int16_t key = KEYS[nextKey++];
  if (key >= 0x100) {
    keyboardFeed({0, static_cast<uint8_t>(key - 0x100)});
  } else {
    keyboardFeed({static_cast<uint8_t>(key), 0});
  }
}

void show(void (*view)()) {
  nextKey = 0;
  keyboardReset();
  idleHook = typeNext;
  view();
  idleHook = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  {
    std::ofstream out(directory / "FUZZ.KDT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  resetConfiguration();
  resetProcessingState();
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "FUZZ.KDT");
  if (DataFile::load() != 0) return 0;
  rebuildIntegrals();
  programMode = MODE_VIEWING;
  notesViewPosition = 0;
  tablePositions[0] = tablePositions[1] = TablePosition{};
  show(notesView);
  show([] { integralTableView(TABLE_SAMPLES); });
  show([] { integralTableView(TABLE_INTEGRALS); });
  return 0;
}
