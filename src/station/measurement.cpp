// The program's side of a measurement: the station measures by itself; this
// starts it, continues it after a restart, polls it and ends it.

#include "station/measurement.h"

#include <cstdio>
#include <cstring>

#include "calib/events.h"
#include "config/config.h"
#include "config/validation.h"
#include "data/choose_file.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "graph/graph.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/kamenicky.h"
#include "platform/serial.h"
#include "state/state.h"
#include "station/driver.h"
#include "station/link.h"
#include "station/settings_dialog.h"
#include "ui/format.h"
#include "ui/frames.h"
#include "ui/msgbox.h"
#include "ui/system.h"

MeasurementState measurementState;

namespace {

constexpr int TIMER_TICKS_PER_CURRENT_VALUES = 9;
constexpr int MESSAGE_PATH_MAX = 56;  // keeps every message line within a box line

void showCommunicationError(const char* text) {
  messageBox(text, K("Chyba komunikace"), MB_OK, iconError);
}
void reportNoComPort() {
  showCommunicationError(K("Nebylo zadáno platné číslo COMu."));
}
// A port mapped to a host device that cannot be used: the device's own
// reason, in the box where the operator looks for it.
void reportPortFailure(int16_t port) {
  const char* device = port >= 1 && port <= 4 ? serialMappedDevice(port) : "";
  if (!*device) {
    reportNoComPort();
    return;
  }
  const char* why = K("nelze otevřít.");
  if (!serialPresent(port)) {
    why = K("neexistuje.");
  } else {
    switch (serialLastFailure()) {
      case SERIAL_FAILED_BUSY:
        why = K("používá jiný program.");
        break;
      case SERIAL_FAILED_MISSING:
        why = K("neexistuje.");
        break;
      case SERIAL_FAILED_DENIED:
        why = K("nelze otevřít: chybí přístupová práva\r\n(uživatel není ve skupině zařízení).");
        break;
      case SERIAL_FAILED_OTHER:
        break;
    }
  }
  // A long device name keeps its end, which tells the devices apart.
  constexpr size_t NAME_MAX_CHARS = 48;  // with "Port COMn ()" within a box line
  const size_t length = std::strlen(device);
  char name[NAME_MAX_CHARS + 1];
  if (length > NAME_MAX_CHARS) {
    std::snprintf(name, sizeof name, "...");
    kam::convertAtRunTime(device + length - (NAME_MAX_CHARS - 3), name + 3, sizeof name - 3);
  } else {
    kam::convertAtRunTime(device, name, sizeof name);
  }
  char text[256];
  std::snprintf(text, sizeof text, "%s%d (%s)\r\n%s", K("Port COM"), port, name, why);
  showCommunicationError(text);
}
void reportNoConnection() {
  showCommunicationError(K("Nebyla navázána komunikace s měřicí\r\nústřednou."));
}
void reportMeasurementBroken() {
  showCommunicationError(K("Chyba komunikace s měřicí ústřednou.\r\nMěření bude přerušeno."));
}
void reportCommunicationError() {
  showCommunicationError(K("Chyba komunikace s měřicí ústřednou."));
}
void showWriteFailure() {
  messageBox(K("Chyba při zápisu do datového souboru.\r\nData zůstávají v měřicí ústředně."),
             K("Chybové hlášení DOSu"), MB_OK, iconError);
}
void showStoreFull() {
  messageBox(K("Paměť pro vzorky je plná. Zobrazení\r\nukazuje jen první část měření, datový\r\n"
               "soubor dostává dál všechny vzorky."),
             K("Upozornění"), MB_OK, iconWarning);
}

bool& writeFailureToTell = measurementState.writeFailureToTell;
bool& storeFullToTell = measurementState.storeFullToTell;
bool& telling = measurementState.telling;
bool& pollAtOnce = measurementState.pollAtOnce;
bool& downloading = measurementState.downloading;
volatile uint16_t& measurementTicks = measurementState.measurementTicks;
uint16_t& lastPollTick = measurementState.lastPollTick;
uint64_t& lastPollMs = measurementState.lastPollMs;
uint64_t& nextSampleDueMs = measurementState.nextSampleDueMs;

void resetMeasurementState() {
  measurementState = {};
}
const StateReset measurementStateReset(resetMeasurementState);

// One timer tick; also the bound when no timer runs (tests, a stopped hook).
constexpr uint64_t POLL_INTERVAL_MS = 55;
// Between samples the station is asked every few ticks only; every tick from
// a little before the next sample is due, and while none has come yet.
constexpr uint16_t POLL_QUIET_TICKS = 4;
constexpr uint64_t POLL_EARLY_MS = 200;

uint64_t samplingPeriodMs(int16_t samplingCode) {
  switch (samplingCode) {
    case SAMPLING_10S:
      return 10'000;
    case SAMPLING_60S:
      return 60'000;
    default:
      return 1'000;
  }
}

bool pollDue(uint16_t tick, uint64_t now) {
  if (pollAtOnce || currentValuesDue) return true;
  const bool quiet = nextSampleDueMs != 0 && now + POLL_EARLY_MS < nextSampleDueMs;
  if (!quiet) return tick != lastPollTick || now - lastPollMs >= POLL_INTERVAL_MS;
  return static_cast<uint16_t>(tick - lastPollTick) >= POLL_QUIET_TICKS ||
         now - lastPollMs >= POLL_QUIET_TICKS * POLL_INTERVAL_MS;
}

void tellStorageState() {
  if (telling || commErrorFlag) return;
  telling = true;
  if (writeFailureToTell) {
    writeFailureToTell = false;
    showWriteFailure();
  }
  if (storeFullToTell) {
    storeFullToTell = false;
    showStoreFull();
  }
  telling = false;
}

void setWriteFailing(int16_t failing) {
  if (failing && !dataFileWriteFailing) writeFailureToTell = true;
  if (failing != dataFileWriteFailing) {
    dataFileWriteFailing = failing;
    callHook(programHooks.storageMarksChanged);
  }
}

// Splits "C:\DIR\NAME.EXT" into its directory (with the backslash) and name.
void splitPath(const char* path, char* directory, size_t directorySize, char* name,
               size_t nameSize) {
  const char* slash = std::strrchr(path, '\\');
  const char* colon = std::strchr(path, ':');
  const char* nameStart = slash ? slash + 1 : (colon ? colon + 1 : path);
  size_t dirLength = static_cast<size_t>(nameStart - path);
  if (dirLength >= directorySize) dirLength = directorySize - 1;
  std::memcpy(directory, path, dirLength);
  directory[dirLength] = 0;
  size_t nameLength = std::strlen(nameStart);
  if (nameLength >= nameSize) nameLength = nameSize - 1;
  std::memcpy(name, nameStart, nameLength);
  name[nameLength] = 0;
}

// The path shortened in the middle, as the status line shows it.
void shortPath(const char* path, char* out) {
  char directory[DOS_PATH_SIZE + 1];
  char name[DOS_PATH_SIZE + 1];
  splitPath(path, directory, sizeof directory, name, sizeof name);
  if (std::strlen(name) > 12) name[12] = 0;
  abbreviatePath(out, directory, name, MESSAGE_PATH_MAX);
}

bool anyPhysicalChannel() {
  for (const ChannelConfig& channel : channels)
    if (channel.kind == CHANNEL_PHYSICAL) return true;
  return false;
}

int16_t sendInputsOff() {
  const StationInput off[STATION_INPUTS] = {};
  return stationDriver().configureInputs(off);
}

bool dataFileExists() {
  char path[DOS_PATH_SIZE + DATA_FILE_NAME_SIZE];
  if (!joinPath(path, sizeof path, dataFileDirectory, dataFileName)) return false;
  uint8_t attributes = 0;
  prepareDriveForPath(path);
  criticalErrorCode = 0;
  uint16_t error = dosGetAttributes(path, attributes);
  criticalErrorCode = 0;
  return error == 0 && !(attributes & DOS_ATTR_DIRECTORY);
}

void noteFirstSample() {
  if (firstSampleTime == -1) {
    firstSampleTime = sampleTimeFromStamp(stationTimeStamp, measurementSettings.samplingCode);
    startIntegrals();
  }
  sampleValuesValid = 1;
}

enum KeepResult { KEPT, KEEP_LINK_FAILED, KEEP_FILE_FAILED };

// A fetched sample goes through the pipeline, into the store (while it has
// room) and the data file, and only once it is in the file is the station
// allowed to drop it. A sample offered again (its acknowledgement or its
// write did not get through) was taken already: it is only written and
// acknowledged, never counted twice.
KeepResult keepAndAcknowledge(bool& fresh) {
  const int32_t t = sampleTimeFromStamp(stationTimeStamp, measurementSettings.samplingCode);
  if (sampleBeyondStorePending && DataFile::appendSamples() != 0) {
    fresh = false;
    setWriteFailing(1);
    return KEEP_FILE_FAILED;
  }
  fresh = !(newestSampleTime >= 0 && t <= newestSampleTime);
  if (fresh) {
    noteFirstSample();
    processSample();
    accumulateIntegrals();
    if (sampleCount >= sampleCapacity && !sampleStoreFull && sampleBeyondStorePending) {
      sampleStoreFull = 1;
      storeFullToTell = true;
      callHook(programHooks.storageMarksChanged);
    }
  }
  if (DataFile::appendSamples() != 0) {
    setWriteFailing(1);
    return KEEP_FILE_FAILED;
  }
  setWriteFailing(0);
  return stationDriver().acknowledgeSample(stationTimeStamp) ? KEEP_LINK_FAILED : KEPT;
}

// Fetches and keeps what waits in the station: at most `limit` new samples
// (below 0: until none waits), with the download box when `showBox`. What
// arrives beyond the limit is left to the poll, so a line slower than the
// station cannot keep the box open for ever. While the station measures, a stop signal ends the
// program between two samples (each kept one is in the file, the rest stays in the station); a
// stopped station's last samples are all taken first, since the next start would not continue it.
enum class OnStop { END_HERE, FINISH };
constexpr int16_t DOWNLOAD_DONE = 0;
constexpr int16_t DOWNLOAD_LINK_FAILED = 1;  // and linkFailed has said so
// The data file takes nothing; the rest stays in the station.
constexpr int16_t DOWNLOAD_FILE_REFUSED = 2;
int16_t downloadWaiting(int32_t limit, bool showBox, void (*linkFailed)(), OnStop onStop) {
  BoxHandle box = nullptr;
  if (showBox) {
    box = openStatusBox(K("Načítám data z měřicí ústředny ...\r\n\r\n\r\n"), nullptr, &iconWait,
                        nullptr);
    drawDownloadProgress(0, 0);
  }
  // The box covers the graph: no curve work while it shows, one drawing
  // of the curves once it has gone.
  MainScreenVisibility covered(showBox ? 0 : mainScreenVisible);
  auto close = [&box, &covered]() {
    if (!box) return;
    pauseMs(200);
    closeStatusBox(box);
    box = nullptr;
    covered.restore();
    if (mainScreenVisible == 1) drawCurvesAfterSample();
  };
  struct Downloading {
    Downloading() { downloading = true; }
    ~Downloading() { downloading = false; }
  } during;
  int32_t count = 0;
  while (limit < 0 || count < limit) {
    int16_t result = stationDriver().fetchSample(stationTimeStamp, sampleRaw);
    if (result == FETCH_NO_SAMPLE) break;
    bool fresh = false;
    KeepResult kept = result == 0 ? keepAndAcknowledge(fresh) : KEEP_LINK_FAILED;
    if (kept == KEEP_FILE_FAILED) {
      close();
      writeFailureToTell = false;
      showWriteFailure();
      return DOWNLOAD_FILE_REFUSED;
    }
    if (kept != KEPT) {
      close();
      linkFailed();
      DataFile::appendSamples();
      return DOWNLOAD_LINK_FAILED;
    }
    if (fresh) ++count;
    if (box) drawDownloadProgress(count, limit);
    if (idleHook) idleHook();
    if (onStop == OnStop::END_HERE) platformCheckStopSignal();
  }
  close();
  return DOWNLOAD_DONE;
}

enum class Continue { FAILED, STARTED, NEW_MEASUREMENT };

Continue continueRunningMeasurement(int16_t waiting) {
  StationMeasurementHeader header;
  if (stationDriver().readMeasurementHeader(header) != 0) {
    reportNoConnection();
    return Continue::FAILED;
  }
  if (!header.valid) return Continue::NEW_MEASUREMENT;
  const char* name = header.name;
  const char* path = header.path;
  char shown[DOS_PATH_SIZE + 8];
  shortPath(path, shown);

  char question[256];
  std::snprintf(question, sizeof question, "%s\"%s\"\r\n^(%s%s",
                K("V měřicí ústředně běží měření\r\n^"), name, shown,
                K(").\r\nPokračovat v měření ?"));
  int16_t answer = messageBox(question, K("Kontrolní dotaz"), MB_YESNO_ESC, iconQuestion);
  if (answer == 0) return Continue::NEW_MEASUREMENT;
  if (answer != 1) return Continue::FAILED;

  setDataFileFromPath(path);
  if (!dataFileExists()) {
    std::snprintf(question, sizeof question, "%s\"%s\"%s", K("Datový soubor\r\n^"), shown,
                  K("\r\nnebyl nalezen. Zrušit měření ?\r\n"));
    if (messageBox(question, K("Chybové hlášení DOSu"), MB_YESNO_NO, iconError) != 1)
      return Continue::FAILED;
    if (messageBox(K("Opravdu chcete ukončit probíhající\r\na vymazat data ?"),
                   K("Kontrolní dotaz"), MB_YESNO_NO, iconQuestion) != 1)
      return Continue::FAILED;
    return Continue::NEW_MEASUREMENT;
  }
  firstSampleTime = -1;
  if (DataFile::load() != 0) return Continue::FAILED;
  rebuildIntegrals();
  computeInputCoefficients();
  tellWhatTheLoadLeftOut(false);  // the next append cuts the torn record off
  if (waiting < 1) return Continue::STARTED;

  if (downloadWaiting(waiting, true, reportMeasurementBroken, OnStop::END_HERE) != DOWNLOAD_DONE)
    return Continue::FAILED;
  DataFile::appendSamples();
  if (stationDriver().readCurrentValues(currentRaw) != 0) {
    reportMeasurementBroken();
    return Continue::FAILED;
  }
  return Continue::STARTED;
}

int16_t startNewMeasurement() {
  if (!anyPhysicalChannel()) {
    messageBox(K("Žádný kanál není zkonfigurován\r\njako fyzický vstup."), K("Upozornění"), MB_OK,
               iconWarning);
    return 1;
  }
  if (validateConfiguration(0) != 0) return 1;
  SettingsDialogRoutine settings = testSeams.newMeasurementSettings
                                       ? testSeams.newMeasurementSettings
                                       : measurementSettingsDialog;
  if (settings() != 0) return 1;
  // The station's old measurement is destroyed only now that the new one is wanted.
  const StationDriver& station = stationDriver();
  if (station.end() != 0 || station.erase() != 0) {
    reportNoConnection();
    return 1;
  }
  if (sendInputsOff() != 0) {
    reportCommunicationError();
    return 1;
  }
  firstSampleTime = -1;
  if (DataFile::create() != 0) {
    // Nothing of the new measurement is anywhere yet: only the first line of
    // the write failure box holds.
    messageBox(K("Chyba při zápisu do datového souboru."), K("Chybové hlášení DOSu"), MB_OK,
               iconError);
    return 1;
  }
  computeInputCoefficients();
  StationInput inputs[STATION_INPUTS];
  stationInputsFor(channels, inputs);
  if (station.configureInputs(inputs) != 0) {
    reportNoConnection();
    return 1;
  }
  if (station.writeMeasurementHeader(measurementSettings.measurementName, dataFileDirectory,
                                     dataFileName) != 0) {
    reportNoConnection();
    return 1;
  }
  if (station.setClock(dosGetDate(), dosGetTime()) != 0) {
    reportNoConnection();
    return 1;
  }
  // The calibration events need the station's clock: without it the start
  // fails before the station is told to measure.
  commErrorFlag = 0;
  resetCalibrationsForMeasurement();
  if (commErrorFlag) {
    commErrorFlag = 0;
    reportNoConnection();
    return 1;
  }
  if (station.start(measurementSettings.samplingCode) != 0) {
    reportNoConnection();
    return 1;
  }
  resetDisplaySlots();
  // The calibration reset and the slots came after the header was written;
  // a continued measurement loads them from the data file.
  saveStartupConfigurationFile();
  rewriteConfigurationBlock(dataFileDirectory, dataFileName);
  return 0;
}

}  // namespace

