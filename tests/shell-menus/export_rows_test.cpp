/*
 * Drives the export drop-down list with scripted keys against a filled sample store on a temporary
 * drive C. One test exports through each row of the list and compares the file with what the
 * format's writer gives directly; the other checks which keys end the list. runScript() queues the
 * keys, and the menu call after it consumes them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/export.h"
#include "data/export_dialog.h"
#include "data/export_formats.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "support/export_fixture.h"
#include "support/temp_drive.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;
using namespace exportfixture;

namespace {

class ExportRows : public UiTest {
 protected:
  // The store is filled before the names are set and graphics open; a fatal failure there ends the
  // set-up instead of going on without data. The stem of the data file name, ZKOUSKA, becomes that
  // of the exported files.
  void SetUp() override {
    UiTest::SetUp();
    drive.mount('C');
    installProgramHooks();
    resetConfiguration();
    ASSERT_NO_FATAL_FAILURE(openFilledStore());
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "ZKOUSKA.KDT");
    gfxOpen(monitorPalettes[0]);
  }
  void TearDown() override {
    gfxClose();
    programMode = MODE_SETTING;
    programHooks = {};
    closeStore();
    resetConfiguration();
    UiTest::TearDown();
  }
  TempDrive drive;
};

// The export list is the format table's rows that have a menu label, in
// table order, each leading to its own format's dialog and file.
TEST_F(ExportRows, TheFormatTableDrivesTheMenu) {
  std::vector<const ExportFormat*> shown;
  for (const ExportFormat& f : EXPORT_FORMATS)
    if (f.menuLabel != nullptr) shown.push_back(&f);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(EXPORT_FORMATS[EXPORT_CSV].menuLabel, nullptr);
  ASSERT_EQ(exportDropDown.itemCount, int16_t(shown.size()));
  EXPECT_EQ(exportDropDown.width, 120);
  // One row past the last, 3 here, has no format.
  EXPECT_EQ(exportMenuFormat(int16_t(shown.size())), -1);

  programMode = MODE_VIEWING;
  updateMenuEnables();
  exportOptions[0] = 1;
  for (int16_t row = 0; row < int16_t(shown.size()); ++row) {
    const ExportFormat& f = *shown[size_t(row)];
    SCOPED_TRACE(f.name);
    EXPECT_STREQ(menuItemText(exportDropDown, row), f.menuLabel);
    EXPECT_EQ(exportMenuFormat(row), f.id);
    dataDropDown.selected = 5;
    exportDropDown.selected = 0;
    // The first Enter opens the export list, the Downs lead from row 0 to the wanted one, Enter
    // takes it and Ctrl+Enter confirms the dialog. Row 2 needs Enter, Down, Down, Enter,
    // Ctrl+Enter.
    std::vector<int16_t> k = {KEY_ENTER};
    for (int16_t i = 0; i < row; ++i) k.push_back(KEY_DOWN);
    k.push_back(KEY_ENTER);
    k.push_back(KEY_CTRL_ENTER);
    runScript(k);
    EXPECT_EQ(dataMenu(), 2);
    const std::string file = std::string("ZKOUSKA") + f.extension;
    ASSERT_TRUE(fs::exists(drive / file));
    // The file is the format's own writer's output.
    std::string expected;
    // The lambda captures nothing, so it reaches the string through the context pointer.
    ExportOutput out{[](void* context, const char* bytes, uint32_t length) {
                       static_cast<std::string*>(context)->append(bytes, length);
                       return true;
                     },
                     &expected};
    ASSERT_TRUE(writeExportTo(exportChoiceFromSettings(f.id), out));
    EXPECT_EQ(fileText(drive / file), expected);
  }
}

TEST_F(ExportRows, EndingKeysOfTheList) {
  const struct {
    const char* name;
    std::vector<int16_t> keys;
    int16_t result;
  } cases[] = {
      {"Left", {KEY_LEFT}, KEY_LEFT},
      {"Right", {KEY_DOWN, KEY_RIGHT}, KEY_RIGHT},
      {"Ctrl+Esc ignored", {KEY_CTRL_ESC, KEY_ESC}, KEY_ESC},
  };
  for (const auto& c : cases) {
    exportDropDown.barShown = 1;
    exportDropDown.selected = 0;
    exportDropDown.savedArea = nullptr;
    runScript(c.keys);
    EXPECT_EQ(runMenu(exportDropDown), c.result) << c.name;
    EXPECT_EQ(exportDropDown.savedArea, nullptr) << c.name;
    // All keys must be used up: in the last case this shows that Ctrl+Esc was read and passed over
    // before Esc ended the list.
    EXPECT_EQ(keyScript.next, c.keys.size()) << c.name;
  }
}

}  // namespace
