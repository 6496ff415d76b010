#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/host_script.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "sim/peer.h"
#include "state/state.h"
#include "station/link.h"
#include "station/measurement.h"
#include "station/settings_dialog.h"
#include "support/message_boxes.h"
#include "support/paced_keys.h"
#include "support/program_state.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace {

// The settings dialog is a form of its own; here it answers as an operator would.
int16_t settingsAnswer = 0;
// Counts the openings of the dialog, so a test can tell a new measurement from a continued one,
// which does not ask for settings.
int settingsDialogRuns = 0;
// Stands in for the dialog through the newMeasurementSettings pointer. With a nonzero
// settingsAnswer it returns 1 before it touches a setting, as a cancelled dialog; otherwise it
// fills in the name, the file and one-second sampling and returns 0. The tests' sample counts rest
// on that one second.
int16_t operatorSettings() {
  ++settingsDialogRuns;
  if (settingsAnswer != 0) return 1;
  std::strcpy(measurementSettings.measurementName, "Zkouska");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "ZK.KDT");
  measurementSettings.samplingCode = SAMPLING_1S;
  return 0;
}

namespace fs = std::filesystem;

// What readFile finds in the data file: the times of the sample records in file order, the number
// of event records, and whether the file's length is a header plus complete records.
struct FileRecords {
  std::vector<int32_t> sampleTimes;
  int events = 0;
  bool wholeBlocks = false;
};

class Measurement : public ::testing::Test, FreshProgramState {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive.mount('C');
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(programDirectory, "C:\\");
    keyboardReset();
    gfxOpen(monitorPalettes[0]);
    station = new StationPeer();
    serialMapPeer(1, station);
    programSettings.comPort = 1;
    settingsAnswer = 0;
    settingsDialogRuns = 0;
    testSeams.newMeasurementSettings = operatorSettings;
    for (int k = 0; k < 2; ++k) {
      channels[k].kind = CHANNEL_PHYSICAL;
      channels[k].inputNumber = static_cast<int16_t>(k);
    }
  }
  void TearDown() override {
    scriptStop();
    serialClose();
    serialMapPeer(1, nullptr);
    delete station;
    gfxClose();
    SampleStore::close();
    dosResetFiles();
  }
  // Answers the next boxes, each key a person's pace after the box opened.
  void answer(std::initializer_list<std::string> keys) { startPacedKeys(keys); }
  // Polls as the idle tick does, for ms of station time.
  void measureFor(uint32_t ms) {
    uint64_t end = clockNowMs() + ms;
    while (clockNowMs() < end && !commErrorFlag) {
      pollStation();
      pauseMs(50);
    }
  }
  FileRecords readFile() const {
    FileRecords records;
    std::ifstream in(drive / "ZK.KDT", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    records.wholeBlocks = bytes.size() >= 16384 && (bytes.size() - 16384) % 128 == 0;
    for (size_t at = 16384; at + 128 <= bytes.size(); at += 128) {
      if (bytes[at] == 1) {
        int32_t time;
        std::memcpy(&time, &bytes[at + 8], 4);
        records.sampleTimes.push_back(time);
      } else if (bytes[at] == 3) {
        ++records.events;
      }
    }
    return records;
  }
  static void expectStrictlyRising(const std::vector<int32_t>& times) {
    for (size_t i = 1; i < times.size(); ++i) ASSERT_LT(times[i - 1], times[i]) << "record " << i;
  }
  TempDrive drive;
  StationPeer* station = nullptr;
};