void stationInputsFor(const ChannelConfig* table, StationInput inputs[STATION_INPUTS]) {
  for (int m = 0; m < STATION_INPUTS; ++m) inputs[m] = StationInput{};
  for (int k = 0; k < CHANNEL_COUNT; ++k) {
    const ChannelConfig& channel = table[k];
    if (channel.kind != CHANNEL_PHYSICAL) continue;
    int m = channel.inputNumber;
    if (m < 0 || m >= STATION_INPUTS) continue;
    inputs[m] = StationInput{
        .signal =
            channel.inputSignal == SIGNAL_VOLTAGE ? STATION_INPUT_VOLTAGE : STATION_INPUT_CURRENT,
        .low = channel.signalMin,
        .high = channel.signalMax,
    };
  }
}

void buildInputConfiguration(const ChannelConfig* table, int16_t codes[STATION_INPUTS],
                             InputRange ranges[STATION_INPUTS]) {
  StationInput inputs[STATION_INPUTS];
  stationInputsFor(table, inputs);
  encodeStationInputs(inputs, codes, ranges);
}

int16_t startMeasurement() {
  sampleValuesValid = 0;
  sampleStoreFull = 0;
  writeFailureToTell = storeFullToTell = false;
  setWriteFailing(0);
  pollAtOnce = true;
  nextSampleDueMs = 0;
  detectComPorts();  // a station link or an adapter may have come since
  if (programSettings.comPort == 0) {
    reportNoComPort();
    return 1;
  }
  if (openStationPort(programSettings.comPort) != 0) {
    reportPortFailure(programSettings.comPort);
    return 1;
  }
  StationStatus status;
  if (stationDriver().readStatus(status) != 0) {
    reportNoConnection();
    return 1;
  }
  if (stationMeasurementContinuable(status)) {
    switch (continueRunningMeasurement(status.waiting)) {
      case Continue::FAILED:
        return 1;
      case Continue::STARTED:
        return 0;
      case Continue::NEW_MEASUREMENT:
        break;
    }
  }
  return startNewMeasurement();
}

