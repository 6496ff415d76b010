#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "shell/main_screen.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "station/settings_dialog.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/menu.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

// The pixels of a text as drawText would set them.
struct TextProbe {
  std::string name;
  std::vector<int> ink;  // pixel offsets
  bool shown() const {
    const uint8_t* p = videoPixels();
    for (int i : ink)
      if (p[i] != Black) return false;
    return !ink.empty();
  }
};

TextProbe probeText(const char* name, int16_t x, int16_t y, const char* text, FontHandle font) {
  std::vector<uint8_t> saved(videoPixels(), videoPixels() + VIDEO_WIDTH * VIDEO_HEIGHT);
  std::memset(videoPixels(), White, saved.size());
  drawText(x, y, text, font, Black, -1);
  TextProbe probe{name, {}};
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i)
    if (videoPixels()[i] == Black) probe.ink.push_back(i);
  std::memcpy(videoPixels(), saved.data(), saved.size());
  return probe;
}

// A one-line message box with a title, centred on the screen.
TextProbe probeMessage(const char* name, const char* text) {
  int16_t width = static_cast<int16_t>(textWidth(text, fontNormal) + 80);
  if (width < 120) width = 120;
  const int16_t height = 14 + 74;
  return probeText(name, static_cast<int16_t>(320 - width / 2 + 64),
                   static_cast<int16_t>(240 - height / 2 + 28), text, fontNormal);
}

std::vector<TextProbe> probes;
std::vector<std::string> seen;  // each message once per appearance
std::string showing;

void watchScreen() {
  std::string now;
  for (const TextProbe& p : probes)
    if (p.shown()) now = p.name;
  if (!now.empty() && now != showing) seen.push_back(now);
  showing = now;
}

class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive = fs::temp_directory_path() /
            ("kvor-settings-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(drive);
    fs::create_directories(drive / "DATA");
    dosResetFiles();
    dosMapDrive('C', drive.c_str());
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    dataFileName[0] = 0;
    programMode = MODE_SETTING;
    keyboardReset();
    pushedBackKey = 0;
    gfxOpen(monitorPalettes[0]);
    idleHook = idleTick;
    probes = {probeMessage("both", K("Nebyl zadán název měření a datový soubor.")),
              probeMessage("name", K("Nebyl zadán název měření.")),
              probeMessage("file", K("Nebyl zadán datový soubor.")),
              probeMessage("exists", K("Zadaný soubor již existuje. Přepsat ?"))};
    seen.clear();
    showing.clear();
    timerInstall(watchScreen);
  }
  void TearDown() override {
    timerRemove();
    scriptStop();
    idleHook = nullptr;
    gfxClose();
    dosResetFiles();
    keyboardReset();
    fs::remove_all(drive);
  }

  // Runs the dialog on keys typed at a person's pace: key names, or "=text"
  // for characters one by one.
  int16_t run(const std::vector<std::string>& keys, const char* shot = nullptr) {
    std::string script;
    for (const std::string& k : keys) {
      if (k.size() > 1 && k[0] == '=') {
        for (char c : k.substr(1)) {
          std::string quoted = c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
          script += "wait 100\ntext \"" + quoted + "\"\n";
        }
      } else {
        script += "wait 100\nkey " + k + "\n";
      }
      if (shot != nullptr && k == "Esc" && &k == &keys.back())
        script.insert(script.rfind("key Esc"), std::string("shot ") + shot + "\nwait 100\n");
    }
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(scriptParse(script, steps, error)) << error;
    scriptStart(std::move(steps));
    const int16_t result = measurementSettingsDialog();
    leftOver = 0;
    for (int poll = 0; poll < 100 && !scriptFinished(); ++poll)
      if (keyboardCheck()) {
        keyboardRead();
        ++leftOver;
      }
    scriptStop();
    EXPECT_EQ(markerCount, 0) << "focus markers left on the screen";
    return result;
  }
  bool savedConfigurationExists() const { return fs::exists(drive / "KVOR.KCF"); }

  fs::path drive;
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
    seen.clear();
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
  seen.clear();
  EXPECT_EQ(run({"=Zk", "Enter", "=zk", "Enter", "CtrlEnter", "Left", "Enter", "CtrlEnter"}), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"exists"});
  EXPECT_STREQ(dataFileName, "ZK.KDT");
}

TEST_F(SettingsDialog, Screenshot) {
  EXPECT_EQ(run({"=Zkouska", "Enter", "Esc"}, "/tmp/kvor-measurement-settings.png"), 1);
  EXPECT_TRUE(fs::exists("/tmp/kvor-measurement-settings.png"));
}

}  // namespace
