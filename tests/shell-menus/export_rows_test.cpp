/*
 * Walks from the data menu into its export submenu with scripted keys and checks that each of the
 * three rows writes its own file to the temporary drive, using a store filled once per test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "config/config.h"
#include "data/export.h"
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
  void SetUp() override {
    UiTest::SetUp();
    drive.mount('C');
    installProgramHooks();
    resetConfiguration();
    // A fatal assertion inside a helper leaves only that helper. The wrapper makes SetUp stop as
    // well.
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

TEST_F(ExportRows, DataMenuRowsLeadToTheExports) {
  programMode = MODE_VIEWING;
  updateMenuEnables();
  exportOptions[0] = 1;
  const char* files[] = {"ZKOUSKA.TXT", "ZKOUSKA.QTR", "ZKOUSKA.DBF"};
  for (int16_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(files[row]);
    dataDropDown.selected = 5;
    exportDropDown.selected = 0;
    // The first Enter opens the submenu, the Downs pick the row, the next Enter opens the dialog
    // and Ctrl+Enter confirms it. Row 2 thus takes five keys.
    std::vector<int16_t> k = {KEY_ENTER};
    for (int16_t i = 0; i < row; ++i) k.push_back(KEY_DOWN);
    k.push_back(KEY_ENTER);
    k.push_back(KEY_CTRL_ENTER);
    runScript(k);
    EXPECT_EQ(dataMenu(), 2);
    EXPECT_TRUE(fs::exists(drive / files[row]));
  }
}

}  // namespace
