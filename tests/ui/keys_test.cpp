/*
 * Feeds simulated strokes, timer ticks, drive errors and paths to the platform layer and checks
 * the key codes and global flags that come out. Strokes enter through keyboardFeed or typeKey and
 * leave through getKey, which answers KEY_NONE once nothing is left. The tests that need the
 * system hooks install them first and remove them again, since the results come back through
 * globals such as timerCalls and criticalErrorCode.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "support/temp_drive.h"
#include "ui_test_util.h"

namespace {

using KeysTest = UiTest;

struct KeyCase {
  KeyStroke stroke;
  uint8_t shift;
  int16_t expected;
};

TEST_F(KeysTest, KeyCodesFromBufferedStrokes) {
  // The character alone does not decide: 13 and 10 share scan code 0x1C, and 27 gives KEY_CTRL_ESC
  // with Ctrl but plain KEY_ESC with the left Shift.
  const KeyCase cases[] = {
      {{27, 0x01}, 0, KEY_ESC},
      {{27, 0x01}, SHIFT_CTRL, KEY_CTRL_ESC},
      {{27, 0x01}, SHIFT_LEFT, KEY_ESC},
      {{0, 0x0F}, SHIFT_LEFT, KEY_SHIFT_TAB},
      {{0, 0x44}, 0, KEY_F10},
      {{0, 0x3B}, 0, KEY_F1},
      {{0, 0x48}, 0, KEY_UP},
      {{0, 0x76}, SHIFT_CTRL, KEY_CTRL_PGDN},
      {{0, 0x84}, SHIFT_CTRL, KEY_CTRL_PGUP},
      {{13, 0x1C}, SHIFT_CTRL, KEY_ENTER},
      {{10, 0x1C}, SHIFT_CTRL, KEY_CTRL_ENTER},
      {{3, 0x2E}, SHIFT_CTRL, 3},
      {{'a', 0x1E}, 0, 'a'},
      {{0xA0, 0}, 0, 0xA0},  // a Kamenický letter stays positive
  };
  for (const KeyCase& c : cases) {
    keyboardReset();
    ASSERT_TRUE(keyboardFeed(c.stroke, c.shift));
    EXPECT_EQ(getKey(), c.expected) << "char " << int(c.stroke.character) << " scan "
                                    << int(c.stroke.scan) << " shift " << int(c.shift);
    // A second read must find nothing, so one stroke yields exactly one key.
    EXPECT_EQ(getKey(), KEY_NONE);
  }
}

TEST_F(KeysTest, PushedBackKeyComesFirstAndFlushDiscardsAll) {
  typeKey('x');
  typeKey(KEY_F2);
  pushBackKey(KEY_DOWN);
  pushBackKey(KEY_TAB);  // overwrites
  EXPECT_EQ(getKey(), KEY_TAB);
  EXPECT_EQ(getKey(), 'x');
  EXPECT_EQ(getKey(), KEY_F2);
  EXPECT_EQ(getKey(), KEY_NONE);

  typeKey('y');
  pushBackKey(KEY_ESC);
  flushKeys();
  EXPECT_EQ(pushedBackKey, 0);
  EXPECT_EQ(keyboardWaiting(), 0);
  EXPECT_EQ(getKey(), KEY_NONE);
}

TEST_F(KeysTest, LimitTypeAheadKeepsTheNewestFour) {
  // Of '1' to '7' the three oldest are dropped, which makes '4' the next key. Three waiting keys
  // are under the limit and all stay.
  for (int16_t k = '1'; k <= '7'; ++k) typeKey(k);
  limitTypeAhead();
  EXPECT_EQ(keyboardWaiting(), 4);
  EXPECT_EQ(getKey(), '4');
  keyboardReset();
  for (int16_t k = '1'; k <= '3'; ++k) typeKey(k);
  limitTypeAhead();
  EXPECT_EQ(keyboardWaiting(), 3);
}

int timerCalls = 0;
void countTimer() {
  ++timerCalls;
}

TEST_F(KeysTest, HooksDriveTimerAndPrintScreenUntilRemoved) {
  timerCalls = 0;
  installSystemHooks();
  clockAdvanceMs(200);  // ticks with no hook set call nothing
  timerHook = countTimer;
  clockAdvanceMs(1000);
  // The PC timer ticks about 18.2 times a second, so one second gives 18 with one tick of margin
  // either way.
  EXPECT_GE(timerCalls, 17);
  EXPECT_LE(timerCalls, 19);
  keyboardPrintScreen();
  EXPECT_EQ(printScreenRequested, 1);
  EXPECT_EQ(keyboardWaiting(), 0);  // never a key

  removeSystemHooks();
  printScreenRequested = 0;
  const int before = timerCalls;
  clockAdvanceMs(1000);
  keyboardPrintScreen();
  EXPECT_EQ(timerCalls, before);
  EXPECT_EQ(printScreenRequested, 0);
}

TEST_F(KeysTest, CriticalErrorFailsTheCallAndKeepsTheCode) {
  namespace fs = std::filesystem;
  const TestDirectory dir;
  installSystemHooks();
  dosMapDrive('A', dir.c_str());
  dosSetDriveNotReady('A', true);
  uint16_t handle = 0;
  criticalErrorCode = 0;
  EXPECT_EQ(dosOpen("A:\\DATA.KDT", DOS_OPEN_READ, handle), DOS_GENERAL_FAILURE);
  // The stored value is the error code plus one; it is cleared before the call so that an old
  // value cannot pass.
  EXPECT_EQ(criticalErrorCode, CRITICAL_DRIVE_NOT_READY + 1);
  removeSystemHooks();
  dosResetFiles();
}

TEST_F(KeysTest, PrepareDriveForPathSetsTheFloppyByte) {
  struct Case {
    const char* path;
    int expected;  // -1 = left alone
  } cases[] = {
      {"b:\\DATA\\X.KDT", 1}, {"B:", 1}, {"A:\\KVOR.KCF", 0}, {"a:x.kcl", 0}, {"C:\\KVOR", -1},
      {"DATA\\X", -1},        {"", -1},  {nullptr, -1},
  };
  for (const Case& c : cases) {
    // 7 is neither floppy value, so it survives visibly when a path names no floppy drive. It is
    // set again for each case because the previous one may have changed it.
    biosSingleFloppyDrive() = 7;
    prepareDriveForPath(c.path);
    EXPECT_EQ(biosSingleFloppyDrive(), c.expected < 0 ? 7 : c.expected)
        << (c.path ? c.path : "(null)");
  }
}

}  // namespace