TEST_F(Measurement, NewMeasurementConfiguresTheStationAndEverySampleReachesTheFile) {
  channels[0].inputSignal = SIGNAL_CURRENT;
  channels[0].signalMin = 4.0f;
  channels[0].signalMax = 20.0f;
  channels[1].recalcGeneral = 1;  // not calibratable
  channels[0].calAlpha = 2.0f;
  ASSERT_EQ(startMeasurement(), 0);
  EXPECT_TRUE(station->model.running);
  EXPECT_EQ(station->model.inputCodes[0], INPUT_CURRENT);
  // A current signal is scaled by 500: 4.0 gives 2000 and 20.0 gives 10000. Voltage is scaled by
  // 1000, as the InputConfiguration test shows.
  EXPECT_EQ(station->model.rangeLow[0], 2000);
  EXPECT_EQ(station->model.rangeHigh[0], 10000);
  EXPECT_EQ(station->model.inputCodes[1], INPUT_VOLTAGE);
  EXPECT_EQ(station->model.inputCodes[2], INPUT_UNUSED);
  EXPECT_TRUE(measurementHeaderValid(station->model.blocks[0]));
  // The start puts the calibration back to 1, from the 2.0 set above. The unary plus makes a
  // temporary, so that EXPECT_EQ does not bind a reference to the field itself.
  EXPECT_EQ(+channels[0].calAlpha, 1.0f);
  // One event for two physical channels: channel 1 is recalculated and therefore gets none. The
  // same single event has to turn up in the file below.
  EXPECT_EQ(calibrationEventCount, 1);
  EXPECT_EQ(displaySlots[5].thickLine, 1);
  EXPECT_EQ(displaySlots[6].thickLine, 0);

  programMode = MODE_MEASURING;
  measureFor(20000);
  EXPECT_EQ(commErrorFlag, 0);
  // Twenty seconds at one sample a second give about 20; the margin of two covers the start and a
  // sample still on its way.
  EXPECT_GE(sampleCount, 18);
  // Every sample the station let go of is already in the file, once.
  FileRecords records = readFile();
  EXPECT_TRUE(records.wholeBlocks);
  EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
  EXPECT_EQ(records.events, 1);
  expectStrictlyRising(records.sampleTimes);
  EXPECT_EQ(station->model.queue.size(), 0u);
}

TEST_F(Measurement, CancellingTheSettingsLeavesTheStationsMeasurementAlone) {
  ASSERT_EQ(startMeasurement(), 0);
  pauseMs(5000);
  // Brings the station model up to the present, so that the queue holds the samples of the five
  // seconds just passed before its size is read.
  station->model.advance(station->now());
  size_t waiting = station->model.queue.size();
  ASSERT_GT(waiting, 0u);
  // The header question is answered NE (a new measurement), then the dialog is left.
  settingsAnswer = 1;
  answer({"Right", "Enter"});
  EXPECT_EQ(startMeasurement(), 1);
  // One run belongs to the first start and one to the cancelled one. The station must not be
  // touched before the dialog is confirmed, hence the checks that it still runs and keeps its
  // queue.
  EXPECT_EQ(settingsDialogRuns, 2);
  EXPECT_TRUE(station->model.running);
  station->model.advance(station->now());
  EXPECT_GE(station->model.queue.size(), waiting);
  EXPECT_TRUE(measurementHeaderValid(station->model.blocks[0]));
}

TEST_F(Measurement, ContinuingDownloadsTheBacklogWithoutLossOrDuplicates) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(5000);
  ASSERT_EQ(interruptMeasurement(), 0);
  programMode = MODE_VIEWING;
  int16_t before = sampleCount;
  // The program is away for two minutes; then it starts again from nothing.
  pauseMs(120000);
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  // With the name cleared and the dialog not run again, the expected ZK.KDT below can only come
  // from continuing the old measurement.
  dataFileName[0] = 0;
  answer({"Enter"});  // "Pokračovat v měření ?" ANO
  ASSERT_EQ(startMeasurement(), 0);
  EXPECT_EQ(settingsDialogRuns, 1);
  // Two minutes away add about 120 one-second samples; two may fall on the edges.
  EXPECT_GE(sampleCount, before + 118);
  EXPECT_STREQ(dataFileName, "ZK.KDT");
  FileRecords records = readFile();
  EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
  expectStrictlyRising(records.sampleTimes);
  // No gap: one-second samples follow each other.
  EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
            static_cast<int32_t>(records.sampleTimes.size()));
}

// A logout while the backlog downloads must not wait for the whole backlog:
// the program ends between two samples, each sample it took in the file.
int32_t stopAtSampleCount = 0;
// Runs as the idle hook during the download and raises the signal at the first idle tick that sees
// the wanted count.
void stopWhenEnoughSamples() {
  if (sampleCount >= stopAtSampleCount) platformRaiseStopSignal(SIGTERM);
}

