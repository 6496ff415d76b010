#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "shell/program.h"
#include "shell/program_fixture.h"
#include "shell/shell.h"
#include "state/state.h"
#include "support/paced_keys.h"
#include "support/temp_drive.h"
#include "ui/msgbox.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

class Program : public ProgramTest {
 protected:
  void TearDown() override {
    messageBoxHook = nullptr;
    idleHook = nullptr;
    dosSetDriveFull('C', false);
    programMode = MODE_SETTING;
    farSetLimit(0);
    ProgramTest::TearDown();
  }
  bool configurationWritten() const { return fs::exists(drive / "KVOR.KCF"); }
};

TEST_F(Program, ExitQuestionAnsweredYesWritesTheConfigurationAndRestoresTheScreen) {
  // The first key only ends the intro; Left from "Konfigurace" wraps to "Konec".
  type({"Right", "Left", "Enter", "Enter"});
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
  type({"Esc", "Left", "Enter", "Esc", "Enter", "Right", "Enter", "Tab", "Enter", "Enter"});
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
  type({"Right", "Enter", "Left", "Enter", "Enter"});
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(fs::file_size(drive / "KVOR.KC1"), 21u);
  EXPECT_EQ(fs::file_size(drive / "KVOR.KCF"), 16384u);
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(Program, ReadOnlyStartUpFileOffersToTryTheExitWriteAgain) {
  type({"Right", "Left", "Enter", "Enter"});
  ASSERT_EQ(runProgram(), 0);
  fs::permissions(drive / "KVOR.KCF", fs::perms::owner_read);
  keyboardReset();
  // "ANO" tries once more and fails again; "NE" leaves without the file.
  type({"Right", "Left", "Enter", "Enter", "Enter", "Right", "Enter"});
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
    type({"Enter"});  // acknowledges the box
    runProgram();
    scriptStop();
    EXPECT_FALSE(configurationWritten()) << c.emsPages << " pages, limit " << c.memoryLimit;
    EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
    farSetLimit(0);
  }
}

// At a logout nobody answers: a box on the way to the end on a stop signal
// must not wait for a key (the empty script aborts a run that waits).
TEST_F(Program, TheEndOnAStopSignalAnswersItsBoxesByItselfAndSaysThemOnStderr) {
  struct Case {
    const char* name;
    int16_t mode;
    bool readOnlyConfiguration;
    bool fullDrive;
  } cases[] = {{"read-only KVOR.KCF, setting", MODE_SETTING, true, false},
               {"full drive, measuring", MODE_MEASURING, false, true}};
  for (const Case& c : cases) {
    fs::remove(drive / "KVOR.KCF");
    if (c.readOnlyConfiguration) {
      std::ofstream(drive / "KVOR.KCF") << "x";
      fs::permissions(drive / "KVOR.KCF", fs::perms::owner_read);
    }
    ASSERT_EQ(SampleStore::open(), 0);
    gfxOpen(monitorPalettes[0]);
    dosSetDriveFull('C', c.fullDrive);
    keyboardReset();
    type({});
    programMode = c.mode;
    testing::internal::CaptureStderr();
    endOnStopSignal();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kvor: Chyba při zápisu konfigurace."), std::string::npos)
        << c.name << ": " << said;
    EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT) << c.name;
    messageBoxHook = nullptr;
    dosSetDriveFull('C', false);
    if (fs::exists(drive / "KVOR.KCF"))
      fs::permissions(drive / "KVOR.KCF", fs::perms::owner_all, fs::perm_options::add);
    scriptStop();
  }
}

}  // namespace