int16_t interruptMeasurement() {
  // What the file could not take is still in the station, which goes on
  // measuring; the operator hears so once more on leaving.
  if (DataFile::appendSamples() != 0) showWriteFailure();
  saveConfiguration();
  return 0;
}

int16_t endMeasurement() {
  const int16_t written = DataFile::appendSamples();
  saveConfiguration();
  if (written != 0) {
    // Erasing now would lose what the file could not take: the station
    // keeps measuring and keeps it.
    showWriteFailure();
    return 1;
  }
  // What still waits in the station is taken before it is erased: first
  // while it measures, then what it made before it stopped.
  const StationDriver& station = stationDriver();
  StationStatus status;
  if (station.readStatus(status) != 0) {
    reportCommunicationError();
    return 1;
  }
  const int16_t waiting = status.waiting;
  if (waiting > 0 && downloadWaiting(waiting, waiting > 3, reportCommunicationError,
                                     OnStop::END_HERE) != DOWNLOAD_DONE)
    return 1;
  if (station.end() != 0) {
    reportCommunicationError();
    return 1;
  }
  if (downloadWaiting(-1, false, reportCommunicationError, OnStop::FINISH) != DOWNLOAD_DONE)
    return 1;
  if (station.erase() != 0 || station.clearMeasurementHeader() != 0 || sendInputsOff() != 0) {
    reportCommunicationError();
    return 1;
  }
  return 0;
}