TEST_F(Measurement, AStopSignalDuringTheDownloadEndsBetweenTwoSamples) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(5000);
  ASSERT_EQ(interruptMeasurement(), 0);
  programMode = MODE_VIEWING;
  const int32_t before = sampleCount;
  pauseMs(120000);
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  stopAtSampleCount = before + 10;
  // The statement runs in a child process, so its counters are lost to this one and only the file
  // on the disk carries the result over. The exit code is 128 plus the signal number, and the text
  // has to appear on the error output.
  EXPECT_EXIT(
      {
        answer({"Enter"});  // "Pokračovat v měření ?" ANO
        IdleHookScope stopping(stopWhenEnoughSamples);
        startMeasurement();
      },
      testing::ExitedWithCode(128 + SIGTERM), "ending in order");
  FileRecords records = readFile();
  EXPECT_TRUE(records.wholeBlocks);
  // Exactly ten more, not at least ten: a larger number would mean that the download went on after
  // the signal.
  EXPECT_EQ(static_cast<int32_t>(records.sampleTimes.size()), before + 10);
  expectStrictlyRising(records.sampleTimes);
  EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
            static_cast<int32_t>(records.sampleTimes.size()));
}

TEST_F(Measurement, LostAcknowledgementsStoreNothingTwice) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  // When an acknowledgement is lost, the station still holds a sample that the program has already
  // stored and offers it again; the repeat has to be recognised and dropped.
  station->wire.faults.lostAckRate = 0.5;
  measureFor(20000);
  // With the fault gone, three more seconds let the samples held back by lost acknowledgements
  // come through before the file is compared.
  station->wire.faults.lostAckRate = 0;
  measureFor(3000);
  FileRecords records = readFile();
  EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
  expectStrictlyRising(records.sampleTimes);
  EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
            static_cast<int32_t>(records.sampleTimes.size()));
}

TEST_F(Measurement, ASilentStationIsReportedAndTheMeasurementGoesOffline) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(3000);
  // Far more than the requests that the next three seconds can send, so the station stays silent
  // for the rest of the test.
  station->wire.faults.silentRequests = 1000000;
  station->wire.requestsSeen = 0;
  measureFor(3000);
  EXPECT_EQ(commErrorFlag, 1);
  answer({"Enter"});
  stationFailure(1);
  EXPECT_EQ(programMode, MODE_VIEWING);
  EXPECT_EQ(commErrorFlag, 0);
  // Only the program goes offline. The station keeps measuring, so its samples can be fetched when
  // the measurement is continued.
  EXPECT_TRUE(station->model.running);
  EXPECT_EQ(static_cast<int>(readFile().sampleTimes.size()), sampleCount);
}

TEST_F(Measurement, EndStopsAndErasesTheStation) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(3000);
  EXPECT_EQ(endMeasurement(), 0);
  EXPECT_FALSE(station->model.running);
  // An invalid header is what keeps the next start from offering to continue an erased
  // measurement.
  EXPECT_FALSE(measurementHeaderValid(station->model.blocks[0]));
  EXPECT_EQ(station->model.inputCodes[0], INPUT_UNUSED);
}

// The download at the end runs the idle tick for the clock; that tick must not
// poll the station beside it.
int idlePollNews = 0;
// Counts only polls that brought something; a poll turned away while the download is running
// returns 0 and is not counted.
void countingIdlePoll() {
  if (pollStation() != 0) ++idlePollNews;
}

TEST_F(Measurement, TheEndsDownloadIsNotPolledBesideByTheIdleTick) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(2000);
  // Time passes without polling, so a backlog builds up. The check for at least ten samples makes
  // sure that the final download is long enough for idle ticks to fall into it.
  pauseMs(20000);
  station->model.advance(station->now());
  ASSERT_GE(station->model.queue.size(), 10u);
  idlePollNews = 0;
  idleHook = countingIdlePoll;
  EXPECT_EQ(endMeasurement(), 0);
  idleHook = nullptr;
  EXPECT_EQ(idlePollNews, 0);
  FileRecords records = readFile();
  EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
  expectStrictlyRising(records.sampleTimes);
}

// The station's line as the program uses it: when each sample request went out.
struct FetchLog : SerialPeer {
  StationPeer* station;
  std::vector<uint64_t> fetches_ms;
  uint8_t last[4] = {};
  explicit FetchLog(StationPeer* s) : station(s) {}
  void receiveFromProgram(uint8_t byte) override {
    std::memmove(last, last + 1, 3);
    last[3] = byte;
    if (last[0] == 0xAA && last[1] == 0x83 && last[2] == 0 && last[3] == 0xD3)
      fetches_ms.push_back(clockNowMs());
    station->receiveFromProgram(byte);
  }
  bool sendToProgram(uint8_t& byte) override { return station->sendToProgram(byte); }
};

