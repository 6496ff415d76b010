/*
 * Runs the whole program from a typed key script and checks when the graph view can be entered
 * from the main loop. The fixture gives each test an empty directory as drive C: and resets the
 * configuration, keyboard and file state before and after it. A test may first store a
 * measurement, then queues its keys with type and calls runProgram, which returns only when the
 * script has led it to the exit. The global mode and selected position left behind show which keys
 * took effect.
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
#include "shell/shell.h"

namespace {

namespace fs = std::filesystem;

class MainLoopEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive = fs::temp_directory_path() /
            ("kvor-loop-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The name is built from the test's name, so an earlier run that broke off may have left files
    // here.
    fs::remove_all(drive);
    fs::create_directories(drive);
    dosResetFiles();
    dosMapDrive('C', drive.c_str());
    emsConfigure(128);
    farSetLimit(0);
    keyboardReset();
    resetConfiguration();
  }
  void TearDown() override {
    scriptStop();
    keyboardReset();
    dosResetFiles();
    resetConfiguration();
    fs::remove_all(drive);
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
    // A header of 16384 bytes is followed by 128 bytes for each sample: 20224 bytes in all.
    ASSERT_EQ(fs::file_size(drive / "DEMO.KDT"), 16384u + 30 * 128);
    SampleStore::close();
    // Clears the names set above, so that the program has to get at the file through its own
    // dialog.
    resetConfiguration();
  }
  // Puts a pause before each line, so "key Tab\n" becomes "wait 300\nkey Tab\n". Every line must
  // end with a newline: without one, find returns npos, end + 1 wraps to 0 and the loop starts
  // over.
  void type(const std::string& script) {
    std::string text;
    for (size_t at = 0; at < script.size();) {
      const size_t end = script.find('\n', at);
      text.append("wait 300\n").append(script, at, end - at + 1);
      at = end + 1;
    }
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(scriptParse(text, steps, error)) << error;
    scriptStart(std::move(steps));
  }
  fs::path drive;
};

// "Data" / "Soubor", then the three keys into the view, each moving the
// selected position once before Esc leaves; then "Konec" / "ANO".
const char* const OPEN_AND_VIEW =
    "key Right\nkey Right\nkey Right\nkey Enter\nkey Enter\ntext \"DEMO.KDT\"\nkey Enter\n"
    "key CtrlEnter\nwait 1500\n"
    "key Tab\nkey Down\nkey Esc\nkey ShiftTab\nkey Down\nkey Tab\nkey Esc\nkey Down\nkey Esc\n"
    "key Right\nkey Enter\nkey Enter\n";

TEST_F(MainLoopEntry, TabShiftTabAndEscOpenTheViewOnlyWithData) {
  storeMeasurement();
  type(OPEN_AND_VIEW);
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(programMode, MODE_VIEWING);
  // Three visits with one Down each, starting from position 0. A Down typed outside the view would
  // not count here.
  EXPECT_EQ(graphSelectedPosition, 3);
  // No key is left over, so the program ended on the last key of the script and not earlier.
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(MainLoopEntry, NothingHappensInTheSettingMode) {
  // Each of the three view keys is followed by Down, which would move the selected position if the
  // view had opened.
  type("key Right\nkey Tab\nkey Down\nkey ShiftTab\nkey Down\nkey Esc\nkey Down\n"
       "key Left\nkey Enter\nkey Enter\n");
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_EQ(graphSelectedPosition, 0);
  EXPECT_TRUE(fs::exists(drive / "KVOR.KCF"));  // the exit was reached
}

}  // namespace
