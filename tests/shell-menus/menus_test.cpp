#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/export_dialog.h"
#include "data/sample_store.h"
#include "platform/files.h"
#include "ui/msgbox.h"
#include "platform/ems.h"
#include "platform/kamenicky.h"
#include "shell/main_screen.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "shell/shell.h"
#include "state/menu_tables.h"
#include "station/measurement.h"
#include "support/message_boxes.h"
#include "support/temp_drive.h"
#include "ui/menu.h"
#include "ui/ui_test_util.h"

namespace {

namespace fs = std::filesystem;

using MenuRun = int16_t (*)();

// A wait loop that the script cannot end fails the run instead of hanging it.
void script(std::vector<int16_t> keys, int snapshotPass = 1) {
  runScript(std::move(keys), snapshotPass);
  idleHook = guardedIdle;
}

class ShellMenus : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    installProgramHooks();
    drive.mount('C');
    std::strcpy(programDirectory, "C:\\");
    resetConfiguration();
    for (DropDownMenu* m : {&configurationDropDown, &measurementDropDown, &dataDropDown,
                            &exportDropDown, &channelList}) {
      m->barShown = 1;
      m->selected = 0;
      m->savedArea = nullptr;
    }
    configuredChannel = 0;
    setMode(MODE_SETTING);
    fillPattern();
  }
  void TearDown() override {
    programMode = MODE_SETTING;
    programHooks = {};
    dosResetFiles();
    UiTest::TearDown();
  }
  void setMode(int16_t mode) {
    programMode = mode;
    updateMenuEnables();
  }
  bool configurationWritten() const { return fs::exists(drive / "KVOR.KCF"); }
  TempDrive drive;
};

struct SideCase {
  const char* name;
  MenuRun run;
  int16_t key;
  int16_t next;
};

TEST_F(ShellMenus, LeftRightAndEscGiveTheNextMainButton) {
  const SideCase cases[] = {
      {"Konfigurace Left", configurationMenu, KEY_LEFT, 3},
      {"Konfigurace Right", configurationMenu, KEY_RIGHT, 1},
      {"Konfigurace Esc", configurationMenu, KEY_ESC, 0},
      {"Měření Left", measurementMenu, KEY_LEFT, 0},
      {"Měření Right", measurementMenu, KEY_RIGHT, 2},
      {"Měření Esc", measurementMenu, KEY_ESC, 1},
      {"Data Left", dataMenu, KEY_LEFT, 1},
      {"Data Right", dataMenu, KEY_RIGHT, 3},
      {"Data Esc", dataMenu, KEY_ESC, 2},
  };
  for (int16_t mode : {MODE_SETTING, MODE_VIEWING, MODE_MEASURING}) {
    setMode(mode);
    const Screen before = screenCopy();
    for (const SideCase& c : cases) {
      script({KEY_CTRL_ESC, KEY_UP, c.key});
      EXPECT_EQ(c.run(), c.next) << c.name << ", mode " << mode;
      EXPECT_TRUE(changedPixels(before).empty()) << c.name << ": screen not restored";
      EXPECT_EQ(keyScript.next, 3u) << c.name;
    }
  }
}

