/*
 * Tests calibration files from the byte layout up to the dialog that takes loaded coefficients
 * over into the channels. The lower tests write and read files on a temporary drive and compare
 * bytes and result codes. The dialog tests fill loadedCalibrations, queue the keys first and then
 * run the dialog, which consumes them, and afterwards check marks, coefficients and whether
 * KVOR.KCF was written. Only the test that needs events starts a simulated station, through
 * measure().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calib/calibration_files.h"
#include "config/calibration_file.h"
#include "config/config.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "state/state.h"
#include "sim/peer.h"
#include "station/link.h"
#include "station/measurement.h"
#include "support/temp_drive.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each channel its own pair, so a mix-up between channels shows: channel 4 gets 1.04 and -2.
CalibrationFileBuffer bufferWithEveryChannel() {
  CalibrationFileBuffer b{};
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    b.present[k] = 1;
    b.pairs[k][0] = 1.0f + 0.01f * static_cast<float>(k);
    b.pairs[k][1] = -0.5f * static_cast<float>(k);
  }
  return b;
}

// The exact bytes of a valid file, which tests then damage or compare with.
Bytes imageOf(const CalibrationFileBuffer& b) {
  Bytes bytes(CALIBRATION_FILE_BYTES);
  encodeCalibrationFile(b, bytes.data());
  return bytes;
}

// Starts each test in setting mode with all channels physical, so every channel can be calibrated
// until a test changes its kind or recalculation flag. Program and calibration directory are both
// the root of the temporary drive.
class CalibrationFiles : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir_.mount('C');
    // Must come before the directories and channel kinds are set, as it would otherwise undo them.
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(calibrationDirectory, "C:\\");
    programMode = MODE_SETTING;
    commErrorFlag = 0;
    for (int k = 0; k < CHANNEL_COUNT; ++k) channels[k].kind = CHANNEL_PHYSICAL;
  }
  void TearDown() override {
    UiTest::TearDown();
    // Set only by measure(); without it there is no port or store to close.
    if (station_ != nullptr) {
      serialClose();
      serialMapPeer(1, nullptr);
      delete station_;
      SampleStore::close();
    }
    resetConfiguration();
    dosResetFiles();
  }
  void write(const char* name, const Bytes& bytes) {
    // The stream is a temporary, so the file is closed and complete when the statement ends.
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read(const char* name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Opens the store, connects the station and switches to measuring mode. TearDown undoes this
  // when station_ is set.
  void measure() {
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    station_ = new StationPeer();
    serialMapPeer(1, station_);
    ASSERT_EQ(openStationPort(1), 0);
    programMode = MODE_MEASURING;
  }
  // The keys are queued first because the dialog runs its own key loop and returns only when it is
  // finished.
  void applyWith(std::vector<int16_t> keys) {
    runScript(std::move(keys));
    applyCalibrationsDialog();
  }
  TempDrive dir_;
  StationPeer* station_ = nullptr;
};

TEST_F(CalibrationFiles, RoundTripThroughAFile) {
  CalibrationFileBuffer saved = bufferWithEveryChannel();
  saved.present[3] = 0;
  saved.pairs[3][0] = 77.0f;  // not a calibration: written as zeros
  ASSERT_EQ(writeCalibrationFile("C:\\", "A.KCL", saved), CALIBRATION_FILE_OK);
  const Bytes bytes = read("A.KCL");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(CALIBRATION_FILE_BYTES));
  EXPECT_EQ(std::memcmp(bytes.data(), "KVOR\x02\x03", 6), 0);
  // The flags take two bytes each from offset 6 and the pairs eight bytes each from offset 54, so
  // channel 3 has its flag at 12 and its pair at 78.
  EXPECT_EQ(bytes[6 + 2 * 3], 0);
  EXPECT_EQ(bytes[6 + 2 * 4], 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[54 + 8 * 3 + i], 0) << i;

  CalibrationFileBuffer loaded{};
  ASSERT_EQ(readCalibrationFile("C:\\", "A.KCL", loaded), CALIBRATION_FILE_OK);
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    EXPECT_EQ(loaded.present[k], k == 3 ? 0 : 1) << k;
    // The 77 put into channel 3 was never stored, so its pair cannot match.
    if (k == 3) continue;
    EXPECT_EQ(loaded.pairs[k][0], saved.pairs[k][0]) << k;
    EXPECT_EQ(loaded.pairs[k][1], saved.pairs[k][1]) << k;
  }
  // Only the new file is left; nothing temporary beside it.
  ASSERT_EQ(writeCalibrationFile("C:\\", "A.KCL", bufferWithEveryChannel()), CALIBRATION_FILE_OK);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"A.KCL"});
  // The second save replaced the first: channel 3 is now present.
  EXPECT_EQ(read("A.KCL")[6 + 2 * 3], 1);
}

// Separates three outcomes: a file that is too short or missing gives an access error, a wrong
// header byte a format error, and a bad single value only makes its own channel absent. Extra
// bytes at the end do no harm.
TEST_F(CalibrationFiles, WhatTheReaderAccepts) {
  Bytes longer = imageOf(bufferWithEveryChannel());
  longer.resize(4000, 0xEE);
  Bytes wrongMagic = imageOf(bufferWithEveryChannel());
  wrongMagic[5] = 4;
  Bytes shortFile = imageOf(bufferWithEveryChannel());
  shortFile.resize(245);
  // Ends inside the six header bytes, so the reader cannot even compare them in full.
  Bytes headOnly(shortFile.begin(), shortFile.begin() + 4);
  Bytes outOfBounds = imageOf(bufferWithEveryChannel());
  const float badAlpha = 300.0f, nan = std::numeric_limits<float>::quiet_NaN();
  // Spoils one value in each of two channels: the alpha of channel 1 at offset 62 and the beta of
  // channel 2 at offset 74.
  std::memcpy(&outOfBounds[54 + 8 * 1], &badAlpha, 4);
  std::memcpy(&outOfBounds[54 + 8 * 2 + 4], &nan, 4);
  outOfBounds[6 + 2 * 5] = 2;  // a flag other than 1

  struct Case {
    const char* name;
    const Bytes& bytes;
    int16_t result;
    std::vector<int> absent;
  } cases[] = {
      {"LONGER.KCL", longer, CALIBRATION_FILE_OK, {}},
      {"MAGIC.KCL", wrongMagic, CALIBRATION_FILE_FORMAT, {}},
      {"SHORT.KCL", shortFile, CALIBRATION_FILE_ACCESS, {}},
      {"HEAD.KCL", headOnly, CALIBRATION_FILE_ACCESS, {}},
      {"BOUNDS.KCL", outOfBounds, CALIBRATION_FILE_OK, {1, 2, 5}},
  };
  for (const Case& c : cases) {
    write(c.name, c.bytes);
    CalibrationFileBuffer b{};
    // A marker value: it must survive a refused file, which shows that the reader leaves the
    // caller's buffer alone until the file is accepted.
    b.pairs[0][0] = 42.0f;
    EXPECT_EQ(readCalibrationFile("C:\\", c.name, b), c.result) << c.name;
    if (c.result != CALIBRATION_FILE_OK) {
      EXPECT_EQ(b.pairs[0][0], 42.0f) << c.name << ": a refused file changes nothing";
      continue;
    }
    for (int k = 0; k < CHANNEL_COUNT; ++k) {
      const bool absent = std::find(c.absent.begin(), c.absent.end(), k) != c.absent.end();
      EXPECT_EQ(b.present[k], absent ? 0 : 1) << c.name << " channel " << k;
    }
  }
  // A failed read closes its file: it can be deleted at once.
  CalibrationFileBuffer b{};
  readCalibrationFile("C:\\", "SHORT.KCL", b);
  EXPECT_EQ(dosDelete("C:\\SHORT.KCL"), DOS_OK);
  EXPECT_EQ(readCalibrationFile("C:\\", "NONE.KCL", b), CALIBRATION_FILE_ACCESS);
}

TEST_F(CalibrationFiles, AFailedSaveKeepsTheFormerFile) {
  const Bytes former = imageOf(bufferWithEveryChannel());
  write("A.KCL", former);
  // Makes the drive fail during the save. It must be ready again before the file is read back.
  dosSetDriveNotReady('C', true);
  CalibrationFileBuffer other = bufferWithEveryChannel();
  // Makes the new contents differ from the former ones, so that an overwrite would be noticed.
  other.present[0] = 0;
  EXPECT_EQ(writeCalibrationFile("C:\\", "A.KCL", other), CALIBRATION_FILE_ACCESS);
  dosSetDriveNotReady('C', false);
  EXPECT_EQ(criticalErrorCode, 0);
  EXPECT_EQ(read("A.KCL"), former);
}

// All channels are marked, but channel index 4 has general recalculation on. Confirming must clear
// its mark and leave its alpha at 1, while the others take their loaded pair.
TEST_F(CalibrationFiles, AChannelThatLostCalibratabilityIsDisabled) {
  write("A.KCL", imageOf(bufferWithEveryChannel()));
  ASSERT_EQ(readCalibrationFile("C:\\", "A.KCL", loadedCalibrations), CALIBRATION_FILE_OK);
  channels[4].recalcGeneral = 1;  // channel 5
  for (int16_t& s : calibrationLoadSelection) s = 1;
  applyWith({KEY_CTRL_ENTER});
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    EXPECT_EQ(calibrationLoadSelection[k], k == 4 ? 0 : 1) << k;
    EXPECT_EQ(channels[k].calAlpha, k == 4 ? 1.0f : loadedCalibrations.pairs[k][0]) << k;
  }
  EXPECT_TRUE(fs::exists(dir_ / "KVOR.KCF"));
}

TEST_F(CalibrationFiles, MarksAreRememberedAndEscTakesNothing) {
  write("A.KCL", imageOf(bufferWithEveryChannel()));
  ASSERT_EQ(readCalibrationFile("C:\\", "A.KCL", loadedCalibrations), CALIBRATION_FILE_OK);
  // Channel 2 marked, then Esc: nothing changes.
  applyWith({KEY_DOWN, KEY_ENTER, KEY_ESC});
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    EXPECT_EQ(calibrationLoadSelection[k], 0) << k;
    EXPECT_EQ(channels[k].calAlpha, 1.0f) << k;
  }
  EXPECT_FALSE(fs::exists(dir_ / "KVOR.KCF"));
  // Down moves from row 0 to row 1, Enter sets the mark there and Ctrl+Enter confirms, so only
  // channel index 1 changes.
  applyWith({KEY_DOWN, KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_EQ(calibrationLoadSelection[1], 1);
  EXPECT_EQ(channels[1].calAlpha, loadedCalibrations.pairs[1][0]);
  EXPECT_EQ(channels[0].calAlpha, 1.0f);
  // The next load offers the same mark: confirmed at once, it is taken again.
  channels[1].calAlpha = 1.0f;
  // No marking key this time: the mark comes from calibrationLoadSelection, which the previous
  // confirmation left set.
  applyWith({KEY_CTRL_ENTER});
  EXPECT_EQ(channels[1].calAlpha, loadedCalibrations.pairs[1][0]);
}

// Each list keeps its own cursor row, and the marker never rests on a
// disabled option.
TEST_F(CalibrationFiles, EachListKeepsItsCursorOnAnEnabledOption) {
  write("A.KCL", imageOf(bufferWithEveryChannel()));
  ASSERT_EQ(readCalibrationFile("C:\\", "A.KCL", loadedCalibrations), CALIBRATION_FILE_OK);
  // The second list starts at channel 8, so channel 9 is its row 1. Both row 0 and row 5 are
  // disabled, so neither a cursor at the top nor one carried over from the first list could rest
  // there.
  channels[8].kind = CHANNEL_SUBSTITUTE;   // row 0 of the second list
  channels[13].kind = CHANNEL_SUBSTITUTE;  // row 5 of the second list
  // Row 5 of the first list; Tab into the second, whose cursor is its own.
  runScript({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_TAB, KEY_ENTER, KEY_CTRL_ENTER});
  keyScript.captureEveryPass = true;
  applyCalibrationsDialog();
  // After Tab (typed on pass 5) the marker stands beside row 1, not row 0.
  ASSERT_GE(keyScript.passes_.size(), 8u);
  // Rows are 20 pixels apart from y = 164; the lists stand at x = 167 and x = 277. Five Down keys
  // use passes 0 to 4 and Tab pass 5, so pass 6 is the first to show its effect.
  EXPECT_TRUE(handShownAt(keyScript.passes_[6], 277 - 4, 164 + 20));
  EXPECT_FALSE(handShownAt(keyScript.passes_[6], 277 - 4, 164));
  EXPECT_FALSE(handShownAt(keyScript.passes_[6], 167 - 4, 164 + 5 * 20));
  for (int k = 0; k < CHANNEL_COUNT; ++k)
    EXPECT_EQ(calibrationLoadSelection[k], k == 9 ? 1 : 0) << k;
  EXPECT_EQ(channels[9].calAlpha, loadedCalibrations.pairs[9][0]);
  // The cursor stood on channel 5 when Tab was pressed; resting on a row does not mark it.
  EXPECT_EQ(channels[5].calAlpha, 1.0f);
}

// Channel 0 is the only one in the file and is computed, so no channel is both present and
// calibratable. The single Enter answers the message, and the marks stay set, unlike in a
// confirmed dialog.
TEST_F(CalibrationFiles, NothingToTakeOver) {
  CalibrationFileBuffer b = bufferWithEveryChannel();
  for (int k = 1; k < CHANNEL_COUNT; ++k) b.present[k] = 0;
  loadedCalibrations = b;
  channels[0].kind = CHANNEL_COMPUTED;
  for (int16_t& s : calibrationLoadSelection) s = 1;
  applyWith({KEY_ENTER});  // answers "Žádný kanál nelze zkalibrovat."
  for (int k = 0; k < CHANNEL_COUNT; ++k) EXPECT_EQ(calibrationLoadSelection[k], 1) << k;
  EXPECT_FALSE(fs::exists(dir_ / "KVOR.KCF"));
}

// Neither substitute nor computed channels can be calibrated, so the command must stop at its
// warning, before any file is chosen.
TEST_F(CalibrationFiles, SavingWithoutCalibratableChannelsWritesNothing) {
  for (int k = 0; k < CHANNEL_COUNT; ++k) channels[k].kind = k % 2 ? CHANNEL_SUBSTITUTE : CHANNEL_COMPUTED;
  runScript({KEY_ENTER});
  saveCalibrationsCommand();
  EXPECT_EQ(keyScript.next, 1u);  // the warning took the key, no file dialog ran
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(CalibrationFiles, LoadingWhileMeasuringRecordsOneEventPerTakenChannel) {
  measure();
  write("A.KCL", imageOf(bufferWithEveryChannel()));
  ASSERT_EQ(readCalibrationFile("C:\\", "A.KCL", loadedCalibrations), CALIBRATION_FILE_OK);
  // Marks set directly, so that Ctrl+Enter alone confirms channels 0 and 2.
  calibrationLoadSelection[0] = 1;
  calibrationLoadSelection[2] = 1;
  applyWith({KEY_CTRL_ENTER});
  ASSERT_EQ(calibrationEventCount, 2);
  // Events follow channel order, so slot 1 belongs to channel 2.
  const CalibrationEventRecord& e = *calibrationEventSlot(1);
  EXPECT_EQ(e.kind, RECORD_CALIBRATION_EVENT);
  EXPECT_EQ(e.coefficientsByHand, 1);
  EXPECT_EQ(e.channel, 2);
  EXPECT_EQ(e.alpha, loadedCalibrations.pairs[2][0]);
  EXPECT_EQ(e.beta, loadedCalibrations.pairs[2][1]);
  // This fixture sets no station clock, so only the presence of a stamp is checked, not its value.
  EXPECT_NE(e.stamp, 0u);
  // While a stored measurement is viewed the same load records nothing.
  programMode = MODE_VIEWING;
  // The marks are still set, so the mode alone accounts for the count staying at 2.
  applyWith({KEY_CTRL_ENTER});
  EXPECT_EQ(calibrationEventCount, 2);
}

}  // namespace