int16_t pollStation() {
  // Once a failure is declared nothing more is sent to the station.
  if (commErrorFlag || downloading) return 0;
  const uint16_t tick = measurementTicks;
  const uint64_t now = clockNowMs();
  if (!pollDue(tick, now)) return 0;
  lastPollTick = tick;
  lastPollMs = now;
  int16_t news = 0;
  const StationDriver& station = stationDriver();
  int16_t result = station.fetchSample(stationTimeStamp, sampleRaw);
  if (result == 0) {
    if (measurementSettings.samplingCode == SAMPLING_1S) {
      std::memcpy(currentRaw, sampleRaw, sizeof currentRaw);
    } else if (station.readCurrentValues(currentRaw) != 0) {
      commErrorFlag = 1;
      return 0;
    }
    currentValuesDue = 0;
    bool fresh = false;
    KeepResult kept = keepAndAcknowledge(fresh);
    if (kept == KEEP_LINK_FAILED) commErrorFlag = 1;
    // While the file takes nothing the same sample is offered again; it is
    // retried once a tick, not as fast as the line answers.
    pollAtOnce = kept == KEPT;
    if (fresh) nextSampleDueMs = now + samplingPeriodMs(measurementSettings.samplingCode);
    news = fresh ? POLL_CURRENT_VALUES | POLL_NEW_SAMPLE : POLL_CURRENT_VALUES;
  } else if (result != FETCH_NO_SAMPLE) {
    commErrorFlag = 1;
    return 0;
  } else {
    pollAtOnce = false;
    if (currentValuesDue) {
      if (station.readCurrentValues(currentRaw) != 0) {
        commErrorFlag = 1;
        return 0;
      }
      currentValuesDue = 0;
      news = POLL_CURRENT_VALUES;
    }
  }
  tellStorageState();
  return news;
}

