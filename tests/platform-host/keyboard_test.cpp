// The key buffer, shift flags, special keys and the idle wait.

#include "host_fixture.h"

namespace {

using KeyboardTest = HostTest;

TEST_F(KeyboardTest, BufferHoldsFifteenKeysInOrder) {
  for (int i = 0; i < KEYBOARD_BUFFER_KEYS; ++i)
    EXPECT_TRUE(keyboardFeed(KeyStroke{static_cast<uint8_t>('a' + i), 0x10}));
  EXPECT_FALSE(keyboardFeed(KeyStroke{'z', 0x2C}));
  EXPECT_EQ(keyboardWaiting(), KEYBOARD_BUFFER_KEYS);
  EXPECT_TRUE(keyboardCheck());
  for (int i = 0; i < KEYBOARD_BUFFER_KEYS; ++i) EXPECT_EQ(keyboardRead().character, 'a' + i);
  KeyStroke none = keyboardRead();
  EXPECT_EQ(none.character, 0);
  EXPECT_EQ(none.scan, 0);
  // The ring wraps: after emptying, it takes fifteen again.
  for (int i = 0; i < KEYBOARD_BUFFER_KEYS; ++i) EXPECT_TRUE(keyboardFeed(KeyStroke{'x', 0x2D}));
  EXPECT_FALSE(keyboardFeed(KeyStroke{'y', 0x15}));
}

TEST_F(KeyboardTest, ShiftFlagsBelongToTheOldestKey) {
  keyboardFeed(KeyStroke{27, 0x01}, SHIFT_CTRL);
  keyboardFeed(KeyStroke{'A', 0x1E}, SHIFT_LEFT);
  EXPECT_EQ(keyboardShiftFlags(), SHIFT_CTRL);
  keyboardRead();
  EXPECT_EQ(keyboardShiftFlags(), SHIFT_LEFT);
  keyboardRead();
  EXPECT_EQ(keyboardShiftFlags(), 0);
}

TEST_F(KeyboardTest, ResetDropsWaitingKeys) {
  keyboardFeed(KeyStroke{'a', 0x1E});
  keyboardReset();
  EXPECT_EQ(keyboardWaiting(), 0);
  EXPECT_FALSE(keyboardCheck());
}

int printScreens = 0;
void countPrintScreen() {
  ++printScreens;
}

TEST_F(KeyboardTest, PrintScreenCallsTheHandlerAndNeverTheBuffer) {
  printScreens = 0;
  keyboardPrintScreen();  // no handler: nothing happens
  keyboardSetPrintScreenHandler(countPrintScreen);
  keyboardPrintScreen();
  EXPECT_EQ(printScreens, 1);
  EXPECT_EQ(keyboardWaiting(), 0);
}

TEST_F(KeyboardTest, EmptyPollWaitsOneTickUnlessWorkWasNoted) {
  keyboardCheck();  // settle the activity state
  uint64_t start = clockNowMs();
  EXPECT_FALSE(keyboardCheck());
  uint64_t afterIdle = clockNowMs();
  EXPECT_GT(afterIdle, start);
  EXPECT_LE(afterIdle - start, 55u);
  // Serial or file work since the last look: the next poll does not wait.
  platformNoteActivity();
  EXPECT_FALSE(keyboardCheck());
  EXPECT_EQ(clockNowMs(), afterIdle);
  // A thousand idle polls take about 55 s of program time, one tick each.
  uint64_t before = clockNowMs();
  for (int i = 0; i < 1000; ++i) keyboardCheck();
  uint64_t elapsed = clockNowMs() - before;
  EXPECT_GE(elapsed, 54000u);
  EXPECT_LE(elapsed, 55000u);
}

TEST_F(KeyboardTest, WaitingKeyIsReportedWithoutWaiting) {
  keyboardCheck();
  keyboardFeed(KeyStroke{13, 0x1C});
  uint64_t start = clockNowMs();
  EXPECT_TRUE(keyboardCheck());
  EXPECT_EQ(clockNowMs(), start);
}

}  // namespace
