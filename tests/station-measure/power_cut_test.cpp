// Power cuts at chosen moments of a measurement's start, live measuring, a
// backlog download, a note, a calibration event and a KVOR.KCF save; each
// followed by a restart that continues the measurement. No sample is lost or
// kept twice, and KVOR.KCF is the old one or the new one, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "calib/events.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/notes.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/power_cut.h"
#include "platform/serial.h"
#include "sim/peer.h"
#include "state/state.h"
#include "station/link.h"
#include "station/measurement.h"
#include "station/settings_dialog.h"
#include "state/time_stamp.h"
#include "support/message_boxes.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

int settingsRuns = 0;
int16_t settingsAsAnOperator() {
  ++settingsRuns;
  std::strcpy(measurementSettings.measurementName, "Vypadek");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "VP.KDT");
  measurementSettings.samplingCode = SAMPLING_1S;
  return 0;
}

StationPeer* peer = nullptr;
// The program dies with the power: the station hears nothing more from it.
void programDies() {
  if (peer != nullptr) peer->lineDown = true;
}

struct FileRecords {
  std::vector<int32_t> sampleTimes;
  int notes = 0;
  int events = 0;
  bool wholeBlocks = false;
};

enum class Step { START, LIVE, DOWNLOAD, NOTE, CALIBRATION, CONFIGURATION };

const char* stepName(Step s) {
  switch (s) {
    case Step::START: return "start of a measurement";
    case Step::LIVE: return "live measurement";
    case Step::DOWNLOAD: return "backlog download";
    case Step::NOTE: return "note";
    case Step::CALIBRATION: return "calibration event";
    case Step::CONFIGURATION: return "KVOR.KCF save";
  }
  return "";
}

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    gfxOpen(monitorPalettes[0]);
    testSeams.newMeasurementSettings = settingsAsAnOperator;
    powerCutSetListener(programDies);
  }
  void TearDown() override {
    powerCutStop();
    powerCutSetListener(nullptr);
    serialClose();
    serialMapPeer(1, nullptr);
    peer = nullptr;
    delete station;
    station = nullptr;
    gfxClose();
    SampleStore::close();
    dosResetFiles();
    testSeams.newMeasurementSettings = nullptr;
  }

  // A new world: an empty drive C:, a fresh station, the program's state as
  // at its start, and KVOR.KCF as it was saved before.
  void freshWorld() {
    powerCutStop();
    serialClose();
    serialMapPeer(1, nullptr);
    delete station;
    fs::remove_all(drive.path());
    fs::create_directories(drive.path());
    drive.mount('C');
    station = peer = new StationPeer();
    serialMapPeer(1, station);
    resetConfiguration();
    programSettings.comPort = 1;
    std::strcpy(programDirectory, "C:\\");
    for (int k = 0; k < 2; ++k) {
      channels[k].kind = CHANNEL_PHYSICAL;
      channels[k].inputNumber = static_cast<int16_t>(k);
    }
    startAgain();
    ASSERT_EQ(saveStartupConfigurationFile(), 0);
    settingsRuns = 0;
  }

  // The program state after a start, the station's line as it was.
  void startAgain() {
    serialClose();
    resetProcessingState();
    SampleStore::reset();
    DataFile::forgetFile();
    dataFileName[0] = 0;
    programMode = MODE_SETTING;
    commErrorFlag = 0;
    keyboardReset();
  }

  void measureFor(uint32_t ms) {
    uint64_t end = clockNowMs() + ms;
    while (clockNowMs() < end && !commErrorFlag) {
      pollStation();
      pauseMs(50);
    }
  }

  // Brings the world to the moment before the step.
  void prepare(Step step) {
    if (step == Step::START) return;
    ASSERT_EQ(startMeasurement(), 0);
    programMode = MODE_MEASURING;
    measureFor(4000);
    if (step == Step::DOWNLOAD) {
      ASSERT_EQ(interruptMeasurement(), 0);
      programMode = MODE_VIEWING;
      pauseMs(40000);
      startAgain();
    }
  }

  void run(Step step) {
    switch (step) {
      case Step::START:
        startMeasurement();
        programMode = MODE_MEASURING;
        measureFor(2000);
        break;
      case Step::LIVE:
        measureFor(4000);
        break;
      case Step::DOWNLOAD:
        boxes.answer({1});  // "Pokračovat v měření ?" ANO
        startMeasurement();
        break;
      case Step::NOTE:
        storeNote(packTimeStamp(2024, 3, 1, 12, 0, 3), "Poznamka");
        measureFor(2000);
        break;
      case Step::CALIBRATION: {
        CalibrationEventRecord record{};
        record.kind = RECORD_CALIBRATION_EVENT;
        record.channel = 0;
        record.stamp = packTimeStamp(2024, 3, 1, 12, 0, 3);
        record.alpha = 1.5f;
        record.beta = 0.25f;
        appendCalibrationEvent(record);
        measureFor(2000);
        break;
      }
      case Step::CONFIGURATION:
        std::strcpy(channels[0].name, "Novy");
        configurationSaved = writeConfiguration() == 0;
        measureFor(2000);
        break;
    }
  }

  FileRecords readFile() const {
    FileRecords records;
    std::ifstream in(drive / "VP.KDT", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    records.wholeBlocks = bytes.size() >= 16384 && (bytes.size() - 16384) % 128 == 0;
    for (size_t at = 16384; at + 128 <= bytes.size(); at += 128) {
      if (bytes[at] == RECORD_SAMPLE) {
        int32_t time;
        std::memcpy(&time, &bytes[at + 8], 4);
        records.sampleTimes.push_back(time);
      } else if (bytes[at] == RECORD_NOTE) {
        ++records.notes;
      } else if (bytes[at] == RECORD_CALIBRATION_EVENT) {
        ++records.events;
      }
    }
    return records;
  }

  // The notes that the program has marked as written to the file.
  struct Told {
    int notes = 0;
  };
  Told toldSoFar() const {
    Told told;
    for (int16_t i = 0; i < noteCount; ++i) told.notes += noteSlot(i)->reserved[0] == 0 ? 1 : 0;
    return told;
  }

  TempDrive drive;
  StationPeer* station = nullptr;
  MessageBoxRecorder boxes;
  bool configurationSaved = false;
};

