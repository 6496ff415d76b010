#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/program_dialog.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/video.h"
#include "platform/video_png.h"
#include "state/state.h"
#include "station/link.h"
#include "support/message_boxes.h"
#include "support/paced_keys.h"
#include "support/screen.h"
#include "support/temp_drive.h"
#include "ui/edit.h"
#include "ui/frames.h"
#include "ui/keys.h"
#include "ui/system.h"

namespace {

// The dialog looks for the ports when it opens: a present one is mapped to a
// line that stays silent.
struct SilentLine : SerialPeer {
  void receiveFromProgram(uint8_t) override {}
  bool sendToProgram(uint8_t&) override { return false; }
} silentLine;

void setPortPresent(int k, bool present) {
  serialMapPeer(k + 1, present ? &silentLine : nullptr);
}

namespace fs = std::filesystem;

// A clock field's text row as the edit field draws it, from column fromX on;
// every pixel of the row counts, so one digit is not taken for another.
TextProbe probeField(int16_t x, int16_t y, const char* text, int fromX) {
  return probeDrawing([&] { drawWrappedText(x, y, 80, text, Black, -1); },
                      {fromX > x ? fromX : x, y, x + 80, y + 12});
}

bool paletteShown(const Palette& palette) {
  for (int k = 0; k < 16; ++k) {
    const DacEntry e = videoReadDac(videoDacRegisterOfColour(k));
    const PaletteEntry& want = palette.entries[k];
    if (e.red != want.red || e.green != want.green || e.blue != want.blue) return false;
  }
  return true;
}

// The idle routine that was active when the dialog opened (the shell's, in
// the program); the dialog must run it and give it back. Like the shell's,
// it keeps the plain clock texts that the clock fields show.
void outerIdle() {
  setClockTexts(dosGetDate(), dosGetTime());
}

// What the timer tick saw while the dialog ran.
struct Watch {
  TextProbe time3, date;  // "  12:00:03" and "10.05.2024" in their fields
  bool time3Shown = false, dateShown = false;
  bool lcdMonoShown = false;
};
Watch watch;

void watchScreen() {
  if (watch.time3.shown()) watch.time3Shown = true;
  if (watch.date.shown()) watch.dateShown = true;
  if (paletteShown(monitorPalettes[MONITOR_LCD_MONO])) watch.lcdMonoShown = true;
}

// The syntax message of the backup directory, shown while the idle routine
// that was active before the dialog runs.
int syntaxMessages(const MessageBoxRecorder& boxes, bool& underOuterIdle) {
  int n = 0;
  for (const MessageBoxRecord& b : boxes.boxes())
    if (b.text.rfind(K("Zálohování vyžaduje zadání uplné"), 0) == 0) {
      ++n;
      if (b.idle != outerIdle) underOuterIdle = false;
    }
  return n;
}

class ProgramDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    dosClockSetBase(2024, 5, 10, 12, 0, 0);
    drive.mount('C');
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    programMode = MODE_SETTING;
    for (int k = 0; k < 4; ++k) setPortPresent(k, true);
    programSettings.comPort = 0;
    programSettings.monitorType = MONITOR_COLOR;
    programSettings.autoBackup = 0;
    std::strcpy(programSettings.backupDirectory, "C:\\ZALOHA\\");
    std::strcpy(backupRoutineDirectory, "C:\\ZALOHA\\");
    keyboardReset();
    pushedBackKey = 0;
    gfxOpen(monitorPalettes[MONITOR_COLOR]);
    idleHook = outerIdle;
    watch = Watch{};
    // Right of the hours only: the focus marker may cover the start of the field.
    watch.time3 = probeField(401, 184, "  12:00:03", 420);
    watch.date = probeField(401, 223, "10.05.2024", 0);
    timerInstall(watchScreen);
  }
  void TearDown() override {
    timerRemove();
    scriptStop();
    idleHook = nullptr;
    gfxClose();
    dosResetFiles();
    keyboardReset();
  }

  // Keys at a person's pace (see support/paced_keys.h).
  void run(const std::vector<std::string>& keys) {
    startPacedKeys(keys);
    programConfigurationCommand();
    leftOver = drainPacedKeys();
    EXPECT_EQ(idleHook, outerIdle);
    EXPECT_EQ(markerCount, 0) << "focus markers left on the screen";
  }
  bool saved() const { return fs::exists(drive / "KVOR.KCF"); }
  static std::vector<std::string> tabs(int n) { return std::vector<std::string>(n, "Tab"); }
  static std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  TempDrive drive;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
  int leftOver = 0;
};