// Between samples the station is asked every few ticks; around the time the
// next one is due, every tick: each sample still comes within a tick.
TEST_F(Measurement, BetweenSamplesTheStationIsAskedLessOften) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  FetchLog log(station);
  serialClose();
  serialMapPeer(1, &log);
  ASSERT_EQ(openStationPort(1), 0);
  std::vector<uint64_t> arrivals_ms;
  const uint64_t start = clockNowMs();
  while (clockNowMs() < start + 20000 && !commErrorFlag) {
    if (pollStation() & POLL_NEW_SAMPLE) arrivals_ms.push_back(clockNowMs());
    pauseMs(5);
  }
  serialClose();
  serialMapPeer(1, station);
  ASSERT_FALSE(commErrorFlag);
  ASSERT_GE(arrivals_ms.size(), 19u);
  for (size_t i = 1; i < arrivals_ms.size(); ++i) {
    EXPECT_GE(arrivals_ms[i] - arrivals_ms[i - 1], 1000u - 60u) << "sample " << i;
    EXPECT_LE(arrivals_ms[i] - arrivals_ms[i - 1], 1000u + 60u) << "sample " << i;
  }
  for (size_t i = 1; i < log.fetches_ms.size(); ++i)
    EXPECT_LE(log.fetches_ms[i] - log.fetches_ms[i - 1], 4u * 55u + 10u) << "request " << i;
  // A request every tick would be 18 a second.
  EXPECT_LT(log.fetches_ms.size(), 20u * 11u);
  EXPECT_EQ(static_cast<int>(readFile().sampleTimes.size()), sampleCount);
}

// Two reasons to refuse: no serial port chosen, and a port but no physical channel. Both have to
// show up before the settings dialog opens, so its run count stays 0.
TEST_F(Measurement, RefusalsBeforeAnyStationChange) {
  struct Case {
    int16_t comPort;
    bool anyPhysical;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    programSettings.comPort = c.comPort;
    channels[0].kind = channels[1].kind = c.anyPhysical ? CHANNEL_PHYSICAL : CHANNEL_UNUSED;
    answer({"Enter"});
    EXPECT_EQ(startMeasurement(), 1) << "COM " << c.comPort;
    // Ends the script before the next case, so that an unused key cannot answer a later box.
    scriptStop();
    EXPECT_FALSE(station->model.running);
    EXPECT_EQ(settingsDialogRuns, 0);
  }
}

