#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive = fs::temp_directory_path() /
            ("kvor-shell-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
    farSetLimit(0);
    dosResetFiles();
    fs::remove_all(drive);
  }
  // Keys reach the program one at a time, when it next finds the keyboard empty.
  void type(const char* script) {
    // A person types slower than the program flushes its keyboard buffer.
    std::string text;
    for (const char* line = script; *line;) {
      const char* end = std::strchr(line, '\n');
      text.append("wait 300\n").append(line, end - line + 1);
      line = end + 1;
    }
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(scriptParse(text, steps, error)) << error;
    scriptStart(std::move(steps));
  }
  bool configurationWritten() const { return fs::exists(drive / "KVOR.KCF"); }
  fs::path drive;
};

TEST_F(Program, ExitQuestionAnsweredYesWritesTheConfigurationAndRestoresTheScreen) {
  // The first key only ends the intro; Left from "Konfigurace" wraps to "Konec".
  type("key Right\nkey Left\nkey Enter\nkey Enter\n");
  EXPECT_EQ(runProgram(), 0);
  ASSERT_TRUE(configurationWritten());
  EXPECT_EQ(fs::file_size(drive / "KVOR.KCF"), 16384u);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
  EXPECT_STREQ(programDirectory, "C:\\");
  EXPECT_STREQ(calibrationDirectory, "C:\\");
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(Program, EscAndNoInTheExitQuestionKeepTheProgramRunning) {
  // Esc = "NE"; Right moves to "NE" and Enter answers it; Tab does nothing in
  // the setting mode; then Enter on "Konec" and "ANO".
  type(
      "key Esc\nkey Left\nkey Enter\nkey Esc\nkey Enter\nkey Right\nkey Enter\nkey Tab\n"
      "key Enter\nkey Enter\n");
  EXPECT_EQ(runProgram(), 0);
  EXPECT_TRUE(configurationWritten());
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(Program, DamagedStartUpFileIsReportedAndKept) {
  {
    std::ofstream out(drive / "KVOR.KCF", std::ios::binary);
    out << "KVOR\x02\x02 an older image";
  }
  // Intro, the warning box, then "Konec" and "ANO"; a missing box would leave
  // keys over, a second one would run the script dry.
  type("key Right\nkey Enter\nkey Left\nkey Enter\nkey Enter\n");
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(fs::file_size(drive / "KVOR.KC1"), 21u);
  EXPECT_EQ(fs::file_size(drive / "KVOR.KCF"), 16384u);
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(Program, ReadOnlyStartUpFileOffersToTryTheExitWriteAgain) {
  type("key Right\nkey Left\nkey Enter\nkey Enter\n");
  ASSERT_EQ(runProgram(), 0);
  fs::permissions(drive / "KVOR.KCF", fs::perms::owner_read);
  keyboardReset();
  // "ANO" tries once more and fails again; "NE" leaves without the file.
  type("key Right\nkey Left\nkey Enter\nkey Enter\nkey Enter\nkey Right\nkey Enter\n");
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(keyboardWaiting(), 0);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
}

TEST_F(Program, StartupFailuresEndWithoutWritingTheConfiguration) {
  struct Case {
    uint16_t emsPages;
    uint32_t memoryLimit;
  } cases[] = {{0, 0}, {63, 0}, {128, 100000}};
  for (const Case& c : cases) {
    emsConfigure(c.emsPages);
    farSetLimit(c.memoryLimit);
    keyboardReset();
    type("key Enter\n");  // acknowledges the box
    runProgram();
    scriptStop();
    EXPECT_FALSE(configurationWritten()) << c.emsPages << " pages, limit " << c.memoryLimit;
    EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
    farSetLimit(0);
  }
}

}  // namespace