TEST_F(PowerCut, EveryCutPointKeepsEverySampleOnceAndAWholeConfiguration) {
  const Step steps[] = {Step::START, Step::NOTE,          Step::CALIBRATION,
                        Step::LIVE,  Step::CONFIGURATION, Step::DOWNLOAD};
  int rows = 0;
  for (Step step : steps) {
    // A run without a cut counts the step's file changes and gives the new
    // KVOR.KCF.
    ASSERT_NO_FATAL_FAILURE(freshWorld());
    ASSERT_NO_FATAL_FAILURE(prepare(step));
    const std::string oldConfiguration = fileText(drive / "KVOR.KCF");
    powerCutStart();
    run(step);
    const uint32_t changes = powerCutChanges();
    powerCutStop();
    const std::string newConfiguration = fileText(drive / "KVOR.KCF");
    ASSERT_GT(changes, 3u) << stepName(step);
    if (step == Step::CONFIGURATION) {
      ASSERT_TRUE(configurationSaved);
      ASSERT_NE(oldConfiguration, newConfiguration);
    }

    std::set<uint32_t> cuts = {1, 2, 3, changes / 3, changes / 2, 2 * changes / 3, changes - 2,
                               changes - 1, changes};
    for (uint32_t cut : cuts) {
      SCOPED_TRACE(testing::Message() << stepName(step) << ", cut at change " << cut << " of "
                                      << changes);
      ++rows;
      ASSERT_NO_FATAL_FAILURE(freshWorld());
      ASSERT_NO_FATAL_FAILURE(prepare(step));
      const FileRecords before = readFile();
      ASSERT_EQ(fileText(drive / "KVOR.KCF"), oldConfiguration);
      powerCutStart();
      powerCutArm(cut);
      run(step);
      ASSERT_TRUE(powerCutHappened());
      // What the program had reported as stored before the power went.
      const Told atCut = toldSoFar();

      // The restart: the disk holds what the cut left, the station its memory.
      powerCutStop();
      station->lineDown = false;
      station->wire.resetLine();
      drive.mount('C');
      startAgain();
      resetConfiguration();
      std::strcpy(programDirectory, "C:\\");
      EXPECT_EQ(loadStartupConfiguration(), STARTUP_CONFIG_READ);
      const std::string configuration = fileText(drive / "KVOR.KCF");
      EXPECT_TRUE(configuration == oldConfiguration || configuration == newConfiguration)
          << configuration.size() << " bytes";
      programSettings.comPort = 1;

      // The continue: the station's header leads back to the data file.
      boxes.clear();
      boxes.answer({1});  // "Pokračovat v měření ?" ANO
      const int runsBefore = settingsRuns;
      ASSERT_EQ(startMeasurement(), 0);
      const bool continued = settingsRuns == runsBefore;
      programMode = MODE_MEASURING;
      measureFor(3000);
      station->model.advance(station->now());
      while (pollStation() & 2) {
      }
      EXPECT_EQ(commErrorFlag, 0);

      const FileRecords after = readFile();
      EXPECT_TRUE(after.wholeBlocks);
      ASSERT_FALSE(after.sampleTimes.empty());
      for (size_t i = 1; i < after.sampleTimes.size(); ++i)
        ASSERT_LT(after.sampleTimes[i - 1], after.sampleTimes[i]) << "twice, record " << i;
      EXPECT_EQ(after.sampleTimes.back() - after.sampleTimes.front() + 1,
                static_cast<int32_t>(after.sampleTimes.size()))
          << "a gap: samples lost";
      EXPECT_EQ(static_cast<int32_t>(after.sampleTimes.size()), sampleCount);
      EXPECT_TRUE(station->model.queue.empty());
      EXPECT_EQ(station->model.samplesLost, 0u);
      if (step != Step::START) {
        EXPECT_TRUE(continued);
        // Nothing the file held before the step went missing.
        ASSERT_FALSE(before.sampleTimes.empty());
        EXPECT_EQ(after.sampleTimes.front(), before.sampleTimes.front());
        EXPECT_GE(after.sampleTimes.size(), before.sampleTimes.size());
      }
      // A note that the program marked as written is in the file; a
      // calibration event is there whole or not at all.
      EXPECT_GE(after.notes, atCut.notes);
      EXPECT_LE(after.notes, before.notes + 1);
      if (step != Step::START) {
        EXPECT_GE(after.events, before.events);
        EXPECT_LE(after.events, before.events + (step == Step::CALIBRATION ? 1 : 0));
      }
    }
  }
  EXPECT_GE(rows, 20);
}

}  // namespace