// A port whose device cannot be used names the device and the real reason in
// the box; one that is not set up at all keeps the program's own message.
TEST_F(Measurement, APortThatCannotBeUsedSaysWhy) {
  PtyDevice pty;
  ASSERT_TRUE(ptyOpen(pty));
  const std::string missing = drive.missing("ttyUSB9").string();
  int holder = open(pty.slavePath, O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  auto box = [](const std::string& device, const char* why) {
    return std::string(K("Port COM")) + "2 (" + device + ")\r\n" + why;
  };
  struct Case {
    const char* name;
    const char* device;  // nullptr: COM2 not mapped
    std::string text;
  };
  const std::string shownMissing =
      missing.size() > 48 ? "..." + missing.substr(missing.size() - 45) : missing;
  const Case cases[] = {
      {"missing", missing.c_str(), box(shownMissing, K("neexistuje."))},
      {"busy", pty.slavePath, box(pty.slavePath, K("používá jiný program."))},
      {"not mapped", nullptr, K("Nebylo zadáno platné číslo COMu.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serialMapDevice(2, c.device);
    programSettings.comPort = 2;
    MessageBoxRecorder boxes;
    EXPECT_EQ(startMeasurement(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, c.text);
    EXPECT_EQ(boxes.boxes()[0].title, K("Chyba komunikace"));
    EXPECT_FALSE(station->model.running);
  }
  close(holder);
  serialMapDevice(2, nullptr);
  ptyClose(pty);
}

TEST_F(Measurement, APortThatIsNotPermittedSaysSo) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open every device: run as another user";
  PtyDevice pty;
  ASSERT_TRUE(ptyOpen(pty));
  ASSERT_EQ(chmod(pty.slavePath, 0), 0);
  serialMapDevice(2, pty.slavePath);
  programSettings.comPort = 2;
  MessageBoxRecorder boxes;
  EXPECT_EQ(startMeasurement(), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text,
            std::string(K("Port COM")) + "2 (" + pty.slavePath + ")\r\n" +
                K("nelze otevřít: chybí přístupová práva\r\n(uživatel není ve skupině "
                  "zařízení)."));
  serialMapDevice(2, nullptr);
  ptyClose(pty);
}

TEST(InputConfiguration, CodesAndRangesFromTheChannels) {
  resetConfiguration();
  ChannelConfig table[CHANNEL_COUNT];
  std::memcpy(table, channels, sizeof table);
  table[0].kind = CHANNEL_PHYSICAL;
  table[0].inputNumber = 3;
  table[0].signalMin = -1.5f;
  table[0].signalMax = 99.99f;  // 99990 counts do not fit: clamped
  table[1].kind = CHANNEL_PHYSICAL;
  table[1].inputNumber = 5;
  table[2].kind = CHANNEL_PHYSICAL;  // a later channel on input 5 wins
  table[2].inputNumber = 5;
  table[2].inputSignal = SIGNAL_CURRENT;
  table[2].signalMin = 4.0f;
  table[2].signalMax = 20.0f;
  table[3].kind = CHANNEL_PHYSICAL;
  table[3].inputNumber = 16;  // no such input
  // Only physical channels claim an input: this one names input 7, which is expected to stay
  // unused.
  table[4].kind = CHANNEL_SUBSTITUTE;
  table[4].inputNumber = 7;
  int16_t codes[STATION_INPUTS];
  InputRange ranges[STATION_INPUTS];
  buildInputConfiguration(table, codes, ranges);
  EXPECT_EQ(codes[3], INPUT_VOLTAGE);
  // Voltage is scaled by 1000, so -1.5 gives -1500. The upper limit of 99.99 would give 99990 and
  // is held at 32767, the largest int16_t.
  EXPECT_EQ(ranges[3].low, -1500);
  EXPECT_EQ(ranges[3].high, 32767);
  EXPECT_EQ(codes[5], INPUT_CURRENT);
  EXPECT_EQ(ranges[5].low, 2000);
  EXPECT_EQ(ranges[5].high, 10000);
  EXPECT_EQ(codes[7], INPUT_UNUSED);
  // Inputs 0 and 15 are on the list because a channel asking for input 16 would land there if the
  // number were wrapped or clamped instead of ignored.
  for (int m : {0, 1, 2, 4, 6, 8, 15}) EXPECT_EQ(codes[m], INPUT_UNUSED) << m;
}

TEST_F(Measurement, ContinuingWithNothingWaitingStartsAtOnce) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(3000);
  ASSERT_EQ(interruptMeasurement(), 0);
  // Drain what came meanwhile, so that nothing waits when the program comes back.
  station->model.advance(station->now());
  while (pollStation() & POLL_NEW_SAMPLE) {
  }
  programMode = MODE_VIEWING;
  int16_t stored = sampleCount;
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  answer({"Enter"});
  ASSERT_EQ(startMeasurement(), 0);
  EXPECT_EQ(sampleCount, stored);
  EXPECT_EQ(settingsDialogRuns, 1);
}

TEST_F(Measurement, AHeaderThatDoesNotCheckIsNotOfferedForContinuing) {
  ASSERT_EQ(startMeasurement(), 0);
  // One changed byte in the header block is enough to make its check fail.
  station->model.blocks[0][111] ^= 0x55;
  // No question: straight to a new measurement and its dialog.
  ASSERT_EQ(startMeasurement(), 0);
  EXPECT_EQ(settingsDialogRuns, 2);
  EXPECT_TRUE(measurementHeaderValid(station->model.blocks[0]));
}

TEST_F(Measurement, OnlyInputChangesSendTheInputConfigurationAgain) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  // The name and valueMax do not enter the codes or ranges sent to the station; signalMin, the
  // input number and the kind do. The edits are lambdas without captures, so they convert to a
  // plain function pointer.
  struct Case {
    const char* change;
    void (*edit)(ChannelConfig&);
    bool sent;
  } cases[] = {
      {"name", [](ChannelConfig& c) { std::strcpy(c.name, "JINE"); }, false},
      {"valueMax", [](ChannelConfig& c) { c.valueMax = 5.0f; }, false},
      {"signalMin", [](ChannelConfig& c) { c.signalMin = 2.0f; }, true},
      {"inputNumber", [](ChannelConfig& c) { c.inputNumber = 9; }, true},
      {"kind", [](ChannelConfig& c) { c.kind = CHANNEL_SUBSTITUTE; }, true},
  };
  for (const Case& c : cases) {
    beginChannelEdits();
    c.edit(channelEdits[0]);
    station->model.inputCodes[15] = 0x55;  // a mark that a new configuration wipes out
    EXPECT_EQ(resendInputConfigurationIfChanged(), 0) << c.change;
    // A surviving mark means that nothing was sent, because a new configuration overwrites the
    // unused input 15 as well.
    EXPECT_EQ(station->model.inputCodes[15] != 0x55, c.sent) << c.change;
  }
}

TEST(MeasurementTimer, EveryNinthTickAsksForCurrentValues) {
  currentValuesDue = 0;
  timerTickCounter = 0;
  for (int i = 0; i < 8; ++i) measurementTimerTick();
  EXPECT_EQ(currentValuesDue, 0);
  // The ninth tick sets the request and puts the counter back to 0, so the next request comes nine
  // ticks later.
  measurementTimerTick();
  EXPECT_EQ(currentValuesDue, 1);
  EXPECT_EQ(timerTickCounter, 0);
}

// Starts the program again from nothing, as after a kill or a new run.
void forgetEverything() {
  resetProcessingState();
  SampleStore::reset();
  DataFile::forgetFile();
  dataFileName[0] = 0;
}

TEST_F(Measurement, AFullDiskKeepsTheSamplesInTheStationUntilSpaceReturns) {
  enum Leave { INTERRUPT, END, KILL };
  for (Leave leave : {INTERRUPT, END, KILL}) {
    SCOPED_TRACE(leave == INTERRUPT ? "interrupt" : leave == END ? "end" : "kill");
    resetProcessingState();
    commErrorFlag = 0;
    // No key is queued because no question comes: the station is new in the first round, and each
    // later round follows an endMeasurement that erased it.
    ASSERT_EQ(startMeasurement(), 0);
    programMode = MODE_MEASURING;
    measureFor(5000);
    const size_t before = readFile().sampleTimes.size();
    ASSERT_GE(before, 4u);
    dosSetDriveFull('C', true);
    answer({"Enter"});  // the write failure, once for the whole episode
    measureFor(20000);
    scriptStop();
    EXPECT_EQ(dataFileWriteFailing, 1);
    EXPECT_EQ(readFile().sampleTimes.size(), before);
    station->model.advance(station->now());
    // The station lets go of a sample only after it has been written, so about 20 seconds of
    // samples pile up in its queue while the disk is full.
    EXPECT_GE(station->model.queue.size(), 19u);
    switch (leave) {
      case INTERRUPT:
        // The data stay in the station; the configuration cannot be written either.
        answer({"Enter", "Enter"});
        EXPECT_EQ(interruptMeasurement(), 0);
        scriptStop();
        break;
      case END:
        // The configuration cannot be written; the data stay in the station:
        // nothing is erased.
        answer({"Enter", "Enter"});
        // The end is refused with 1, because erasing the station now would destroy the only copy
        // of the waiting samples.
        EXPECT_EQ(endMeasurement(), 1);
        scriptStop();
        EXPECT_TRUE(station->model.running);
        EXPECT_TRUE(measurementHeaderValid(station->model.blocks[0]));
        break;
      // Nothing is called, as when the process simply disappears; recovery has to work from the
      // station and the file alone.
      case KILL:
        break;
    }
    programMode = MODE_VIEWING;
    forgetEverything();
    pauseMs(10000);
    dosSetDriveFull('C', false);
    answer({"Enter"});  // "Pokračovat v měření ?" ANO
    ASSERT_EQ(startMeasurement(), 0);
    scriptStop();
    EXPECT_EQ(dataFileWriteFailing, 0);
    programMode = MODE_MEASURING;
    measureFor(3000);
    EXPECT_EQ(endMeasurement(), 0);
    FileRecords records = readFile();
    EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
    expectStrictlyRising(records.sampleTimes);
    EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
              static_cast<int32_t>(records.sampleTimes.size()));
    // 5 s before the disk filled, 20 s with it full, 10 s away and 3 s after continuing make 38,
    // less two for the edges.
    EXPECT_GE(records.sampleTimes.size(), 36u);  // 38 s of one-second samples
  }
}

