/*
 * Types key scripts into the whole program and checks when Tab, Shift+Tab and Esc lead from the
 * main screen into the graph view. One test first stores a data file and opens it from the menu;
 * the other sends the same keys with nothing open. Both scripts end through the exit question, and
 * the checks read the globals that the run leaves behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "graph/graph.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "shell/program.h"
#include "shell/program_fixture.h"
#include "shell/shell.h"
#include "support/paced_keys.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

class MainLoopEntry : public ProgramTest {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    resetConfiguration();
  }
  // A stored measurement of 30 samples, DEMO.KDT on C:.
  void storeMeasurement() {
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "DEMO.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    for (int k = 0; k < 30; ++k) {
      sampleTimeNow = 1000 + k;
      storeSample();
    }
    ASSERT_EQ(DataFile::appendSamples(), 0);
    ASSERT_EQ(fs::file_size(drive / "DEMO.KDT"), 16384u + 30 * 128);
    // The run must get its samples from the file, so the store and the settings used to write it
    // are dropped here.
    SampleStore::close();
    resetConfiguration();
  }
};

// "Data" / "Soubor", then the three keys into the view, each moving the
// selected position once before Esc leaves; then "Konec" / "ANO".
const std::vector<std::string> OPEN_AND_VIEW = {
    "Right", "Right", "Right", "Enter", "Enter", "=DEMO.KDT", "Enter", "CtrlEnter", "wait 1800",
    "Tab", "Down", "Esc", "ShiftTab", "Down", "Tab", "Esc", "Down", "Esc",
    "Right", "Enter", "Enter"};

TEST_F(MainLoopEntry, TabShiftTabAndEscOpenTheViewOnlyWithData) {
  storeMeasurement();
  type(OPEN_AND_VIEW);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(programMode, MODE_VIEWING);
  // One step for each visit, 0 to 3, so the position outlives leaving the view.
  EXPECT_EQ(graphSelectedPosition, 3);
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(MainLoopEntry, NothingHappensInTheSettingMode) {
  // Right ends the intro and Left wraps to "Konec"; the six keys between them must do nothing.
  type({"Right", "Tab", "Down", "ShiftTab", "Down", "Esc", "Down", "Left", "Enter", "Enter"});
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_EQ(graphSelectedPosition, 0);
  EXPECT_TRUE(fs::exists(drive / "KVOR.KCF"));  // the exit was reached
}

}  // namespace