void measurementTimerTick() {
  measurementTicks = static_cast<uint16_t>(measurementTicks + 1);
  int16_t next = static_cast<int16_t>(timerTickCounter + 1);
  if (next >= TIMER_TICKS_PER_CURRENT_VALUES) {
    next = 0;
    currentValuesDue = 1;
  }
  timerTickCounter = next;
}

void stationFailure(int16_t callerRedraws) {
  // commErrorFlag stays set until the end: the idle tick of the box below
  // must not poll the station.
  commErrorFlag = 1;
  MainScreenVisibility hidden(0);
  reportMeasurementBroken();
  DataFile::appendSamples();
  DataFile::release();
  setProgramMode(MODE_VIEWING);
  if (callerRedraws == 0) {
    MainScreenVisibility shown(1);
    notifyDisplaysChanged();
    drawCurves();
  }
  commErrorFlag = 0;
}

int16_t resendInputConfigurationIfChanged() {
  for (int i = 0; i < 4; ++i) runProgramTick();
  if (commErrorFlag) return 1;
  bool changed = false;
  for (int k = 0; k < CHANNEL_COUNT && !changed; ++k) {
    const ChannelConfig& edited = channelEdits[k];
    const ChannelConfig& active = channels[k];
    bool editedPhysical = edited.kind == CHANNEL_PHYSICAL;
    bool activePhysical = active.kind == CHANNEL_PHYSICAL;
    if (editedPhysical != activePhysical) {
      changed = true;
    } else if (editedPhysical) {
      changed = edited.inputNumber != active.inputNumber ||
                edited.inputSignal != active.inputSignal || edited.signalMin != active.signalMin ||
                edited.signalMax != active.signalMax;
    }
  }
  if (!changed) return 0;
  int16_t codes[STATION_INPUTS];
  InputRange ranges[STATION_INPUTS];
  buildInputConfiguration(channelEdits, codes, ranges);
  if (setInputConfiguration(codes, ranges) == 0) return 0;
  reportCommunicationError();
  return 1;
}