// A new measurement whose file cannot be written says so and leaves neither
// an empty nor a partial data file; the station is not told to measure.
TEST_F(Measurement, ANewMeasurementOnAFullDiskSaysSoAndLeavesNoFile) {
  for (const bool partial : {false, true}) {
    SCOPED_TRACE(partial ? "the header cut part-way" : "not a byte written");
    FileSizeLimit limit;
    if (partial) {
      ASSERT_NO_FATAL_FAILURE(limit.set(5000));
    } else {
      dosSetDriveFull('C', true);
    }
    MessageBoxRecorder boxes;
    EXPECT_EQ(startMeasurement(), 1);
    limit.lift();
    dosSetDriveFull('C', false);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{K("Chyba při zápisu do datového souboru.")});
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, K("Chybové hlášení DOSu"));
    EXPECT_FALSE(fs::exists(drive / "ZK.KDT"));
    EXPECT_FALSE(station->model.running);
  }
  // With room again the same start goes through.
  ASSERT_EQ(startMeasurement(), 0);
  EXPECT_TRUE(readFile().wholeBlocks);
}

// Continuing after a power cut that tore the last block: the whole blocks
// load, the operator is told once with their number, and the measurement
// goes on with the torn block cut off.
TEST_F(Measurement, ContinuingAFileWithACutLastRecordTellsItOnce) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(5000);
  ASSERT_EQ(interruptMeasurement(), 0);
  programMode = MODE_VIEWING;
  const int16_t before = sampleCount;
  ASSERT_GE(before, 4);
  {
    std::ofstream torn(drive / "ZK.KDT", std::ios::binary | std::ios::app);
    const char part[60] = {1};
    torn.write(part, sizeof part);
  }
  forgetEverything();
  pauseMs(10000);
  MessageBoxRecorder boxes;
  boxes.answer({1, 0});  // "Pokračovat v měření ?" ANO, then the cut record
  ASSERT_EQ(startMeasurement(), 0);
  const std::vector<std::string> texts = boxes.texts();
  ASSERT_EQ(texts.size(), 2u);
  char told[80];
  std::snprintf(told, sizeof told, K("Datový soubor končí neúplným záznamem.\r\nNačteno %d vzorků."),
                before);
  EXPECT_EQ(texts[1], told);
  EXPECT_GE(sampleCount, before + 9);
  FileRecords records = readFile();
  EXPECT_TRUE(records.wholeBlocks);
  EXPECT_EQ(static_cast<int>(records.sampleTimes.size()), sampleCount);
  expectStrictlyRising(records.sampleTimes);
  EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
            static_cast<int32_t>(records.sampleTimes.size()));
}