TEST_F(ShellMenus, EnableTablePerMode) {
  struct Case {
    int16_t mode;
    std::vector<int16_t> configuration, measurement, data;
  } cases[] = {
      {MODE_SETTING, {1, 1, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
      {MODE_VIEWING, {0, 1, 1, 0, 1, 0}, {1, 0, 0, 0, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1}},
      {MODE_MEASURING, {0, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 1, 1, 0, 1, 1}, {0, 1, 1, 1, 1, 0, 0}},
      {7, {1, 1, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    programMode = c.mode;
    updateMenuEnables();
    EXPECT_EQ(std::vector<int16_t>(configurationMenuEnables, configurationMenuEnables + 6),
              c.configuration)
        << "mode " << c.mode;
    EXPECT_EQ(std::vector<int16_t>(measurementMenuEnables, measurementMenuEnables + 9),
              c.measurement)
        << "mode " << c.mode;
    EXPECT_EQ(std::vector<int16_t>(dataMenuEnables, dataMenuEnables + 7), c.data)
        << "mode " << c.mode;
  }
}

TEST_F(ShellMenus, UpdateMenuEnablesRedrawsTheStatusLine) {
  std::strcpy(dataFileDirectory, "C:\\DATA\\");
  std::strcpy(dataFileName, "MER.KDT");
  setMode(MODE_VIEWING);
  EXPECT_TRUE(textShownAt(screenCopy(), 46, 464, K("PROHLÍŽENÍ"), fontNormal, LightRed));
  EXPECT_TRUE(textShownAt(screenCopy(), 169, 464, "C:\\DATA\\MER.KDT", fontNormal, LightRed));
  setMode(MODE_SETTING);
  EXPECT_TRUE(textShownAt(screenCopy(), 46, 464, K("NASTAVENÍ "), fontNormal, LightRed));
  EXPECT_EQ(getPixel(200, 470), LightGrey);
}

TEST_F(ShellMenus, DisabledRowsAreSkippedInTheSettingMode) {
  // Only "Soubor" is enabled in the data menu and only "Start" in the
  // measurement menu: the bar cannot move.
  const Screen before = screenCopy();
  script({KEY_DOWN, KEY_UP, KEY_ESC});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(dataDropDown.selected, 0);
  script({KEY_DOWN, KEY_ESC});
  EXPECT_EQ(measurementMenu(), 1);
  EXPECT_EQ(measurementDropDown.selected, 0);
  script({KEY_UP, KEY_ESC});
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_EQ(configurationDropDown.selected, 5);
  EXPECT_TRUE(changedPixels(before).empty());
  EXPECT_EQ(programMode, MODE_SETTING);
}

TEST_F(ShellMenus, MenuReopensOnItsLastRowOrTheFirstEnabledOne) {
  setMode(MODE_VIEWING);
  script({KEY_DOWN, KEY_DOWN, KEY_ESC});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(dataDropDown.selected, 2);
  script({KEY_ESC});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(dataDropDown.selected, 2);
  setMode(MODE_MEASURING);
  dataDropDown.selected = 6;  // "Konec prohlížení" is disabled while measuring
  script({KEY_ESC});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(dataDropDown.selected, 1);
}

struct ExportCase {
  int16_t key;
  int16_t next;
};

TEST_F(ShellMenus, ExportSubmenuEnds) {
  setMode(MODE_VIEWING);
  const Screen before = screenCopy();
  const ExportCase cases[] = {
      {KEY_LEFT, 1}, {KEY_RIGHT, 3}, {KEY_ESC, 2}, {KEY_CTRL_ESC, -1}};  // Enter: tests/shell-export
  for (const ExportCase& c : cases) {
    dataDropDown.selected = 5;
    exportDropDown.selected = 0;
    std::vector<int16_t> keys = {KEY_ENTER, KEY_DOWN, c.key};
    if (c.next < 0) keys.push_back(KEY_ESC);  // Ctrl+Esc is no end of this list
    script(keys, 3);
    EXPECT_EQ(dataMenu(), c.next < 0 ? 2 : c.next) << "key " << std::hex << c.key;
    EXPECT_EQ(exportDropDown.selected, 1);
    EXPECT_TRUE(changedPixels(before).empty()) << "key " << std::hex << c.key;
    EXPECT_EQ(dataDropDown.savedArea, nullptr);
    // The submenu runs over the data menu, whose row 5 is only outlined:
    // bar 209..365 x 101..115, black outline, white inside.
    const Screen& s = keyScript.snapshot;
    EXPECT_EQ(pixelOf(s, 209, 101), Black);
    EXPECT_EQ(pixelOf(s, 209, 110), Black);
    EXPECT_EQ(pixelOf(s, 215, 110), White);
    EXPECT_EQ(pixelOf(s, 264, 40), Black);  // the submenu's corner
    EXPECT_EQ(pixelOf(s, 266, 68), Black);  // its bar on row 1
  }
}

TEST_F(ShellMenus, LeavingTheMeasurementAsksFirst) {
  setMode(MODE_MEASURING);
  const Screen before = screenCopy();
  for (int16_t row : {4, 5}) {
    measurementDropDown.selected = row;
    // Enter on the row, Right to "NE", Enter.
    script({KEY_ENTER, KEY_RIGHT, KEY_ENTER}, 2);
    EXPECT_EQ(measurementMenu(), 1) << "row " << row;
    EXPECT_EQ(keyScript.next, 3u) << "row " << row;
    EXPECT_EQ(programMode, MODE_MEASURING) << "row " << row;
    EXPECT_EQ(pixelOf(keyScript.snapshot, 120, 31), pixelOf(before, 120, 31))
        << "the menu is closed before the question";
    EXPECT_TRUE(changedPixels(before).empty()) << "row " << row;
  }
}

TEST_F(ShellMenus, OpeningADataFile) {
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "MER.KDT");
  ASSERT_EQ(DataFile::create(), 0);
  DataFile::forgetFile();
  struct Case {
    const char* name;
    std::vector<int16_t> keys;
    int16_t mode;
  } cases[] = {
      {"cancelled", {KEY_ENTER, KEY_ESC}, MODE_SETTING},
      {"loaded", {KEY_ENTER, KEY_CTRL_ENTER}, MODE_VIEWING},
  };
  for (const Case& c : cases) {
    setMode(MODE_SETTING);
    dataDropDown.selected = 0;
    script(c.keys);
    EXPECT_EQ(dataMenu(), 2) << c.name;
    EXPECT_EQ(keyScript.next, c.keys.size()) << c.name;
    EXPECT_EQ(programMode, c.mode) << c.name;
  }
  EXPECT_EQ(dataMenuEnables[6], 1);
  EXPECT_TRUE(textShownAt(screenCopy(), 46, 464, K("PROHLÍŽENÍ"), fontNormal, LightRed));

  // A file that is no data file: the load fails and leaves the setting mode.
  std::FILE* f = std::fopen((drive / "BAD.KDT").c_str(), "wb");
  std::fputs("no data", f);
  std::fclose(f);
  std::strcpy(dataFileName, "BAD.KDT");
  script({KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(keyScript.next, 3u) << "the failure is reported";
  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_EQ(dataMenuEnables[6], 0);
}

// Some pass of the last run showed a box with this single line.
bool boxLineSeen(const char* line, int lines, const char* widest) {
  const int width = std::max(textWidth(widest, fontNormal) + 80, static_cast<int>(MB_MIN_WIDTH));
  const int left = 320 - width / 2, top = 240 - (14 * lines + 74) / 2;
  for (const Screen& s : keyScript.passes_)
    if (textShownAt(s, static_cast<int16_t>(left + 64), static_cast<int16_t>(top + 28 + 14 * (lines - 1)),
                    line, fontNormal, Black))
      return true;
  return false;
}

TEST_F(ShellMenus, FailedAndPartLoadsAreReported) {
  emsConfigure(STORE_MIN_PAGES);
  ASSERT_EQ(SampleStore::open(), 0);
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(channels[0].name, "TEPLOTA");
  channels[0].kind = CHANNEL_PHYSICAL;
  std::strcpy(dataFileName, "BIG.KDT");
  ASSERT_EQ(DataFile::create(), 0);
  // More samples than the store holds.
  const int16_t capacity = sampleCapacity;
  {
    std::FILE* f = std::fopen((drive / "BIG.KDT").c_str(), "ab");
    for (int i = 0; i < capacity + 5; ++i) {
      uint8_t block[128] = {RECORD_SAMPLE};
      const int32_t t = 1000 + i;
      std::memcpy(block + 8, &t, 4);
      std::fwrite(block, 1, sizeof block, f);
    }
    std::fclose(f);
  }
  resetConfiguration();
  DataFile::forgetFile();
  dataDropDown.selected = 0;
  script({KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER});
  keyScript.captureEveryPass = true;
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(keyScript.next, 3u);
  EXPECT_EQ(programMode, MODE_VIEWING);
  EXPECT_EQ(sampleCount, capacity);
  char loaded[40];
  std::snprintf(loaded, sizeof loaded, K("Načteno %d vzorků."), capacity);
  EXPECT_TRUE(boxLineSeen(loaded, 2, K("Datový soubor je větší, než pojme paměť.")));
  EXPECT_NE(getPixel(570, 45), LightGrey) << "the tile shows the file's channel";

  // A failed load: the message, and the tiles of the setting mode.
  std::FILE* f = std::fopen((drive / "BAD.KDT").c_str(), "wb");
  std::fputs("no data", f);
  std::fclose(f);
  std::strcpy(dataFileName, "BAD.KDT");
  dataDropDown.selected = 0;
  script({KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER});
  keyScript.captureEveryPass = true;
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_TRUE(boxLineSeen(K("Chyba při načítání datového souboru."), 1,
                          K("Chyba při načítání datového souboru.")));
  EXPECT_EQ(getPixel(570, 45), LightGrey);
  SampleStore::close();
  emsConfigure(0);
}

// A file whose last record was cut (what a power cut leaves) loads to its
// last whole block and says so once, with the samples loaded; together with
// a full store both reasons stand in one box.
TEST_F(ShellMenus, ACutLastRecordIsToldWithTheSamplesLoaded) {
  emsConfigure(STORE_MIN_PAGES);
  ASSERT_EQ(SampleStore::open(), 0);
  const int16_t capacity = sampleCapacity;
  char both[200];
  std::snprintf(both, sizeof both,
                K("Datový soubor je větší, než pojme paměť.\r\nDatový soubor končí neúplným "
                  "záznamem.\r\nNačteno %d vzorků."),
                capacity);
  struct Case {
    const char* what;
    int samples, tailBytes;
    int16_t loaded;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"cut", 3, 50, 3, {K("Datový soubor končí neúplným záznamem.\r\nNačteno 3 vzorků.")}},
      {"whole", 3, 0, 3, {}},
      {"cut and more than the store holds", capacity + 2, 127, capacity, {both}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetConfiguration();
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "CUT.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    {
      std::FILE* f = std::fopen((drive / "CUT.KDT").c_str(), "ab");
      for (int i = 0; i < c.samples; ++i) {
        uint8_t block[128] = {RECORD_SAMPLE};
        const int32_t t = 1000 + i;
        std::memcpy(block + 8, &t, 4);
        std::fwrite(block, 1, sizeof block, f);
      }
      const uint8_t torn[128] = {RECORD_SAMPLE};
      std::fwrite(torn, 1, static_cast<size_t>(c.tailBytes), f);
      std::fclose(f);
    }
    DataFile::forgetFile();
    dataDropDown.selected = 0;
    MessageBoxRecorder boxes;
    script({KEY_ENTER, KEY_CTRL_ENTER});
    EXPECT_EQ(dataMenu(), 2);
    EXPECT_EQ(programMode, MODE_VIEWING);
    EXPECT_EQ(sampleCount, c.loaded);
    EXPECT_EQ(boxes.texts(), c.boxes);
    for (const MessageBoxRecord& b : boxes.boxes()) {
      EXPECT_EQ(b.title, K("Upozornění"));
      EXPECT_EQ(b.icon, &iconWarning);
    }
  }
}

TEST_F(ShellMenus, EndViewingReturnsToTheSettingMode) {
  setMode(MODE_VIEWING);
  dataDropDown.selected = 6;
  script({KEY_ENTER});
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(programMode, MODE_SETTING);
  EXPECT_EQ(dataMenuEnables[6], 0);
  EXPECT_EQ(configurationMenuEnables[0], 1);
  EXPECT_TRUE(textShownAt(screenCopy(), 46, 464, K("NASTAVENÍ "), fontNormal, LightRed));
  EXPECT_EQ(getPixel(200, 200), Black);  // the graph area is cleared
  EXPECT_EQ(getPixel(4, 28), Black);
}

// Idle routine that changes the working copy once, on a given pass.
int changePass = 0;
void editingIdle() {
  guardedIdle();
  if (keyScript.passes == changePass) std::memcpy(channelEdits[2].name, "ZMENA\0\0\0", 9);
}

void runChannels(std::vector<int16_t> listKeys, int editPass, int snapshotPass = 1) {
  configurationDropDown.selected = 1;
  listKeys.insert(listKeys.begin(), KEY_ENTER);
  script(listKeys, snapshotPass);
  changePass = editPass;
  idleHook = editingIdle;
}

TEST_F(ShellMenus, ChannelListShowsNumbersAndNamesOfTheWorkingCopy) {
  std::memcpy(channels[0].name, "TEPLOTA1", 9);
  std::memcpy(channels[9].name, "O2", 3);
  runChannels({KEY_ESC}, 0, 2);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_STREQ(channelListItems[0], " 1: \x01\x08TEPLOTA1");
  EXPECT_STREQ(channelListItems[9], "10: \x01\x02O2");
  EXPECT_STREQ(channelListItems[23], "24: ");
  // The list at (60, 40), width 120, 24 rows, over the dimmed configuration menu.
  const Screen& s = keyScript.snapshot;
  EXPECT_EQ(pixelOf(s, 60, 40), Black);
  EXPECT_EQ(pixelOf(s, 180, 40 + 14 * 24 + 14), Black);
  EXPECT_EQ(pixelOf(s, 181, 42), DarkGrey);
  EXPECT_EQ(pixelOf(s, 62, 47), Black);  // bar of row 0 inverted
  EXPECT_EQ(pixelOf(s, 5, 45), Black);   // "Kanály" outlined in the menu behind
  EXPECT_EQ(pixelOf(s, 10, 50), White);
  EXPECT_TRUE(textShownAt(s, 69, 48 + 14, " 2: ", fontBold, Black));
}

TEST_F(ShellMenus, ChannelNamesAreShownAsTextNotAsMarkUp) {
  std::memcpy(channels[0].name, "A^\xF0~B|C", 8);
  const Screen before = screenCopy();
  runChannels({KEY_ESC}, 0, 2);
  EXPECT_EQ(configurationMenu(), 0);
  const Screen& s = keyScript.snapshot;
  const int16_t x = static_cast<int16_t>(69 + textWidth(" 1: ", fontBold) + 1);
  // Row 0 is selected: white text on the inverted bar.
  EXPECT_TRUE(textShownAt(s, x, 48, "A^\xF0~B|C", fontBold, White));
  // Nothing was drawn outside the menus, and nothing stays after them.
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int px = 190; px < VIDEO_WIDTH; ++px)
      ASSERT_EQ(pixelOf(s, px, y), pixelOf(before, px, y)) << px << "," << y;
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(ShellMenus, CtrlEscDropsTheWorkingCopy) {
  runChannels({KEY_DOWN, KEY_CTRL_ESC}, 2);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_STREQ(channels[2].name, "");
  EXPECT_FALSE(configurationWritten());
  EXPECT_EQ(configuredChannel, 1);
  // The next run starts again from the active tables.
  runChannels({KEY_ESC}, 0);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_STREQ(channelEdits[2].name, "");
}

TEST_F(ShellMenus, EscTakesTheEditsOverOnlyInTheSettingMode) {
  // While measuring, a station that does not answer refuses the edits.
  struct Case {
    int16_t mode;
    bool committed;
  } cases[] = {{MODE_SETTING, true}, {MODE_VIEWING, false}, {MODE_MEASURING, false}};
  for (const Case& c : cases) {
    commErrorFlag = c.mode == MODE_MEASURING ? 1 : 0;
    resetConfiguration();
    fs::remove(drive / "KVOR.KCF");
    setMode(c.mode);
    fillPattern();
    const Screen before = screenCopy();
    runChannels({KEY_ESC}, 2);
    EXPECT_EQ(configurationMenu(), 0);
    EXPECT_EQ(std::string(channels[2].name) == "ZMENA", c.committed) << "mode " << c.mode;
    EXPECT_EQ(configurationWritten(), c.committed) << "mode " << c.mode;
    // Only the clock field may change: the station poll runs the idle tick.
    for (auto [x, y] : changedPixels(before))
      EXPECT_TRUE(x >= 481 && x <= 635 && y >= 3 && y <= 21)
          << "mode " << c.mode << " at " << x << ", " << y;
  }
  commErrorFlag = 0;
}

TEST_F(ShellMenus, EscWithAViolationShowsItAndReturnsToTheList) {
  // Channel 1 recalculates to a reference oxygen read from an unused channel.
  channels[0].kind = CHANNEL_PHYSICAL;
  channels[0].recalcO2 = 1;
  channels[0].o2Channel = 5;
  const Screen before = screenCopy();
  // Enter "Kanály", Esc (the violation box), Enter (its OK), then the list
  // again, left with Ctrl+Esc.
  runChannels({KEY_DOWN, KEY_ESC, KEY_ENTER, KEY_CTRL_ESC}, 0, 5);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_EQ(keyScript.next, 5u);
  EXPECT_FALSE(configurationWritten());
  EXPECT_EQ(channelList.selected, 1);
  EXPECT_EQ(pixelOf(keyScript.snapshot, 62, 40 + 14 + 7), Black);  // the list, on row 1
  EXPECT_EQ(pixelOf(keyScript.snapshot, 5, 45), Black);            // over the dimmed menu
  EXPECT_TRUE(changedPixels(before).empty());

  // Ctrl+Esc leaves at once, without the check.
  runChannels({KEY_CTRL_ESC}, 0);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_EQ(keyScript.next, 2u);
  EXPECT_FALSE(configurationWritten());
}

TEST_F(ShellMenus, ChannelListWithoutMemoryLeavesWithoutTakingOver) {
  channels[0].kind = CHANNEL_PHYSICAL;  // an invalid working copy
  channels[0].recalcO2 = 1;
  channels[0].o2Channel = 5;
  // Room for the configuration menu, not for the channel list.
  farSetLimit(farInUse() + savedImageSize(3, 24, 164, 123) + 64);
  const Screen before = screenCopy();
  runChannels({}, 1);
  EXPECT_EQ(configurationMenu(), 0);
  farSetLimit(0);
  EXPECT_EQ(keyScript.next, 1u);
  EXPECT_FALSE(configurationWritten());
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(ShellMenus, EnterOnAChannelComesBackToTheListOnTheSameRow) {
  setMode(MODE_VIEWING);  // the channel dialog only shows the channel
  const Screen before = screenCopy();
  // Pass 1 types Enter on "Kanály"; passes 2..4 walk the list and open the
  // channel dialog; pass 5 leaves it; pass 6 is the list opened again.
  runChannels({KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_ESC}, 0, 6);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_EQ(configuredChannel, 2);
  EXPECT_EQ(channelList.selected, 2);
  const Screen& s = keyScript.snapshot;
  EXPECT_EQ(pixelOf(s, 62, 40 + 28 + 7), Black);  // bar on row 2
  EXPECT_EQ(pixelOf(s, 62, 47), White);
  EXPECT_EQ(pixelOf(s, 5, 45), Black);  // the menu behind, drawn again without its bar
  EXPECT_EQ(pixelOf(s, 10, 50), White);
  EXPECT_TRUE(changedPixels(before).empty());
  EXPECT_EQ(configurationDropDown.savedArea, nullptr);
  // The next "Kanály" opens on the remembered channel.
  runChannels({KEY_ESC}, 0);
  EXPECT_EQ(configurationMenu(), 0);
  EXPECT_EQ(channelList.selected, 2);
}

TEST_F(ShellMenus, ConfigurationMenuGeometry) {
  fillScreen(Blue);
  script({KEY_ESC}, 1);
  EXPECT_EQ(configurationMenu(), 0);
  const Screen& s = keyScript.snapshot;
  // x 3, y 24, width 160, 6 rows: box 3..163 x 24..122; separator at y 80.
  EXPECT_EQ(pixelOf(s, 3, 24), Black);
  EXPECT_EQ(pixelOf(s, 163, 122), Black);
  EXPECT_EQ(pixelOf(s, 164, 26), DarkGrey);
  EXPECT_EQ(pixelOf(s, 5, 123), DarkGrey);
  for (int x = 4; x <= 162; ++x) EXPECT_EQ(pixelOf(s, x, 80), Black) << x;
  EXPECT_EQ(pixelOf(s, 4, 79), White);
  EXPECT_EQ(pixelOf(s, 5, 31), Black);  // bar of row 0
  EXPECT_TRUE(textShownAt(s, 12, 32, "Program", fontBold, White));
  const char* arrow = K("»");
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(3 + 160 - textWidth(arrow, fontBold) - 7), 46,
                          arrow, fontBold, Black));
}

}  // namespace