TEST(ProgramDialogChecks, BackupDirectory) {
  struct Case {
    const char* typed;
    const char* stored;  // null: refused
  };
  const Case cases[] = {
      {"a:\\zaloha", "A:\\ZALOHA\\"},
      {"A:", "A:\\"},
      {"c:\\data\\sub.dir\\", "C:\\DATA\\SUB.DIR\\"},
      {"C:\\12345678.123", "C:\\12345678.123\\"},
      {"A:ZALOHA", nullptr},
      {"ZALOHA", nullptr},
      {"", nullptr},
      {"1:\\X", nullptr},
      {"C:\\DATA\\..\\X", nullptr},
      {"C:\\\\X", nullptr},
      {"C:\\X.\\Y", nullptr},
      {"C:\\X..Y", nullptr},
      {"C:\\X:Y", nullptr},
      {"C:\\VERYLONGNAME", nullptr},
      {"C:\\DATA.TXT1", nullptr},
      {"C:\\A.B.C", nullptr},
      {"C:\\DA TA", nullptr},
      // 22 characters fit the field only when the last is the backslash.
      {"C:\\12345678\\123456789\\", nullptr},
      {"C:\\12345678\\12345678\\X", nullptr},
      {"C:\\12345678\\1234567\\X\\", "C:\\12345678\\1234567\\X\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    char out[BACKUP_DIRECTORY_SIZE];
    std::memset(out, '#', sizeof out);
    if (c.stored == nullptr) {
      EXPECT_EQ(normalizeBackupDirectory(c.typed, out), 1);
    } else {
      ASSERT_EQ(normalizeBackupDirectory(c.typed, out), 0);
      EXPECT_STREQ(out, c.stored);
    }
  }
}

TEST(ProgramDialogChecks, TimeAndDate) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case times[] = {{"  23:59:59", true},  {"  24:00:00", false}, {"  00:00:00", true},
                        {"  12:60:00", false}, {"  12:00:60", false}, {"  12:00", false}};
  for (const Case& c : times) {
    SCOPED_TRACE(c.text);
    uint8_t h = 0, m = 0, s = 0;
    EXPECT_EQ(readClockTime(c.text, h, m, s), c.valid ? 0 : 1);
  }
  const Case dates[] = {{"29.02.2000", true},  {"29.02.1996", true},  {"29.02.1999", false},
                        {"31.04.1995", false}, {"31.12.1995", true},  {"01.01.1979", false},
                        {"01.01.1980", true},  {"31.12.2040", true},  {"01.01.2041", false},
                        {"00.05.2000", false}, {"10.13.2000", false}, {"10.00.2000", false}};
  for (const Case& c : dates) {
    SCOPED_TRACE(c.text);
    uint16_t y = 0;
    uint8_t m = 0, d = 0;
    EXPECT_EQ(readClockDate(c.text, y, m, d), c.valid ? 0 : 1);
  }
  uint16_t y = 0;
  uint8_t m = 0, d = 0;
  ASSERT_EQ(readClockDate("29.02.2000", y, m, d), 0);
  EXPECT_EQ(y, 2000);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
}

