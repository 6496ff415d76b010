/*
 * Runs exportCommand with its dialog on a graphics screen, fed with one scripted key per pass of
 * the wait loop, and checks the files, settings and messages it leaves. The fixture first builds
 * what the command works on: a drive C:, default settings, a filled sample store and an open
 * screen. The dialog both reads and writes the global exportOptions and exportChannels, so tests
 * set them beforehand and read them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
#include "state/menu_tables.h"
#include "state/state.h"
#include "support/export_fixture.h"
#include "support/message_boxes.h"
#include "support/temp_drive.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;
using namespace exportfixture;

namespace {

class ExportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive.mount('C');
    // DOS uses critical error code 0 for a write-protected disk, so the code is stored plus one
    // and 0 stays free for "no error".
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    // The reset comes before the store is filled; run later, it would zero the export channels.
    resetConfiguration();
    ASSERT_NO_FATAL_FAILURE(openFilledStore());
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "ZKOUSKA.KDT");
    programMode = MODE_SETTING;
    keyboardReset();
    pushedBackKey = 0;
    markerCount = 0;
    gfxOpen(monitorPalettes[0]);
  }
  void TearDown() override {
    EXPECT_FALSE(keyScript.overrun) << "a wait loop ran out of scripted keys";
    idleHook = nullptr;
    EXPECT_EQ(markerCount, 0);
    gfxClose();
    closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    keyboardReset();
    resetConfiguration();
  }
  // One key per pass of whichever wait loop runs.
  static void type(std::vector<int16_t> keys) { runScript(std::move(keys)); }
  TempDrive drive;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
};

TEST_F(ExportDialog, WritesBesideTheDataFile) {
  exportOptions[0] = 1;
  type({KEY_CTRL_ENTER});
  exportCommand(EXPORT_ASCII);
  EXPECT_TRUE(fs::exists(drive / "ZKOUSKA.TXT"));
  EXPECT_TRUE(boxes.boxes().empty());
  // The channel choice starts from the channels in use, and is saved.
  EXPECT_EQ(exportChannels[2], 0);
  EXPECT_EQ(exportChannels[0], 1);
  EXPECT_TRUE(fs::exists(drive / "KVOR.KCF"));
}

TEST_F(ExportDialog, FailureAndEmptyChoiceAreReported) {
  // The second case ticks notes alone while channels are chosen. That counts as nothing to export,
  // and its message differs from the one for a failed write.
  struct Case {
    const char* what;
    const char* directory;
    int16_t options[4];
    const char* message;
  } cases[] = {
      {"no such directory", "C:\\NONE\\", {1, 0, 0, 0}, K("Chyba při zápisu exportu.")},
      {"only notes with channels", "C:\\", {0, 0, 1, 0}, K("Není co exportovat.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::strcpy(dataFileDirectory, c.directory);
    std::memcpy(exportOptions, c.options, sizeof c.options);
    boxes.clear();
    // Ctrl+Enter accepts the dialog; the Enter after it is for the message box, which is really
    // shown.
    type({KEY_CTRL_ENTER, KEY_ENTER});
    exportCommand(EXPORT_ASCII);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(fs::exists(drive / "ZKOUSKA.TXT"));
  }
}

// A dBASE table holds one integral, so the first two flags become a pair with exactly one set. The
// second is taken only when it is 1 and the first is not 1: {2, 1} gives {0, 1}, while {0, 0}
// gives {1, 0}. The last two flags pass through unchanged.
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
  // The third row is channel 3 in column 1 and channel 11 in column 2, so a column holds eight
  // channels.
  EXPECT_EQ(exportChannels[10], 1);
  // Channel 3 is not in use and starts at 0, so one Enter turns it to 1.
  EXPECT_EQ(exportChannels[2], 1);
  // Index 9 is the row above in column 2; it stays 0 because Right kept the cursor on the third
  // row.
  EXPECT_EQ(exportChannels[9], 0);
}

TEST_F(ExportDialog, EscapeWritesNothing) {
  // With integral 1 ticked there is something to export, so Esc alone keeps the file from being
  // written.
  exportOptions[0] = 1;
  type({KEY_ESC});
  exportCommand(EXPORT_QUATTRO);
  EXPECT_FALSE(fs::exists(drive / "ZKOUSKA.QTR"));
}

}  // namespace