void refreshDisplaySlotRanges() {
  for (DisplaySlot& slot : displaySlots) {
    if (slot.channel < 0 || slot.channel >= CHANNEL_COUNT) continue;
    const ChannelConfig& channel = channels[slot.channel];
    if (slot.displayMode == 0 && channel.kind != CHANNEL_PHYSICAL) slot.displayMode = 1;
    slot.graphMin = channel.valueMin;
    slot.graphMax = channel.valueMax;
  }
}

void setDataFileFromPath(const char* path) {
  splitPath(path, dataFileDirectory, sizeof dataFileDirectory, dataFileName, sizeof dataFileName);
}

void resetDisplaySlots() {
  for (int i = 0; i < DISPLAY_SLOT_COUNT; ++i) {
    DisplaySlot& slot = displaySlots[i];
    slot.channel = static_cast<int16_t>(i);
    slot.displayOn = 1;
    slot.graphOn = 1;
    slot.displayMode = 1;
    slot.graphMin = channels[i].valueMin;
    slot.graphMax = channels[i].valueMax;
    slot.colour = static_cast<int16_t>(i % 6);
    slot.thickLine = (i % 12) < 6 ? 1 : 0;
  }
}

void drawDownloadProgress(int32_t done, int32_t total) {
  if (total < 1) {
    drawSunkenPanel(258, 244, 420, 259, Grey);
    return;
  }
  int32_t width = done * 160 / total;
  if (width > 160) width = 160;
  fillRect(259, 245, static_cast<int16_t>(259 + width), 258, Yellow);
}