TEST_F(Measurement, AMeasurementThatOutgrowsTheStoreKeepsEverySampleInTheFile) {
  SampleStore::close();
  emsConfigure(64);
  ASSERT_EQ(SampleStore::open(), 0);
  ASSERT_EQ(startMeasurement(), 0);
  ASSERT_EQ(sampleCapacity, 7040);
  programMode = MODE_MEASURING;
  pauseMs(7200 * 1000);
  station->model.advance(station->now());
  answer({"Enter"});  // the store is full: told once
  while (pollStation() & POLL_NEW_SAMPLE) {
  }
  scriptStop();
  EXPECT_EQ(commErrorFlag, 0);
  EXPECT_EQ(sampleStoreFull, 1);
  EXPECT_EQ(sampleCount, sampleCapacity);
  // Integral 2 goes on past the full sample region (one a minute).
  EXPECT_GE(integralCount, 119);
  FileRecords records = readFile();
  EXPECT_GE(records.sampleTimes.size(), 7200u);
  EXPECT_EQ(fileSampleCount, static_cast<int32_t>(records.sampleTimes.size()));
  expectStrictlyRising(records.sampleTimes);
  EXPECT_EQ(records.sampleTimes.back() - records.sampleTimes.front() + 1,
            static_cast<int32_t>(records.sampleTimes.size()));
  ASSERT_EQ(interruptMeasurement(), 0);
  programMode = MODE_VIEWING;

  // A later load shows the first part and says that the file holds more.
  forgetEverything();
  std::strcpy(dataFileName, "ZK.KDT");
  ASSERT_EQ(DataFile::load(), 0);
  EXPECT_EQ(sampleCount, sampleCapacity);
  EXPECT_TRUE(DataFile::holdsMoreThanStore());
  EXPECT_EQ(fileSampleCount, static_cast<int32_t>(records.sampleTimes.size()));

  // Continued, the measurement goes on at the end of the file, nothing twice.
  forgetEverything();
  pauseMs(100000);
  answer({"Enter", "Enter"});  // ANO to continuing; the store is full
  ASSERT_EQ(startMeasurement(), 0);
  scriptStop();
  FileRecords later = readFile();
  EXPECT_GE(later.sampleTimes.size(), records.sampleTimes.size() + 99);
  expectStrictlyRising(later.sampleTimes);
  EXPECT_EQ(later.sampleTimes.back() - later.sampleTimes.front() + 1,
            static_cast<int32_t>(later.sampleTimes.size()));
}

