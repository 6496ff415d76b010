#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/video_png.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "station/settings_dialog.h"
#include "support/message_boxes.h"
#include "support/paced_keys.h"
#include "support/temp_drive.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

// The messages by the names the cases use; each box once per appearance.
std::vector<std::string> namesOf(const MessageBoxRecorder& boxes) {
  const std::pair<const char*, const char*> names[] = {
      {"both", K("Nebyl zadán název měření a datový soubor.")},
      {"name", K("Nebyl zadán název měření.")},
      {"file", K("Nebyl zadán datový soubor.")},
      {"exists", K("Zadaný soubor již existuje. Přepsat ?")},
      {"syntax", K("Chyba syntaxe nebo zadaný\r\ndisk/adresář neexistuje.")}};
  std::vector<std::string> out;
  for (const std::string& text : boxes.texts()) {
    std::string name = text;
    for (auto [n, t] : names)
      if (text == t) name = n;
    out.push_back(name);
  }
  return out;
}

// The shell's idle routine lies above this library; the dialog only has to
// keep the one it finds.
void outerIdle() {}

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    fs::create_directories(drive / "DATA");
    drive.mount('C');
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    dataFileName[0] = 0;
    programMode = MODE_SETTING;
    keyboardReset();
    pushedBackKey = 0;
    gfxOpen(monitorPalettes[0]);
    idleHook = outerIdle;
  }
  void TearDown() override {
    scriptStop();
    idleHook = nullptr;
    gfxClose();
    dosResetFiles();
    keyboardReset();
  }

  // Runs the dialog on keys typed at a person's pace (see support/paced_keys.h);
  // with shot, the screen is written just before the last Esc.
  int16_t run(std::vector<std::string> keys, const char* shot = nullptr) {
    if (shot != nullptr && !keys.empty() && keys.back() == "Esc") {
      keys.pop_back();
      for (std::string k :
           {std::string("wait 100"), std::string("shot ") + shot, std::string("Esc")})
        keys.push_back(k);
    }
    startPacedKeys(keys);
    const int16_t result = measurementSettingsDialog();
    leftOver = drainPacedKeys();
    seen = namesOf(boxes);
    EXPECT_EQ(markerCount, 0) << "focus markers left on the screen";
    return result;
  }
  bool savedConfigurationExists() const { return fs::exists(drive / "KVOR.KCF"); }

  TempDrive drive;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
  std::vector<std::string> seen;  // since the last clear
  int leftOver = 0;
};

TEST_F(SettingsDialog, ConfirmStoresEverythingAndSaves) {
  measurementSettings.integral2Mode = 0;
  // Name; the file dialog opened with Enter; 1 s sampling kept with a 24-hour
  // integration time; the second radio option; OK.
  std::vector<std::string> keys = {"=Zkouska 1", "Enter",     "Enter", "=zk",
                                   "Enter",      "CtrlEnter", "Tab",   "Enter"};
  for (int i = 0; i < 11; ++i) keys.push_back("Down");
  for (const char* k : {"Enter", "Down", "Enter", "CtrlEnter"}) keys.push_back(k);
  EXPECT_EQ(run(keys), 0);
  EXPECT_EQ(leftOver, 0);
  EXPECT_STREQ(measurementSettings.measurementName, "Zkouska 1");
  EXPECT_STREQ(dataFileDirectory, "C:\\");
  EXPECT_STREQ(dataFileName, "ZK.KDT");
  EXPECT_EQ(measurementSettings.samplingCode, 0);
  EXPECT_EQ(measurementSettings.integrationTimeCode, 11);
  EXPECT_EQ(measurementSettings.integral2Mode, 1);
  EXPECT_TRUE(seen.empty());
  // The configuration on the disk holds the new settings.
  resetConfiguration();
  ASSERT_EQ(loadConfigurationFile("C:\\", "KVOR.KCF"), 0);
  EXPECT_STREQ(measurementSettings.measurementName, "Zkouska 1");
  EXPECT_EQ(measurementSettings.integrationTimeCode, 11);
  EXPECT_EQ(measurementSettings.integral2Mode, 1);
}

struct OkCase {
  const char* what;
  std::vector<std::string> keys;
  std::vector<std::string> messages;
};

TEST_F(SettingsDialog, OkNamesWhatIsMissing) {
  const OkCase cases[] = {
      {"nothing", {"CtrlEnter", "Enter", "Esc"}, {"both"}},
      {"no file", {"=Zk", "Enter", "CtrlEnter", "Enter", "Esc"}, {"file"}},
      {"no name", {"Tab", "=a", "Enter", "CtrlEnter", "CtrlEnter", "Enter", "Esc"}, {"name"}},
      // The file dialog cancelled: the typed key is dropped, the field stays empty.
      {"cancelled file",
       {"=Zk", "Enter", "=q", "Esc", "Esc", "CtrlEnter", "Enter", "Esc"},
       {"file"}},
      // OK with Enter from its own focus, twice: the check runs each time.
      {"twice", {"ShiftTab", "Enter", "Enter", "Enter", "Enter", "Esc"}, {"both", "both"}},
  };
  for (const OkCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::strcpy(measurementSettings.measurementName, "Stare");
    boxes.clear();
    EXPECT_EQ(run(c.keys), 1);
    EXPECT_EQ(leftOver, 0);
    EXPECT_EQ(seen, c.messages);
    EXPECT_STREQ(measurementSettings.measurementName, "Stare");
    EXPECT_STREQ(dataFileName, "");
    EXPECT_FALSE(savedConfigurationExists());
  }
}

