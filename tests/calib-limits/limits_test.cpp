/*
 * Checks the calibration limits: the rule that finds a minimum not below its maximum, and the
 * dialog in which the nine values are edited. A dialog test builds its keys with keysOf, plays
 * them through run, then compares the global calibrationLimits with DEFAULTS and looks for the
 * configuration file that a confirmed dialog saves. Fields are numbered 0 to 8 in the order of
 * limitAt, which is also the order in which Tab visits them. run returns whether a message box
 * appeared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calib/limits.h"
#include "calib/limits_dialog.h"
#include "config/config.h"
#include "gfx/gfx.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/video.h"
#include "state/state.h"
#include "support/message_boxes.h"
#include "support/temp_drive.h"
#include "ui/format.h"
#include "ui/ui_test_util.h"
#include "support/golden_image.h"

namespace fs = std::filesystem;

namespace {

// Goes to a field with one Tab per step, types the text and adds the closing keys. The length
// matters for snapshots: five Tabs, "1.05" and two more keys make 11. The cast to uint8_t keeps
// characters above 127 from becoming negative key codes.
std::vector<int16_t> keysOf(int tabs, const char* text, std::vector<int16_t> after) {
  std::vector<int16_t> keys(static_cast<size_t>(tabs), KEY_TAB);
  for (const char* p = text; *p; ++p) keys.push_back(static_cast<uint8_t>(*p));
  keys.insert(keys.end(), after.begin(), after.end());
  return keys;
}

// Gives the record an index for loops over the fields; i must be 0 to 8.
float limitAt(const CalibrationLimits& l, int i) {
  const float v[9] = {l.point1Min, l.point1Max, l.point2Min, l.point2Max, l.minPointDistance,
                      l.alphaMin,  l.alphaMax,  l.betaMin,   l.betaMax};
  return v[i];
}

// Must equal what resetConfiguration sets, since tests compare the two records byte by byte.
const CalibrationLimits DEFAULTS = {-20, 20, 80, 120, 50, 0.8f, 1.2f, -20, 20};

class LimitsDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir_.mount('C');
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    programMode = MODE_SETTING;
  }
  void TearDown() override {
    UiTest::TearDown();
    resetConfiguration();
    dosResetFiles();
  }
  bool run(std::vector<int16_t> keys, int snapshotPass = 1) {
    runScript(std::move(keys), snapshotPass);
    idleHook = unwindingIdle;
    // Cleared so that the result speaks of this run alone; some tests call run several times.
    boxes.clear();
    editCalibrationLimits();
    return !boxes.boxes().empty();
  }
  bool saved() const { return fs::exists(dir_ / "KVOR.KCF"); }
  TempDrive dir_;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
};

TEST(LimitsRules, CrossCheckOrderAndEquality) {
  struct Case {
    CalibrationLimits limits;
    // The number of the first pair in conflict: 1 and 2 for the points, 3 for alpha, 4 for beta, 0
    // for none. Equal values conflict too, and the row with all four pairs reversed gives 1.
    int16_t conflict;
  } cases[] = {
      {DEFAULTS, 0},
      {{20, 20, 80, 120, 50, 0.8f, 1.2f, -20, 20}, 1},
      {{30, 20, 120, 80, 50, 1.2f, 0.8f, 20, -20}, 1},
      {{-20, 20, 120, 120, 50, 1.2f, 1.2f, 20, 20}, 2},
      {{-20, 20, 80, 120, 50, 1.2f, 1.2f, 20, 20}, 3},
      {{-20, 20, 80, 120, 50, 0.8f, 1.2f, 20, 20}, 4},
      {{-20, 20, 80, 120, 0, 0.8f, 1.2f, -20, 20}, 0},  // the distance is not cross-checked
  };
  for (const Case& c : cases)
    EXPECT_EQ(calibrationLimitsConflict(c.limits), c.conflict)
        << "p1 " << c.limits.point1Min << " a " << c.limits.alphaMin;
}

TEST_F(LimitsDialogTest, FieldRangesAndKeys) {
  struct Case {
    int field;  // 0..8 in the order of the record
    const char* text;
    // The value expected afterwards. For a refused text it is the field's default, so "150" in
    // field 0 leaves -20. Letters are dropped while typing, which turns "1x2" into 12, but "1.2.3"
    // is refused as a whole.
    float stored;
  } cases[] = {
      {0, "150", -20},    {3, "150", 150}, {4, "0", 50},      {4, "1", 1},      {5, "0.1", 0.8f},
      {5, "1.05", 1.05f}, {0, "a5", 5},    {7, "-100", -100}, {7, "-101", -20}, {6, "5", 5},
      {6, "5.001", 1.2f}, {2, "0", 0},     {8, "1x2", 12},    {1, "1.2.3", 20},
  };
  for (const Case& c : cases) {
    resetConfiguration();
    // A refused Enter keeps the edit: Ctrl+Enter does nothing there, Esc
    // leaves the edit and the second Ctrl+Enter confirms the dialog.
    EXPECT_FALSE(run(keysOf(c.field, c.text, {KEY_ENTER, KEY_CTRL_ENTER, KEY_ESC, KEY_CTRL_ENTER})))
        << c.text;
    // All nine values are compared, so a number that landed in the wrong field would show as well.
    for (int i = 0; i < 9; ++i)
      EXPECT_FLOAT_EQ(limitAt(calibrationLimits, i), i == c.field ? c.stored : limitAt(DEFAULTS, i))
          << "field " << c.field << " text " << c.text << " value " << i;
    EXPECT_TRUE(saved());
  }
}

TEST_F(LimitsDialogTest, AlphaShownWithThreeDecimals) {
  // The snapshot is taken after Enter, before Ctrl+Enter.
  run(keysOf(5, "1.05", {KEY_ENTER, KEY_CTRL_ENTER}), 11);
  char expected[16];
  formatNumberText(expected, 1.05f, 4, 3);
  // Skips the one character the formatter puts before the first digit.
  EXPECT_STREQ(expected + 1, "1.050");
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 191 + 42 + 5, 267 - 6, expected, fontBold, Black));
  EXPECT_FLOAT_EQ(calibrationLimits.alphaMin, 1.05f);
}

// Each text makes a minimum equal to its maximum, as 1.2 does for alpha. Ctrl+Enter then brings up
// the message, closeKey dismisses it, and the last Esc leaves the form without taking anything
// over.
TEST_F(LimitsDialogTest, CrossCheckKeepsTheDialogOpen) {
  struct Case {
    int field;
    const char* text;
  } cases[] = {{0, "20"}, {2, "120"}, {5, "1.2"}, {7, "20"}};
  for (int16_t closeKey : {KEY_ENTER, KEY_ESC}) {
    for (const Case& c : cases) {
      resetConfiguration();
      EXPECT_TRUE(run(keysOf(c.field, c.text, {KEY_ENTER, KEY_CTRL_ENTER, closeKey, KEY_ESC})))
          << c.text;
      EXPECT_EQ(std::memcmp(&calibrationLimits, &DEFAULTS, sizeof DEFAULTS), 0) << c.text;
      EXPECT_FALSE(saved()) << c.text;
    }
  }
  // After the message the form goes on: a corrected value is taken over.
  resetConfiguration();
  // The seven Tabs after the message lead to alphaMax, where 2 lifts the maximum above the new
  // minimum of 1.2, so the second Ctrl+Enter succeeds.
  EXPECT_TRUE(run(keysOf(5, "1.2",
                         {KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB,
                          KEY_TAB, KEY_TAB, KEY_TAB, '2', KEY_ENTER, KEY_CTRL_ENTER})));
  EXPECT_FLOAT_EQ(calibrationLimits.alphaMin, 1.2f);
  EXPECT_FLOAT_EQ(calibrationLimits.alphaMax, 2.0f);
  EXPECT_TRUE(saved());
}

TEST_F(LimitsDialogTest, EscapeChangesNothing) {
  // Entered values stay in the form until it is confirmed, so Esc drops them even after Enter has
  // closed the edit.
  EXPECT_FALSE(run(keysOf(0, "-50", {KEY_ENTER, '9', KEY_ENTER, KEY_ESC})));
  EXPECT_EQ(std::memcmp(&calibrationLimits, &DEFAULTS, sizeof DEFAULTS), 0);
  EXPECT_FALSE(saved());
}

TEST_F(LimitsDialogTest, EnterOnOkConfirms) {
  // Enter in field 4 already moves on to field 5, so four Tabs pass fields 6 to 8 and reach the OK
  // button.
  EXPECT_FALSE(run(keysOf(4, "75", {KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER})));
  EXPECT_FLOAT_EQ(calibrationLimits.minPointDistance, 75.0f);
  EXPECT_TRUE(saved());
  EXPECT_EQ(fs::file_size(dir_ / "KVOR.KCF"), static_cast<uintmax_t>(CONFIG_IMAGE_SIZE));
}

// The dialog, and its alpha row after an edit, as stored.
TEST_F(LimitsDialogTest, Screenshot) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  fillScreen(Blue);
  run({KEY_TAB, KEY_TAB, KEY_ESC}, 3);
  // The dialog is closed by now, so its captured picture is put back for the comparison, which
  // takes no image and reads the screen itself.
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("calibration_limits"));
  fillScreen(Blue);
  // 1.2 equals alphaMax, so Ctrl+Enter brings up a message; the extra Enter closes it before Esc
  // leaves the form.
  run(keysOf(5, "1.2", {KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC}), 11);
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("calibration_limits_alpha"));
  gfxClose();
}

}  // namespace
