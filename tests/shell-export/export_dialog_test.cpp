/*
 * Runs the export commands with typed keys and checks the files they leave in a temporary
 * directory mapped as drive C. While a command waits for a key, idleHook calls idle, which
 * compares the screen with the probes, notes a newly shown message box in seen and then types the
 * next key. A test therefore sets the options first, loads its keys with type() and only then
 * starts the command, which returns once the keys have closed it. The script and the list of seen
 * boxes are shared by the whole file, so SetUp and type() reset them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../data-export/export_fixture.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/export.h"
#include "data/export_dialog.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "shell/menus.h"
#include "shell/shell.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;
using namespace exportfixture;

namespace {

// The ink of a one-line message box's text, to see the box on the screen.
struct Probe {
  std::string name;
  std::vector<int> ink;
  // Only the ink pixels are compared, so the box around the text does not matter. A probe without
  // ink is never shown, as the loop alone would accept it on any screen.
  bool shown() const {
    const uint8_t* p = videoPixels();
    for (int i : ink)
      if (p[i] != Black) return false;
    return !ink.empty();
  }
};

// Works out where a one-line box puts its text, draws it there in black on white and keeps the
// indices of the black pixels. A text 100 pixels wide gives a box of 180 with its left edge at
// 230, so the text starts at x 294, y 224. The screen is put back afterwards.
Probe probeMessage(const char* name, const char* text) {
  int16_t width = static_cast<int16_t>(textWidth(text, fontNormal) + 80);
  if (width < 120) width = 120;
  const int16_t x = static_cast<int16_t>(320 - width / 2 + 64), y = 240 - 88 / 2 + 28;
  const Screen saved = screenCopy();
  fillScreen(White);
  drawText(x, y, text, fontNormal, Black, -1);
  Probe probe{name, {}};
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i)
    if (videoPixels()[i] == Black) probe.ink.push_back(i);
  screenRestore(saved);
  return probe;
}

std::vector<Probe> probes;
std::vector<std::string> seen;
std::string showing;
std::vector<int16_t> keys;
size_t nextKey = 0;
int passes = 0;

// One key per pass of whichever wait loop runs; the boxes are noted as they appear.
void idle() {
  std::string now;
  for (const Probe& p : probes)
    if (p.shown()) now = p.name;
  // A box that stays up over several passes is noted once. A pass without a box empties showing,
  // so the same message can be noted again later.
  if (!now.empty() && now != showing) seen.push_back(now);
  showing = now;
  if (nextKey < keys.size()) {
    typeKey(keys[nextKey++]);
  } else if (++passes > 5000) {
    typeKey(KEY_ESC);
  }
}

class ExportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    // The test's name is part of the path, so two tests do not share a directory.
    drive = fs::temp_directory_path() /
            ("kvor-export-dialog-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(drive);
    fs::create_directories(drive);
    dosResetFiles();
    dosMapDrive('C', drive.c_str());
    // The code is stored plus one, so that error code 0 is kept as 1 and differs from a plain 0.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    configureChannels();
    fillStore();
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "ZKOUSKA.KDT");
    programMode = MODE_SETTING;
    keyboardReset();
    pushedBackKey = 0;
    markerCount = 0;
    gfxOpen(monitorPalettes[0]);
    // The probes draw on the screen and read it back, so they come after gfxOpen and before idle
    // is hooked in.
    probes = {probeMessage("failed", K("Chyba při zápisu exportu.")),
              probeMessage("nothing", K("Není co exportovat."))};
    seen.clear();
    showing.clear();
    idleHook = idle;
  }
  void TearDown() override {
    idleHook = nullptr;
    EXPECT_EQ(markerCount, 0);
    gfxClose();
    SampleStore::close();
    emsConfigure(0);
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    keyboardReset();
    resetConfiguration();
    fs::remove_all(drive);
  }
  // Needed before every command: it also rewinds nextKey and the pass count, which otherwise carry
  // on from the previous run.
  static void type(std::vector<int16_t> k) {
    keys = std::move(k);
    nextKey = 0;
    passes = 0;
  }
  fs::path drive;
};

TEST_F(ExportDialog, WritesBesideTheDataFile) {
  exportOptions[0] = 1;
  type({KEY_CTRL_ENTER});
  exportCommand(EXPORT_ASCII);
  EXPECT_TRUE(fs::exists(drive / "ZKOUSKA.TXT"));
  EXPECT_TRUE(seen.empty());
  // The channel choice starts from the channels in use, and is saved.
  EXPECT_EQ(exportChannels[2], 0);
  EXPECT_EQ(exportChannels[0], 1);
  EXPECT_TRUE(fs::exists(drive / "KVOR.KCF"));
}

TEST_F(ExportDialog, FailureAndEmptyChoiceAreReported) {
  struct Case {
    const char* what;
    const char* directory;
    int16_t options[4];
    const char* message;
  } cases[] = {
      {"no such directory", "C:\\NONE\\", {1, 0, 0, 0}, "failed"},
      {"only notes with channels", "C:\\", {0, 0, 1, 0}, "nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::strcpy(dataFileDirectory, c.directory);
    std::memcpy(exportOptions, c.options, sizeof c.options);
    seen.clear();
    // Ctrl+Enter confirms the dialog and Enter is there for the message box that follows.
    type({KEY_CTRL_ENTER, KEY_ENTER});
    exportCommand(EXPORT_ASCII);
    EXPECT_EQ(seen, std::vector<std::string>{c.message});
    EXPECT_FALSE(fs::exists(drive / "ZKOUSKA.TXT"));
  }
}

// After the dialog exactly one of the first two flags is 1, and the last two pass through
// unchanged. A first flag of 1 wins over the second, 0 and 0 fall back to the first, and 2 with 1
// ends as 0 and 1.
TEST_F(ExportDialog, DbaseRadioGroupMapsTheFlags) {
  struct Case {
    int16_t stored[4];
    int16_t after[4];
  } cases[] = {
      {{1, 1, 0, 0}, {1, 0, 0, 0}},
      {{0, 1, 1, 1}, {0, 1, 1, 1}},
      {{0, 0, 1, 0}, {1, 0, 1, 0}},
      {{2, 1, 0, 1}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored[0] << c.stored[1] << c.stored[2] << c.stored[3]);
    std::memcpy(exportOptions, c.stored, sizeof c.stored);
    type({KEY_CTRL_ENTER});
    exportCommand(EXPORT_DBASE);
    EXPECT_EQ(std::vector<int16_t>(exportOptions, exportOptions + 4),
              std::vector<int16_t>(c.after, c.after + 4));
  }
}

TEST_F(ExportDialog, ChannelColumnsShareTheCursorRow) {
  exportOptions[0] = 1;
  // Into column 1, down to its third row, Right into column 2: Enter ticks
  // channel 11; Left back into column 1 on that row: Enter unticks channel 3.
  type({KEY_TAB, KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_ENTER, KEY_LEFT, KEY_ENTER,
        KEY_CTRL_ENTER});
  exportCommand(EXPORT_ASCII);
  // The index is the channel number less one. Element 9, channel 10 in the row above, must stay 0,
  // which shows that Right kept the third row.
  EXPECT_EQ(exportChannels[10], 1);
  EXPECT_EQ(exportChannels[2], 1);
  EXPECT_EQ(exportChannels[9], 0);
}

TEST_F(ExportDialog, EscapeWritesNothing) {
  exportOptions[0] = 1;
  type({KEY_ESC});
  exportCommand(EXPORT_QUATTRO);
  EXPECT_FALSE(fs::exists(drive / "ZKOUSKA.QTR"));
}

TEST_F(ExportDialog, DataMenuRowsLeadToTheExports) {
  programMode = MODE_VIEWING;
  // The enables follow programMode, so the mode is set first; the export row cannot be chosen in
  // the setting mode.
  updateMenuEnables();
  exportOptions[0] = 1;
  const char* files[] = {"ZKOUSKA.TXT", "ZKOUSKA.QTR", "ZKOUSKA.DBF"};
  for (int16_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(files[row]);
    // Both menus remember their last row, so they are set back before each run. The Downs below
    // then count from the submenu's first row.
    dataDropDown.selected = 5;
    exportDropDown.selected = 0;
    std::vector<int16_t> k = {KEY_ENTER};
    for (int16_t i = 0; i < row; ++i) k.push_back(KEY_DOWN);
    k.push_back(KEY_ENTER);
    k.push_back(KEY_CTRL_ENTER);
    type(k);
    EXPECT_EQ(dataMenu(), 2);
    EXPECT_TRUE(fs::exists(drive / files[row]));
  }
}

}  // namespace
