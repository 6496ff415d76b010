// Arbitrary bytes loaded as a measurement data file, then shown as the notes
// view and both integral tables, every page from the first to the last, with
// the column positions walked to the end: note texts without an end, stamps
// and channel entries out of range must neither crash nor draw outside.

#include <cstdint>
#include <cstdlib>

#include "fuzz_drive.h"

#include "config/config.h"
#include "data/integral_table.h"
#include "data/integral_table_view.h"
#include "data/notes.h"
#include "data/notes_view.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/keyboard.h"
#include "shell/shell.h"
#include "ui/keys.h"
#include "ui/system.h"

namespace {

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
  static bool ready = (setUpFuzzDrive("kvor-fuzz-views-"), true);
  (void)ready;
  if (loadFuzzDataFile(data, size) != 0) return 0;
  rebuildIntegrals();
  programMode = MODE_VIEWING;
  notesViewPosition = 0;
  tablePositions[0] = tablePositions[1] = TablePosition{};
  show(notesView);
  show([] { integralTableView(TABLE_SAMPLES); });
  show([] { integralTableView(TABLE_INTEGRALS); });
  return 0;
}