// The station's line with one command that never gets through.
struct LineWithoutCommand : SerialPeer {
  SerialPeer* station;
  uint8_t lostCode;
  std::vector<uint8_t> frame;
  LineWithoutCommand(SerialPeer* s, uint8_t code) : station(s), lostCode(code) {}
  void receiveFromProgram(uint8_t byte) override {
    frame.push_back(byte);
    // Byte 1 is the command code and byte 2 the payload length; four more bytes complete the
    // frame, so a length of 0 makes a frame of 4. The size is tested first because frame[2] does
    // not exist before the third byte.
    if (frame.size() < 3 || frame.size() != size_t(frame[2]) + 4) return;
    // Other frames are passed on whole and in order. A lost one just disappears, so the program
    // sees a station that does not answer that command.
    if (frame[1] != lostCode)
      for (uint8_t b : frame) station->receiveFromProgram(b);
    frame.clear();
  }
  bool sendToProgram(uint8_t& byte) override { return station->sendToProgram(byte); }
};

TEST_F(Measurement, AStationClockThatCannotBeReadFailsTheStartBeforeItMeasures) {
  LineWithoutCommand line(station, STATION_READ_CLOCK);
  serialMapPeer(1, &line);
  answer({"Enter"});  // M2
  EXPECT_EQ(startMeasurement(), 1);
  scriptStop();
  serialClose();
  // The line is a local object, so the port has to be pointed back at the station before the test
  // returns and TearDown uses it.
  serialMapPeer(1, station);
  EXPECT_FALSE(station->model.running);
  // A failed start leaves no trace: no calibration event, no error flag and a station that is not
  // measuring.
  EXPECT_EQ(calibrationEventCount, 0);
  EXPECT_EQ(commErrorFlag, 0);
}

// Polls as the idle tick would, but only in measuring mode.
void pollingIdle() {
  if (programMode == MODE_MEASURING) pollStation();
}

TEST_F(Measurement, NothingIsSentWhileTheFailureIsReported) {
  ASSERT_EQ(startMeasurement(), 0);
  programMode = MODE_MEASURING;
  measureFor(2000);
  station->wire.faults.silentRequests = 1000000;
  station->wire.requestsSeen = 0;
  measureFor(2000);
  ASSERT_EQ(commErrorFlag, 1);
  const uint32_t seen = station->wire.requestsSeen;
  // The box waits a while for its key; its idle tick runs all the time.
  idleHook = pollingIdle;
  // The key comes three seconds after the box opens, so the idle hook runs many times while the
  // failure is on the screen.
  std::string script = "wait 3000\nkey Enter\n";
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(scriptParse(script, steps, error)) << error;
  scriptStart(std::move(steps));
  stationFailure(1);
  idleHook = nullptr;
  // An unchanged count shows that none of those idle ticks sent a request to the silent station.
  EXPECT_EQ(station->wire.requestsSeen, seen);
  EXPECT_EQ(programMode, MODE_VIEWING);
}

}  // namespace
