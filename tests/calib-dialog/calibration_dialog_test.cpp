/*
 * Drives the calibration dialog with scripted keys against a simulated station and checks the
 * channel's coefficients, the logged events and whether KVOR.KCF is written. The fixture gives
 * each of its tests a fresh sample store, drive and serial link, and stationIdle, called from the
 * wait loops, supplies measured values by script position. Nearly all of this state is global, so
 * it is reset both before and after a test. Message boxes are recorded but still shown, so a
 * script must also hold the keys that answer them. The channel list test needs none of this and
 * checks the built texts directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "calib/calibration_dialog.h"
#include "config/config.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/serial.h"
#include "state/state.h"
#include "sim/peer.h"
#include "station/link.h"
#include "station/measurement.h"
#include "support/message_boxes.h"
#include "support/temp_drive.h"
#include "ui/format.h"
#include "state/menu_tables.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

// The measured value Xm the station delivers before each scripted key.
std::map<size_t, float> xmBeforeKey;

// keyScript.next is the index of the key to come, so the entry {2, 895} sets the value while key 2
// is awaited. It then stays until another entry replaces it.
void stationIdle() {
  auto it = xmBeforeKey.find(keyScript.next);
  if (it != xmBeforeKey.end()) measuredValues[0] = it->second;
  // Past the script Enter answers any box and Esc unwinds edits and forms.
  unwindPastScript({KEY_ENTER, KEY_ESC});
}

class CalibrationDialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir_.mount('C');
    resetConfiguration();
    resetProcessingState();
    std::strcpy(programDirectory, "C:\\");
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    station_ = new StationPeer();
    // The peer is attached before the port is opened, so that the link has a station to talk to
    // from the start.
    serialMapPeer(1, station_);
    ASSERT_EQ(openStationPort(1), 0);
    programMode = MODE_MEASURING;
    commErrorFlag = 0;
    channels[0].kind = CHANNEL_PHYSICAL;
    channels[0].valueMin = 0;
    channels[0].valueMax = 1000;
    channels[0].decimals = 1;
    xmBeforeKey.clear();
  }
  void TearDown() override {
    UiTest::TearDown();
    // The port is closed and unmapped before the peer is deleted, because the mapping holds a
    // plain pointer to it.
    serialClose();
    serialMapPeer(1, nullptr);
    delete station_;
    SampleStore::close();
    resetConfiguration();
    resetProcessingState();
    dosResetFiles();
  }
  void run(std::vector<int16_t> keys, int snapshotPass = 1) {
    runScript(std::move(keys), snapshotPass);
    // Set after runScript so that stationIdle is the hook in force when the dialog starts.
    idleHook = stationIdle;
    calibrationDialog(0);
  }
  bool saved() const { return fs::exists(dir_ / "KVOR.KCF"); }
  // Alpha 1 and beta 0 leave a measured value as it is; together with no event and no file they
  // show that nothing was confirmed.
  void expectChannelUntouched() {
    EXPECT_EQ(channels[0].calAlpha, 1.0f);
    EXPECT_EQ(channels[0].calBeta, 0.0f);
    EXPECT_EQ(channels[0].calReference1, 0.0f);
    EXPECT_EQ(channels[0].calReference2, 0.0f);
    EXPECT_EQ(calibrationEventCount, 0);
    EXPECT_FALSE(saved());
  }
  // Points 102 and 895 taken, references 100 and 900 typed, "α,ß" pressed.
  std::vector<int16_t> twoPointCalibration(int16_t last) {
    // Key 0 takes the first point at 102, key 1 moves on and key 2 takes the second at 895.
    xmBeforeKey = {{0, 102.0f}, {2, 895.0f}};
    std::vector<int16_t> keys = {KEY_ENTER, KEY_TAB, KEY_ENTER};
    // With α as field 8, "Bod 2" is field 12, and six steps back reach the first reference, field
    // 6. Enter moves to the next field, so 900 goes into field 7 and five Tabs from field 8 reach
    // "α,ß" at 13.
    keys.insert(keys.end(), 6, KEY_SHIFT_TAB);
    keys = keys + typed("100");
    keys.push_back(KEY_ENTER);
    keys = keys + typed("900");
    keys.push_back(KEY_ENTER);
    keys.insert(keys.end(), 5, KEY_TAB);
    keys.push_back(KEY_ENTER);
    keys.push_back(last);
    return keys;
  }
  void openMeasurementMenu() {
    // Only row 3 stays enabled, so openMenu keeps it as the selection. The tests then look for
    // savedArea becoming null again.
    for (int16_t& e : measurementMenuEnables) e = 0;
    measurementMenuEnables[3] = 1;  // "Kalibrace"
    measurementDropDown.barShown = 1;
    measurementDropDown.selected = 3;
    openMenu(measurementDropDown);
    ASSERT_NE(measurementDropDown.savedArea, nullptr);
  }
  bool boxSeen() const { return !boxes.boxes().empty(); }
  TempDrive dir_;
  StationPeer* station_ = nullptr;
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
};

// Computing may change only the dialog's own values; the channel is written on confirmation.
TEST_F(CalibrationDialog, EscAfterComputingChangesNothing) {
  run(twoPointCalibration(KEY_ESC));
  EXPECT_FALSE(boxSeen());
  expectChannelUntouched();
}

TEST_F(CalibrationDialog, ConfirmationStoresLogsAndSaves) {
  run(twoPointCalibration(KEY_CTRL_ENTER));
  EXPECT_FALSE(boxSeen());
  // Alpha is (900 - 100) / (895 - 102) = 800 / 793 = 1.00883, and beta is 100 - 1.00883 × 102 =
  // -2.90.
  EXPECT_NEAR(channels[0].calAlpha, 1.00883f, 1e-5);
  EXPECT_NEAR(channels[0].calBeta, -2.90f, 5e-3);
  EXPECT_EQ(channels[0].calReference1, 100.0f);
  EXPECT_EQ(channels[0].calReference2, 900.0f);
  ASSERT_EQ(calibrationEventCount, 1);
  const CalibrationEventRecord& e = *calibrationEventSlot(0);
  EXPECT_EQ(e.kind, RECORD_CALIBRATION_EVENT);
  EXPECT_EQ(e.coefficientsByHand, 0);
  EXPECT_EQ(e.channel, 0);
  EXPECT_EQ(e.alpha, channels[0].calAlpha);
  EXPECT_EQ(e.beta, channels[0].calBeta);
  // The points are stored in pairs, each measured value followed by its reference.
  EXPECT_EQ(e.points[0], 102.0f);
  EXPECT_EQ(e.points[1], 100.0f);
  EXPECT_EQ(e.points[2], 895.0f);
  EXPECT_EQ(e.points[3], 900.0f);
  EXPECT_NE(e.stamp, 0u);
  EXPECT_TRUE(saved());
}

TEST_F(CalibrationDialog, OkAfterTakingAPointWithoutComputingAsks) {
  xmBeforeKey = {{0, 102.0f}};
  // "NE" has the focus: the dialog stays, and Esc leaves it.
  run({KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC});
  EXPECT_TRUE(boxSeen());
  expectChannelUntouched();
  // "ANO" ends the calibration with the coefficients as they were.
  boxes.clear();
  // Left moves the focus from "NE" to "ANO" before Enter presses it.
  run({KEY_ENTER, KEY_CTRL_ENTER, KEY_LEFT, KEY_ENTER});
  EXPECT_TRUE(boxSeen());
  EXPECT_EQ(channels[0].calAlpha, 1.0f);
  // The run left with Esc logged nothing, so this is the first event. Its by-hand flag is 1
  // because the coefficients were not computed from the points.
  ASSERT_EQ(calibrationEventCount, 1);
  EXPECT_EQ(calibrationEventSlot(0)->coefficientsByHand, 1);
  EXPECT_EQ(calibrationEventSlot(0)->points[0], 102.0f);
  EXPECT_TRUE(saved());
}

TEST_F(CalibrationDialog, OkWithNothingPendingEndsAtOnce) {
  // Even an unchanged calibration is logged and saved once it is confirmed.
  run({KEY_CTRL_ENTER});
  EXPECT_FALSE(boxSeen());
  EXPECT_EQ(calibrationEventCount, 1);
  EXPECT_TRUE(saved());
}

TEST_F(CalibrationDialog, TypedCoefficients) {
  struct Case {
    const char* text;
    // The two exclude each other: a refused text keeps the edit open without any box, while an
    // unusual but allowed one brings up a question.
    bool refused, asks;
    float alpha;  // stored after Ctrl+Enter
  } cases[] = {{"300", true, false, 1.0f},
               {"1.5", false, true, 1.5f},
               {"1.1", false, false, 1.1f},
               {"0.1", true, false, 1.0f},
               {"1.2.3", true, false, 1.0f}};
  for (const Case& c : cases) {
    // Puts alpha back to 1, the value a refused case must still have at the end. It also clears
    // the channel kind, which is therefore set again.
    resetConfiguration();
    channels[0].kind = CHANNEL_PHYSICAL;
    boxes.clear();
    // Field 8 (α) is three Shift+Tab from "Bod 1". A refused Enter keeps the
    // edit and Esc leaves it; the question is answered "ANO".
    std::vector<int16_t> keys(3, KEY_SHIFT_TAB);
    keys = keys + typed(c.text);
    keys.push_back(KEY_ENTER);
    if (c.asks) {
      keys.push_back(KEY_LEFT);
      keys.push_back(KEY_ENTER);
    }
    if (c.refused) keys.push_back(KEY_ESC);
    keys.push_back(KEY_CTRL_ENTER);
    run(keys);
    EXPECT_EQ(boxSeen(), c.asks) << c.text;
    EXPECT_FLOAT_EQ(channels[0].calAlpha, c.alpha) << c.text;
    ASSERT_EQ(calibrationEventCount, 1) << c.text;
    EXPECT_EQ(calibrationEventSlot(0)->coefficientsByHand, 1) << c.text;
    // Drops the logged event so that the next case can expect a count of 1 again.
    SampleStore::reset();
  }
}

TEST_F(CalibrationDialog, ComputingWithEqualPointsIsRefused) {
  // The range is moved below zero so that -500 lies inside it. Two equal points would make the
  // slope divide by -500 - (-500) = 0.
  channels[0].valueMin = -1000;
  channels[0].valueMax = 0;
  channels[0].calReference1 = -500;
  channels[0].calReference2 = -500;
  xmBeforeKey = {{0, -500.0f}, {2, -500.0f}};
  // Bod 1, Bod 2, α,ß: the distance message; then Ctrl+Enter asks (points
  // pending), "ANO" confirms with the coefficients unchanged.
  run({KEY_ENTER, KEY_TAB, KEY_ENTER, KEY_TAB, KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER, KEY_LEFT,
       KEY_ENTER});
  EXPECT_TRUE(boxSeen());
  EXPECT_EQ(channels[0].calAlpha, 1.0f);
  EXPECT_EQ(channels[0].calBeta, 0.0f);
}

TEST_F(CalibrationDialog, LiveValuesShowTheInputXmAndTheEditedCorrection) {
  channels[0].inputNumber = 0;
  inputVolts[0] = 1.02f;
  measuredValues[0] = 102.0f;
  // After α 1.1 is typed the Xk box shows 1.1 × 102.
  std::vector<int16_t> keys(3, KEY_SHIFT_TAB);
  keys = keys + typed("1.1");
  keys.push_back(KEY_ENTER);
  // The two Tabs keep the dialog running after α is accepted, so that it can redraw the values
  // before Esc closes it.
  keys.insert(keys.end(), {KEY_TAB, KEY_TAB, KEY_ESC});
  run(keys, 9);
  ASSERT_FALSE(keyScript.snapshot.empty());
  char digits[24];
  formatSegmentDigits(digits, 1.02f, 4, 2, 0x40);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 194 + 6, 155 + 5, digits, fontDigits, LightRed));
  // The Xm box must keep the uncorrected 102 while the Xk box shows 112.2; beta is still 0.
  formatSegmentDigits(digits, 102.0f, 7, 1, 0x40);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 331 + 6, 155 + 5, digits, fontDigits, LightRed));
  formatSegmentDigits(digits, 1.1f * 102.0f, 7, 1, 0x40);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 331 + 6, 215 + 5, digits, fontDigits, LightRed));
  // The dialog has to leave the idle hook as it found it.
  EXPECT_EQ(idleHook, stationIdle);
}

TEST_F(CalibrationDialog, TheListOverTheMenuLeadsToTheDialogAndClosesTheMenu) {
  // Channel 0 can be calibrated too, so the list has two rows and one Down reaches this channel.
  channels[3].kind = CHANNEL_PHYSICAL;
  openMeasurementMenu();
  // Down to channel 4, Enter opens its dialog, Ctrl+Enter confirms it, and
  // Esc leaves the list shown again.
  runScript({KEY_DOWN, KEY_ENTER, KEY_CTRL_ENTER, KEY_ESC});
  calibrateChannels();
  EXPECT_EQ(measurementDropDown.savedArea, nullptr);
  // All four keys were used: the list came back after the dialog and took the Esc itself.
  EXPECT_EQ(keyScript.next, 4u);
  ASSERT_EQ(calibrationEventCount, 1);
  EXPECT_EQ(calibrationEventSlot(0)->channel, 3);
}

TEST_F(CalibrationDialog, NoCalibratableChannelWarnsWithTheMenuClosed) {
  // Takes away the one channel that could be calibrated, so a warning appears in place of the list
  // and Enter answers it.
  channels[0].kind = CHANNEL_SUBSTITUTE;
  openMeasurementMenu();
  runScript({KEY_ENTER});
  idleHook = stationIdle;
  calibrateChannels();
  EXPECT_TRUE(boxSeen());
  EXPECT_EQ(measurementDropDown.savedArea, nullptr);
  EXPECT_EQ(calibrationEventCount, 0);
}

TEST(CalibrationChannelList, ItemsForCalibratableChannelsWithBoundedNames) {
  resetConfiguration();
  channels[2].kind = CHANNEL_PHYSICAL;
  channels[5].kind = CHANNEL_PHYSICAL;
  channels[5].calAlpha = 1.25f;
  channels[5].calBeta = -3.5f;
  channels[5].decimals = 2;
  std::memset(channels[5].name, 'A', CHANNEL_NAME_SIZE);  // no NUL in the field
  channels[5].name[2] = '^';                              // and a mark-up character
  std::memset(channels[5].units, 'B', CHANNEL_UNITS_SIZE);
  channels[7].kind = CHANNEL_PHYSICAL;
  channels[7].recalcGeneral = 1;
  channels[8].kind = CHANNEL_SUBSTITUTE;
  int16_t channelOf[CHANNEL_COUNT];
  // Channel 7 is left out for its recalcGeneral and channel 8 for its kind, which leaves 2 and 5.
  ASSERT_EQ(fillCalibrationChannelList(channelOf), 2);
  EXPECT_EQ(channelOf[0], 2);
  EXPECT_EQ(channelOf[1], 5);
  const char* item = channelListItems[1];
  char alpha[16];
  formatNumberText(alpha, 1.25f, 4, 3);
  // The name is a plain span of 8 bytes, so its "^" is shown and not obeyed. The later "^" marks
  // set columns: 0x37 is 55, giving x + 119, and 0x59 is 89, giving x + 187. The literal is split
  // after \x08 because the hex escape would otherwise take in the letters A.
  const std::string expected = std::string(" 6: \x01\x08" "AA^AAAAA^\x37\xE0=") + alpha + "^\x59\xE1=-3.50    ";
  EXPECT_EQ(std::string(item), expected);
  // Strictly less, since the NUL must fit into the item's stride as well.
  EXPECT_LT(std::strlen(item), static_cast<size_t>(CHANNEL_LIST_STRIDE));
  resetConfiguration();
}

}  // namespace