TEST_F(ProgramDialog, ComOptionsOnlyForPresentPorts) {
  struct Case {
    const char* what;
    int16_t present[4];
    int16_t before;
    std::vector<std::string> keys;
    int16_t after;
    int16_t monitorAfter = MONITOR_COLOR;
  };
  const Case cases[] = {
      // The cursor starts on COM1; Down passes over the missing COM2.
      {"skip missing", {1, 0, 1, 0}, 0, {"Down", "Enter", "CtrlEnter"}, 3},
      {"kept", {1, 0, 1, 0}, 3, {"CtrlEnter"}, 3},
      {"cleared", {1, 0, 1, 0}, 3, {"Enter", "CtrlEnter"}, 0},
      // Down wraps past the missing ports back to COM3: nothing changes.
      {"one port", {0, 0, 1, 0}, 0, {"Down", "Down", "Enter", "CtrlEnter"}, 3},
      // A stored port that is missing now (an adapter unplugged) is kept
      // while the group is not touched, and replaced when it is.
      {"missing stored", {1, 0, 0, 0}, 2, {"CtrlEnter"}, 2},
      {"missing stored, other settings", {1, 0, 0, 0}, 2, {"Tab", "Down", "Enter", "CtrlEnter"}, 2,
       MONITOR_MONO},
      {"missing stored, replaced", {1, 0, 0, 0}, 2, {"Enter", "CtrlEnter"}, 1},
      {"missing stored, chosen then dropped", {1, 0, 0, 0}, 2, {"Enter", "Enter", "CtrlEnter"}, 0},
      // No port at all: the group never takes the focus (Enter goes to the
      // monitor group, whose chosen option stays); the stored port stays.
      {"none", {0, 0, 0, 0}, 2, {"Enter", "CtrlEnter"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int k = 0; k < 4; ++k) setPortPresent(k, c.present[k] != 0);
    programSettings.comPort = c.before;
    programSettings.monitorType = MONITOR_COLOR;
    run(c.keys);
    EXPECT_EQ(leftOver, 0);
    EXPECT_EQ(programSettings.comPort, c.after);
    EXPECT_EQ(programSettings.monitorType, c.monitorAfter);
  }
}

TEST_F(ProgramDialog, MonitorPreviewUndoneOnEsc) {
  // LCD MONO (Up wraps to it) has a palette of its own.
  run({"Tab", "Up", "Enter", "Esc"});
  EXPECT_TRUE(watch.lcdMonoShown);
  EXPECT_TRUE(paletteShown(monitorPalettes[MONITOR_COLOR]));
  EXPECT_EQ(programSettings.monitorType, MONITOR_COLOR);
  EXPECT_FALSE(saved());

  run({"Tab", "Up", "Enter", "CtrlEnter"});
  EXPECT_TRUE(paletteShown(monitorPalettes[MONITOR_LCD_MONO]));
  EXPECT_EQ(programSettings.monitorType, MONITOR_LCD_MONO);
  resetConfiguration();
  ASSERT_EQ(loadConfigurationFile("C:\\", "KVOR.KCF"), 0);
  EXPECT_EQ(loadedMonitorType, MONITOR_LCD_MONO);

  // From LCD MONO, Esc after choosing LCD COLOR brings the LCD MONO palette back.
  programSettings.monitorType = MONITOR_LCD_MONO;
  run({"Tab", "Up", "Enter", "Esc"});
  EXPECT_TRUE(paletteShown(monitorPalettes[MONITOR_LCD_MONO]));
  EXPECT_EQ(programSettings.monitorType, MONITOR_LCD_MONO);
}

TEST_F(ProgramDialog, MonitorTypeKeepsItsLowBits) {
  programSettings.monitorType = 4 + MONITOR_LCD_COLOR;
  run({"CtrlEnter"});
  EXPECT_EQ(programSettings.monitorType, MONITOR_LCD_COLOR);
}

TEST_F(ProgramDialog, ClockFieldsFollowTheClockUntilEdited) {
  run({"wait 4000", "Esc"});
  EXPECT_TRUE(watch.time3Shown);
  EXPECT_TRUE(watch.dateShown);
  // Editing stops the time field; Esc gives it back to the clock.
  watch = Watch{watch.time3, watch.date};
  dosClockSetBase(2024, 5, 10, 12, 0, 0);
  run({"Tab", "Tab", "=0", "Esc", "wait 3000", "Esc"});
  EXPECT_TRUE(watch.time3Shown);
  watch = Watch{watch.time3, watch.date};
  dosClockSetBase(2024, 5, 10, 12, 0, 0);
  run({"Tab", "Tab", "=0", "wait 4500", "Esc", "Esc"});
  EXPECT_FALSE(watch.time3Shown);
}

TEST_F(ProgramDialog, TimeEditing) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // after reaching the time field
    int hour, minute;               // the clock afterwards (12:00 = not set)
  };
  const Case cases[] = {
      // 24:00:00 keeps the field in editing; Home and a valid time end it.
      {"refused then valid", {"=240000", "Enter", "Home", "=083000", "Enter", "CtrlEnter"}, 8, 30},
      {"typed over", {"Enter", "Right", "=5", "Enter", "CtrlEnter"}, 15, 0},
      // Left and Right jump over the colons; the cursor stops at both ends.
      {"cursor",
       {"=0", "End", "Right", "=7", "Left", "Left", "Left", "=4", "Enter", "CtrlEnter"},
       2,
       40},
      // Valid but not confirmed with Enter: Esc gives the clock back.
      {"esc", {"=083000", "Esc", "CtrlEnter"}, 12, 0},
      // A valid edit, then the dialog left with Esc: the clock is not set.
      {"dialog esc", {"=083000", "Enter", "Esc"}, 12, 0},
      // Other keys are ignored while editing, Tab included.
      {"ignored", {"=09", "Tab", "a", "=15", "Enter", "CtrlEnter"}, 9, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dosClockSetBase(2024, 5, 10, 12, 0, 0);
    run(join({tabs(2), c.keys}));
    EXPECT_EQ(leftOver, 0);
    const DosTime t = dosGetTime();
    EXPECT_EQ(t.hour, c.hour);
    EXPECT_EQ(t.minute, c.minute);
    const DosDate d = dosGetDate();
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.day, 10);
  }
}