TEST_F(SettingsDialog, EscAfterChoosingAFileChangesNothing) {
  std::strcpy(measurementSettings.measurementName, "Stare");
  std::strcpy(dataFileName, "OLD.KDT");
  measurementSettings.samplingCode = 2;
  measurementSettings.integrationTimeCode = 5;
  measurementSettings.integral2Mode = 1;
  // A file in another directory, other intervals and mode, then Esc.
  EXPECT_EQ(run({"=Nove", "Enter", "=c:\\data\\", "Enter", "=x", "Enter", "CtrlEnter", "Enter",
                 "Up", "Enter", "Enter", "Down", "Enter", "Up", "Enter", "Esc"}),
            1);
  EXPECT_EQ(leftOver, 0);
  EXPECT_STREQ(measurementSettings.measurementName, "Stare");
  EXPECT_STREQ(dataFileDirectory, "C:\\");
  EXPECT_STREQ(dataFileName, "OLD.KDT");
  EXPECT_EQ(measurementSettings.samplingCode, 2);
  EXPECT_EQ(measurementSettings.integrationTimeCode, 5);
  EXPECT_EQ(measurementSettings.integral2Mode, 1);
  EXPECT_FALSE(savedConfigurationExists());

  // The same choices confirmed take the file's directory.
  EXPECT_EQ(run({"=Nove", "Enter", "=c:\\data\\", "Enter", "=x", "Enter", "CtrlEnter", "Enter",
                 "Up", "Enter", "Enter", "Down", "Enter", "Up", "Enter", "CtrlEnter"}),
            0);
  EXPECT_STREQ(dataFileDirectory, "C:\\DATA\\");
  EXPECT_STREQ(dataFileName, "X.KDT");
  EXPECT_EQ(measurementSettings.samplingCode, 1);
  EXPECT_EQ(measurementSettings.integrationTimeCode, 6);
  EXPECT_EQ(measurementSettings.integral2Mode, 0);
  EXPECT_TRUE(savedConfigurationExists());
}

TEST_F(SettingsDialog, MenuLeftWithEscKeepsTheOldInterval) {
  measurementSettings.samplingCode = 2;
  measurementSettings.integrationTimeCode = 3;
  EXPECT_EQ(run({"=Zk", "Enter", "=zk", "Enter", "CtrlEnter", "Enter", "Up", "Esc", "Tab", "Enter",
                 "Down", "Down", "Esc", "CtrlEnter"}),
            0);
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(measurementSettings.samplingCode, 2);
  EXPECT_EQ(measurementSettings.integrationTimeCode, 3);
  EXPECT_EQ(samplingIntervalMenu.selected, 2);
  EXPECT_EQ(integrationIntervalMenu.selected, 3);
}

TEST_F(SettingsDialog, FieldsStartEmptyEveryTime) {
  EXPECT_EQ(run({"=Prvni", "Enter", "=prvni", "Enter", "CtrlEnter", "CtrlEnter"}), 0);
  EXPECT_STREQ(measurementSettings.measurementName, "Prvni");
  EXPECT_STREQ(dataFileName, "PRVNI.KDT");
  // Reopened: OK finds both fields empty again.
  EXPECT_EQ(run({"CtrlEnter", "Enter", "Esc"}), 1);
  EXPECT_EQ(seen, std::vector<std::string>{"both"});
  EXPECT_STREQ(measurementSettings.measurementName, "Prvni");
}

TEST_F(SettingsDialog, ExistingFileNeedsConsent) {
  {
    FILE* f = std::fopen((drive / "ZK.KDT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // "NE" keeps the file dialog open; Esc leaves it and the field stays empty.
  EXPECT_EQ(run({"=Zk", "Enter", "=zk", "Enter", "CtrlEnter", "Enter", "Esc", "Esc"}), 1);
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(seen, std::vector<std::string>{"exists"});
  // "ANO" takes it.
  boxes.clear();
  EXPECT_EQ(run({"=Zk", "Enter", "=zk", "Enter", "CtrlEnter", "Left", "Enter", "CtrlEnter"}), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"exists"});
  EXPECT_STREQ(dataFileName, "ZK.KDT");
}

// A measurement's file whose path would not fit the data file's 80 bytes is
// refused in the file dialog, before anything is started.
TEST_F(SettingsDialog, AFileDeeperThanThePathLimitIsRefused) {
  std::vector<std::string> keys = {"=Hluboko", "Enter"};
  fs::path host = drive / "DATA";
  for (char digit = '1'; digit <= '7'; ++digit) {
    std::string component(1, 'D');
    component.append(7, digit);
    host /= component;
    keys.push_back("=.\\" + component + "\\");
    keys.push_back("Enter");
  }
  fs::create_directories(host);
  keys.insert(keys.begin() + 2, {"=\\data\\", "Enter"});
  // C:\DATA\ and seven levels: 71 bytes; "NOVYSOUB.KDT" would make 83.
  for (std::string k : {"=novysoub", "Enter", "CtrlEnter", "Enter", "Esc", "Esc"})
    keys.push_back(k);
  EXPECT_EQ(run(keys), 1);
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(seen, std::vector<std::string>{"syntax"});
  EXPECT_STREQ(dataFileName, "");
}

TEST_F(SettingsDialog, Screenshot) {
  const TestDirectory shots("shots");
  const std::string shot = (shots / "measurement-settings.png").string();
  scriptSetShotWriter(videoWritePng);
  EXPECT_EQ(run({"=Zkouska", "Enter", "Esc"}, shot.c_str()), 1);
  scriptSetShotWriter(nullptr);
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
