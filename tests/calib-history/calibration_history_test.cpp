/*
 * Checks the calibration history screen by its pixels: which events its 20 rows show, which row is
 * selected, where the scroll bar knob stands and which event is remembered. fillEvents writes
 * records straight into the store with stamps that spell out their index, so the time shown in a
 * row identifies its event. run plays a key script and returns the captured screen, which
 * expectRow examines one row at a time. historyRemembered carries the selection from one opening
 * to the next, so tests set it before run and read it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calib/calibration_history.h"
#include "config/config.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "ui/format.h"
#include "ui/ui_test_util.h"

namespace {

// Event i at 00:mm:ss with mm:ss = i seconds, on channel 1; every third one
// computed from two points.
void fillEvents(int16_t count) {
  // The slots are filled directly and not appended, so no data file is needed; the count is set at
  // the end to match. The minutes come from i / 60, so count must not exceed 3600.
  SampleStore::reset();
  for (int16_t i = 0; i < count; ++i) {
    CalibrationEventRecord& e = *calibrationEventSlot(i);
    std::memset(&e, 0, sizeof e);
    e.kind = RECORD_CALIBRATION_EVENT;
    e.coefficientsByHand = i % 3 == 0 ? 0 : 1;
    e.channel = 0;
    e.stamp = packTimeStamp(2026, 12, 22, 0, static_cast<uint8_t>(i / 60),
                            static_cast<uint8_t>(i % 60));
    e.alpha = 1.0f;
    e.points[0] = 10.0f;
  }
  calibrationEventCount = count;
}

// Must match the stamps made by fillEvents: event 75 gives 75 / 60 = 1 and 75 % 60 = 15, so
// "00:01:15".
std::string timeOf(int i) {
  char text[24];
  std::snprintf(text, sizeof text, "00:%02d:%02d", i / 60, i % 60);
  return text;
}

class CalibrationHistory : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    programMode = MODE_VIEWING;
    // A global that would otherwise keep the selection of the previous test.
    historyRemembered = 0;
  }
  void TearDown() override {
    UiTest::TearDown();
    SampleStore::close();
    resetConfiguration();
  }
  // The screen after the keys before the last one (the last is Esc).
  Screen run(std::vector<int16_t> keys) {
    // The size is taken before the vector is moved away. With Page Down and Esc the snapshot falls
    // on pass 2, when Page Down has taken effect and Esc has not.
    const int snapshotPass = static_cast<int>(keys.size());
    runScript(std::move(keys), snapshotPass);
    showCalibrationHistory();
    return keyScript.snapshot;
  }
  // Rows are 18 pixels apart from y = 60, so row 19 is at 402. The selected row is black on white,
  // the others white on black; the pixel at x = 16 lies left of the text and shows the background.
  static void expectRow(const Screen& s, int16_t row, int event, bool selected) {
    const int16_t colour = selected ? Black : White;
    EXPECT_TRUE(textShownAt(s, 23, static_cast<int16_t>(60 + 18 * row), timeOf(event).c_str(),
                           fontBold, colour))
        << "row " << row << " event " << event;
    EXPECT_EQ(pixelOf(s, 16, 60 + 18 * row), selected ? White : Black) << "row " << row;
  }
};

// The remembered event is placed on row 9 as far as the window allows. Event 50 gives a first
// event of 41; event 99 would give 90, but the last full window starts at 80; event 3 would give
// -6, so the window starts at 0.
TEST_F(CalibrationHistory, OpeningWindow) {
  fillEvents(100);
  struct Case {
    int16_t remembered, first, row;
  } cases[] = {{50, 41, 9}, {99, 80, 19}, {3, 0, 3}};
  for (const Case& c : cases) {
    historyRemembered = c.remembered;
    const Screen s = run({KEY_ESC});
    expectRow(s, 0, c.first, c.row == 0);
    expectRow(s, c.row, c.first + c.row, true);
    expectRow(s, 19, c.first + 19, c.row == 19);
    EXPECT_EQ(historyRemembered, c.remembered);
  }
}

TEST_F(CalibrationHistory, PageDownNearTheEndShowsTheLastWindow) {
  fillEvents(100);
  historyRemembered = 79;  // first 70, row 9
  // A window 20 events further would start at 90 and leave ten rows empty, so it stops at 100 - 20
  // = 80.
  const Screen s = run({KEY_PGDN, KEY_ESC});
  expectRow(s, 0, 80, false);
  expectRow(s, 19, 99, true);
  EXPECT_EQ(historyRemembered, 99);
}

TEST_F(CalibrationHistory, FewEventsLeaveTheRestBlackAndDownStops) {
  fillEvents(5);
  // Six Downs for five events: the selection stops at index 4, and the surplus keys have no
  // effect.
  const Screen s = run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ESC});
  expectRow(s, 4, 4, true);
  expectRow(s, 3, 3, false);
  for (int16_t row = 5; row < 20; ++row)
    for (int16_t x : {20, 100, 150, 200, 300, 500})
      EXPECT_EQ(pixelOf(s, x, 66 + 18 * row), Black) << "row " << row << " x " << x;
  EXPECT_EQ(historyRemembered, 4);
}

TEST_F(CalibrationHistory, ScrollBarKnobAtBothEndsKeepsItsEdges) {
  fillEvents(100);
  historyRemembered = 0;
  Screen s = run({KEY_ESC});
  EXPECT_EQ(pixelOf(s, 615, 57), DarkGrey);  // frame line above the bar
  EXPECT_EQ(pixelOf(s, 615, 58), DarkGrey);  // top of the knob
  EXPECT_EQ(pixelOf(s, 615, 80), LightGrey);
  historyRemembered = 99;
  s = run({KEY_ESC});
  EXPECT_EQ(pixelOf(s, 615, 403), DarkGrey);
  EXPECT_EQ(pixelOf(s, 615, 416), DarkGrey);  // bottom of the knob
  EXPECT_EQ(pixelOf(s, 615, 417), White);     // frame line below the bar
  // Event 98 of 100 puts the knob where 16-bit arithmetic would not.
  historyRemembered = 98;
  s = run({KEY_ESC});
  // 98 * 345 is 33810, more than the 32767 a signed 16-bit value can hold. Divided by 99 it gives
  // 341, so the knob starts at 399. For event 99 the formula gives 403, as checked above.
  const int top = 58 + 98 * 345 / 99;
  EXPECT_EQ(pixelOf(s, 615, top), DarkGrey);
  EXPECT_EQ(pixelOf(s, 615, top - 1), LightGrey);
}

TEST_F(CalibrationHistory, NothingShownWithoutEvents) {
  fillEvents(0);
  fillScreen(Blue);
  const Screen before = screenCopy();
  // With an empty script there is no key to close a window, so the call has to return by itself.
  // On the blue screen anything drawn would show as a change.
  runScript({});
  showCalibrationHistory();
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(CalibrationHistory, AnEventOfAnUnknownChannelShowsItsValues) {
  fillEvents(2);
  calibrationEventSlot(1)->channel = 300;
  calibrationEventSlot(1)->beta = 2.5f;
  // Channel 0 gets three decimals so that borrowing its format for the unknown channel would show;
  // the expected text has none.
  channels[0].decimals = 3;
  const Screen s = run({KEY_DOWN, KEY_ESC});
  char beta[16];
  formatNumberText(beta, 2.5f, 7, 0);
  EXPECT_TRUE(textShownAt(s, 188, 78, beta, fontBold, Black));
}

}  // namespace