TEST_F(ProgramDialog, DateEditing) {
  struct Case {
    const char* typed;
    int year, month, day;  // the date afterwards
  };
  const Case cases[] = {
      {"29022000", 2000, 2, 29}, {"29021996", 1996, 2, 29}, {"31121995", 1995, 12, 31},
      {"29021999", 2024, 5, 10}, {"31041995", 2024, 5, 10}, {"01011979", 2024, 5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dosClockSetBase(2024, 5, 10, 12, 0, 0);
    // A refused date stays in editing: Esc ends it and the clock date stays.
    const bool valid = c.year != 2024;
    std::vector<std::string> keys = {std::string("=") + c.typed, "Enter"};
    if (!valid) keys.push_back("Esc");
    keys.push_back("CtrlEnter");
    run(join({tabs(3), keys}));
    EXPECT_EQ(leftOver, 0);
    const DosDate d = dosGetDate();
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(dosGetTime().hour, 12);
    EXPECT_TRUE(saved());
  }
}

TEST_F(ProgramDialog, BackupDirectoryIsFilteredAndChecked) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // on the directory field
    const char* stored;
    int messages;
  };
  const Case cases[] = {
      {"accepted", {"=a:\\zaloha", "Enter", "CtrlEnter"}, "A:\\ZALOHA\\", 0},
      {"filtered", {"=c:\\d#a t%a", "Enter", "CtrlEnter"}, "C:\\DATA\\", 0},
      // At most 21 characters are typed.
      {"limit",
       {"=c:\\abcdefgh\\abcdefgh\\abcdef", "Enter", "CtrlEnter"},
       "C:\\ABCDEFGH\\ABCDEFGH\\",
       0},
      {"refused", {"=zaloha", "Enter", "Enter", "Esc", "CtrlEnter"}, "C:\\ZALOHA\\", 1},
      {"refused then fixed",
       join({{"=c:\\verylongname", "Enter", "Enter", "Home"},
             std::vector<std::string>(7, "Right"),
             {"=\\", "Enter", "CtrlEnter"}}),
       "C:\\VERY\\LONGNAME\\", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::strcpy(programSettings.backupDirectory, "C:\\ZALOHA\\");
    boxes.clear();
    run(join({tabs(5), c.keys}));
    EXPECT_EQ(leftOver, 0);
    EXPECT_STREQ(programSettings.backupDirectory, c.stored);
    EXPECT_STREQ(backupRoutineDirectory, c.stored);
    bool underOuterIdle = true;
    EXPECT_EQ(syntaxMessages(boxes, underOuterIdle), c.messages);
    EXPECT_TRUE(underOuterIdle);
  }
}

