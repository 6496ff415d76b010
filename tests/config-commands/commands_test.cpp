/*
 * Runs the load and save configuration commands with scripted keys against a temporary directory
 * mounted as drive C, then checks both the globals and the files left on the host. A test fills
 * the global settings, writes a file with saveConfigurationFile where it needs one, queues the
 * keys with run() and then calls the command, which consumes them. The keys must be queued before
 * the command starts. Because the commands work on globals, the fixture resets the configuration,
 * the directories and the hook counter around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_commands.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "state/state.h"
#include "support/temp_drive.h"
#include "ui/msgbox.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

// Code 0 is stored as 1, so a reported error cannot leave criticalErrorCode at zero. The largest
// code, 255, becomes 256, which still fits int16_t.
void noteCriticalError(uint8_t code) {
  criticalErrorCode = static_cast<int16_t>(code + 1);
}

// Counts the calls of programHooks.configurationLoaded; a load that fails or is cancelled must
// leave it at 0.
int redraws = 0;
void countRedraw() {
  ++redraws;
}

// Gives each test a drive C with PROG for KVOR.KCF and CFG for the user's files. TearDown clears
// the hook and the error handler so that later tests do not call into this one, and it resets the
// DOS file layer while the temporary directory still exists.
class ConfigCommands : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    fs::create_directories(base / "PROG");
    fs::create_directories(base / "CFG");
    base.mount('C');
    dosSetCriticalErrorHandler(noteCriticalError);
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\PROG\\");
    std::strcpy(configurationDirectory, "C:\\CFG\\");
    std::memset(configurationFileName, 0, sizeof configurationFileName);
    redraws = 0;
    programHooks.configurationLoaded = countRedraw;
  }
  void TearDown() override {
    programHooks.configurationLoaded = nullptr;
    resetConfiguration();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    UiTest::TearDown();
  }
  // Reads through the host file system instead of the DOS layer under test. A file that cannot be
  // opened gives an empty vector.
  std::vector<uint8_t> hostFile(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Keeps the screen of every pass, since messageSeen searches them after the command has returned
  // and the box is gone.
  void run(std::vector<int16_t> keys) {
    runScript(std::move(keys));
    keyScript.captureEveryPass = true;
  }
  // A message box with one line and an icon appeared on some pass.
  bool messageSeen(const char* line, const Icon& icon) const {
    // Repeats the box geometry, centred on 320,240. The top is 240 - 88 / 2 = 196, so the icon
    // starts at row 226 and the text at row 224; a width of 300 would put the left edge at 170.
    const int width = std::max(textWidth(line, fontNormal) + 80, int{MB_MIN_WIDTH});
    const int left = 320 - width / 2, top = 240 - (14 + 74) / 2;
    // Icon and text must appear on the same pass; the pixel loops stop at the first difference.
    for (const Screen& s : keyScript.passes_) {
      bool iconThere = true;
      for (int r = 0; r < icon.height && iconThere; ++r)
        for (int c = 0; c < icon.width && iconThere; ++c)
          iconThere = pixelOf(s, left + 14 + c, top + 30 + r) == icon.pixels[r * icon.width + c];
      if (iconThere && textShownAt(s, static_cast<int16_t>(left + 64),
                                   static_cast<int16_t>(top + 28), line, fontNormal, Black))
        return true;
    }
    return false;
  }
  TempDrive base;
};

// The file and the memory differ in all three values, which shows the split: the measurement name
// comes from the file, while monitor type and backup stay as they were.
TEST_F(ConfigCommands, LoadKeepsProgramSettingsAndWritesKvorKcf) {
  std::strcpy(measurementSettings.measurementName, "KOTEL");
  programSettings.monitorType = MONITOR_LCD_MONO;
  programSettings.autoBackup = 1;
  ASSERT_EQ(saveConfigurationFile("C:\\CFG\\", "A.KCF"), 0);
  std::strcpy(measurementSettings.measurementName, "JINE");
  programSettings.monitorType = MONITOR_COLOR;
  programSettings.autoBackup = 0;

  std::strcpy(configurationFileName, "A.KCF");
  run({KEY_CTRL_ENTER});
  loadConfigurationCommand();
  EXPECT_STREQ(measurementSettings.measurementName, "KOTEL");
  EXPECT_EQ(programSettings.monitorType, MONITOR_COLOR);
  EXPECT_EQ(programSettings.autoBackup, 0);
  EXPECT_EQ(redraws, 1);
  // KVOR.KCF now holds the loaded configuration with the settings in effect.
  const auto kcf = hostFile(base / "PROG" / "KVOR.KCF");
  ASSERT_EQ(kcf.size(), 16384u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&kcf[6])), "KOTEL");
  // The monitor type is a 16-bit value with the low byte first. A.KCF was saved with LCD MONO, so
  // finding COLOR here shows that KVOR.KCF is written anew and is not a copy of the loaded file.
  EXPECT_EQ(kcf[45] | (kcf[46] << 8), MONITOR_COLOR);
}

// The configuration file name starts empty, so B.KCF has to come from the choice in the list.
TEST_F(ConfigCommands, LoadRemembersTheDirectoryAndNameChosen) {
  ASSERT_EQ(dosMakeDirectory("C:\\CFG\\OLD"), 0);
  std::strcpy(measurementSettings.measurementName, "STARY");
  ASSERT_EQ(saveConfigurationFile("C:\\CFG\\OLD\\", "B.KCF"), 0);
  resetConfiguration();
  // Into OLD through the list, B.KCF picked, then OK.
  run(typed("\\cfg\\old\\") + std::vector<int16_t>{KEY_ENTER, KEY_TAB, KEY_ENTER, KEY_CTRL_ENTER});
  loadConfigurationCommand();
  EXPECT_STREQ(configurationDirectory, "C:\\CFG\\OLD\\");
  EXPECT_STREQ(configurationFileName, "B.KCF");
  EXPECT_STREQ(measurementSettings.measurementName, "STARY");
}

TEST_F(ConfigCommands, FailedLoadChangesNothing) {
  std::strcpy(measurementSettings.measurementName, "KOTEL");
  ASSERT_EQ(saveConfigurationFile("C:\\CFG\\", "FULL.KCF"), 0);
  // The image cut after the measurement name and part of the channels.
  auto bytes = hostFile(base / "CFG" / "FULL.KCF");
  // The cut lies behind the name at offset 6, so a load that filled the globals while reading
  // would already have replaced "JINE".
  bytes.resize(1000);
  std::ofstream(base / "CFG" / "BAD.KCF", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::strcpy(measurementSettings.measurementName, "JINE");
  std::strcpy(channels[0].name, "CH1");
  std::strcpy(configurationFileName, "BAD.KCF");
  // Ctrl+Enter accepts the preset name, and Enter closes the error message.
  run({KEY_CTRL_ENTER, KEY_ENTER});
  loadConfigurationCommand();
  EXPECT_TRUE(messageSeen(K("Chyba při načítání konfigurace."), iconWarning));
  EXPECT_STREQ(measurementSettings.measurementName, "JINE");
  EXPECT_STREQ(channels[0].name, "CH1");
  EXPECT_EQ(redraws, 0);
  EXPECT_FALSE(fs::exists(base / "PROG" / "KVOR.KCF"));
  EXPECT_STREQ(configurationFileName, "BAD.KCF");
}

TEST_F(ConfigCommands, CancelledLoadChangesNothing) {
  std::strcpy(configurationFileName, "A.KCF");
  run({KEY_ESC});
  loadConfigurationCommand();
  EXPECT_STREQ(configurationDirectory, "C:\\CFG\\");
  EXPECT_STREQ(configurationFileName, "A.KCF");
  EXPECT_EQ(redraws, 0);
  EXPECT_FALSE(fs::exists(base / "PROG" / "KVOR.KCF"));
}

TEST_F(ConfigCommands, SaveWritesTheChosenFile) {
  std::strcpy(measurementSettings.measurementName, "NOVY");
  // The first Enter takes the typed name, which gets upper case and the KCF extension; Ctrl+Enter
  // then confirms the dialog.
  run(typed("new") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER});
  saveConfigurationCommand();
  EXPECT_STREQ(configurationFileName, "NEW.KCF");
  const auto bytes = hostFile(base / "CFG" / "NEW.KCF");
  ASSERT_EQ(bytes.size(), 16384u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[6])), "NOVY");
  // Overwriting asks; "NE" (the focused answer) keeps the file and the dialog.
  std::strcpy(measurementSettings.measurementName, "DALSI");
  // No name is typed here because the first save left NEW.KCF in configurationFileName. The last
  // Esc leaves the dialog that the refused overwrite keeps open.
  run({KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC});
  saveConfigurationCommand();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&hostFile(base / "CFG" / "NEW.KCF")[6])),
            "NOVY");
}

TEST_F(ConfigCommands, FailedSaveIsReported) {
  // A directory where the file should be: the create fails.
  fs::create_directories(base / "CFG" / "X.KCF");
  run(typed("x") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER});
  saveConfigurationCommand();
  EXPECT_TRUE(messageSeen(K("Chyba při zápisu konfigurace."), iconWarning));
  // The chosen name is remembered although nothing was written.
  EXPECT_STREQ(configurationFileName, "X.KCF");
}

}  // namespace