TEST_F(ProgramDialog, ConfirmStoresAndSaves) {
  setPortPresent(1, true);
  // COM2, LCD MONO, backup on, a new directory, a time and a date.
  run(join({{"Down", "Enter", "Tab", "Up", "Enter", "Tab", "=073000", "Enter", "=01021999", "Enter",
             "Enter", "Tab", "=d:\\kopie", "Enter"},
            {"CtrlEnter"}}));
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(programSettings.comPort, 2);
  EXPECT_EQ(programSettings.monitorType, MONITOR_LCD_MONO);
  EXPECT_EQ(programSettings.autoBackup, 1);
  EXPECT_STREQ(programSettings.backupDirectory, "D:\\KOPIE\\");
  EXPECT_STREQ(backupRoutineDirectory, "D:\\KOPIE\\");
  EXPECT_EQ(dosGetTime().hour, 7);
  EXPECT_EQ(dosGetDate().year, 1999);
  resetConfiguration();
  ASSERT_EQ(loadConfigurationFile("C:\\", "KVOR.KCF"), 0);
  EXPECT_EQ(configuration.program.comPort, 2);
  EXPECT_EQ(loadedMonitorType, MONITOR_LCD_MONO);
  EXPECT_EQ(loadedAutoBackup, 1);
  EXPECT_STREQ(loadedBackupDirectory, "D:\\KOPIE\\");
}

TEST_F(ProgramDialog, EscChangesNothing) {
  programSettings.comPort = 1;
  programSettings.autoBackup = 1;
  run(join({{"Down", "Enter", "Tab", "Down", "Enter", "Tab", "=073000", "Enter", "=01021999",
             "Enter", "Enter", "Tab", "=d:\\kopie", "Enter"},
            {"Esc"}}));
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(programSettings.comPort, 1);
  EXPECT_EQ(programSettings.monitorType, MONITOR_COLOR);
  EXPECT_TRUE(paletteShown(monitorPalettes[MONITOR_COLOR]));
  EXPECT_EQ(programSettings.autoBackup, 1);
  EXPECT_STREQ(programSettings.backupDirectory, "C:\\ZALOHA\\");
  EXPECT_STREQ(backupRoutineDirectory, "C:\\ZALOHA\\");
  EXPECT_EQ(dosGetTime().hour, 12);
  EXPECT_EQ(dosGetDate().year, 2024);
  EXPECT_FALSE(saved());
}

TEST_F(ProgramDialog, Screenshot) {
  setPortPresent(1, false);
  programSettings.comPort = 1;
  programSettings.autoBackup = 1;
  const TestDirectory shots("shots");
  const std::string shot = (shots / "program-configuration.png").string();
  scriptSetShotWriter(videoWritePng);
  run({"Tab", "Tab", "Tab", "=1", "wait 1500", "shot " + shot, "Esc", "Esc"});
  scriptSetShotWriter(nullptr);
  EXPECT_TRUE(fs::exists(shot));
}

}  // namespace
