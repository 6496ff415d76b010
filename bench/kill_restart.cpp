// Ends the program at random moments while it measures against kvor-station,
// starts it again each time to continue the measurement, and checks that the
// data file holds every sample the station produced exactly once, in order.
// Usage: bench_kill_restart [runs] [seed] [--signal KILL|TERM|INT|HUP|mix]
//        [--exit-bound MS] [station fault options...]
// KILL (the default) kills; a stop signal must end the program by itself
// within the bound with status 128 + signal, KVOR.KCF whole and the data
// file in whole blocks with nothing lost or twice so far; "mix" picks one of
// the four for each run. Exit code 1 on any loss, duplicate or failed check.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/serial.h"
#include "shell/shell.h"
#include "state/time_stamp.h"
#include "station/link.h"
#include "station/measurement.h"
#include "station/settings_dialog.h"
#include "ui/format.h"

namespace fs = std::filesystem;

// The first start is made here in-process; the dialog answers as an operator would.
int16_t measurementSettingsDialog() {
  std::strcpy(measurementSettings.measurementName, "Kill test");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "KILL.KDT");
  measurementSettings.samplingCode = SAMPLING_1S;
  return 0;
}

namespace {

constexpr int STATION_SPEED = 20;

// Output goes to `log` (appended), or nowhere.
pid_t spawn(const std::vector<std::string>& args, const std::string& log = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool waitForPath(const fs::path& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (fs::exists(path)) return true;
    sleepMs(20);
  }
  return false;
}

// Answers the continue question and any box that follows with Enter, as the
// operator does; keys left over when the step is done are dropped.
void answerBoxes() {
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "wait 300\nkey Enter\n";
  std::vector<ScriptStep> steps;
  std::string error;
  scriptParse(keys, steps, error);
  scriptStart(std::move(steps));
}

struct Figures {
  int32_t firstTime = 0;
  size_t samples = 0;
  size_t duplicates = 0;
  size_t gaps = 0;
  size_t missing = 0;
  bool wholeBlocks = false;
};

Figures examine(const fs::path& file) {
  Figures f;
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  f.wholeBlocks = bytes.size() >= 16384 && (bytes.size() - 16384) % 128 == 0;
  bool first = true;
  int32_t last = 0;
  for (size_t at = 16384; at + 128 <= bytes.size(); at += 128) {
    if (bytes[at] != 1) continue;
    int32_t time;
    std::memcpy(&time, &bytes[at + 8], 4);
    ++f.samples;
    if (first) f.firstTime = time;
    if (!first) {
      if (time <= last) ++f.duplicates;
      if (time > last + 1) {
        ++f.gaps;
        f.missing += static_cast<size_t>(time - last - 1);
      }
    }
    first = false;
    last = time;
  }
  return f;
}

// KVOR.KCF as the program writes it: one whole image of this measurement's
// configuration.
bool configurationIntact(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != sizeof(ConfigurationImage)) return false;
  ConfigurationImage image;
  std::memcpy(&image, bytes.data(), sizeof image);
  if (image.versionMajor != CONFIG_VERSION_MAJOR || image.versionMinor != CONFIG_VERSION_MINOR ||
      std::strncmp(image.measurementName, "Kill test", sizeof image.measurementName) != 0 ||
      image.comPort != 1 || image.samplingCode != SAMPLING_1S)
    return false;
  for (int k = 0; k < 3; ++k)
    if (image.channels[k].kind != CHANNEL_PHYSICAL || image.channels[k].inputNumber != k)
      return false;
  return true;
}

struct StopSignal {
  const char* name;
  int number;
};
constexpr StopSignal SIGNALS[] = {{"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT},
                                  {"HUP", SIGHUP}};

// What the stop signals did; a killed run has nothing to check but the end.
struct StopFigures {
  int sent[4] = {};
  int hangs = 0;          // not ended within the bound (then killed)
  int wrongStatus = 0;    // ended, but not with 128 + signal
  int brokenConfig = 0;   // KVOR.KCF not one whole image afterwards
  int brokenData = 0;     // data file not whole blocks, or a sample lost or twice so far
  uint64_t slowest_ms = 0;
  uint64_t total_ms = 0;
  int ended = 0;
};

uint64_t nowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 50;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  std::string signalChoice = "KILL";
  int exitBound_ms = 5000;
  std::vector<std::string> stationOptions;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--signal" && i + 1 < argc) {
      signalChoice = argv[++i];
    } else if (a == "--exit-bound" && i + 1 < argc) {
      exitBound_ms = std::atoi(argv[++i]);
    } else {
      stationOptions.push_back(a);
    }
  }
  int fixedSignal = -1;  // index into SIGNALS; -1 = a mix
  if (signalChoice != "mix") {
    for (int k = 0; k < 4; ++k)
      if (signalChoice == SIGNALS[k].name) fixedSignal = k;
    if (fixedSignal < 0) {
      std::fprintf(stderr, "kill_restart: --signal takes KILL, TERM, INT, HUP or mix\n");
      return 2;
    }
  }
  fs::path self = fs::canonical("/proc/self/exe").parent_path();
  fs::path kvor = self / "kvor", stationProgram = self / "kvor-station";
  fs::path work = fs::temp_directory_path() / ("kvor-kill-" + std::to_string(getpid()));
  fs::create_directories(work / "c");
  fs::path link = work / "link";

  std::vector<std::string> stationArgs = {stationProgram.string(), "--link", link.string(),
                                         "--state", (work / "state").string(), "--speed",
                                         std::to_string(STATION_SPEED)};
  for (const std::string& option : stationOptions) stationArgs.push_back(option);
  pid_t station = spawn(stationArgs);
  if (!waitForPath(link, 5000)) {
    std::fprintf(stderr, "kill_restart: the station did not come up\n");
    return 2;
  }

  dosMapDrive('C', (work / "c").c_str());
  emsConfigure(128);
  SampleStore::open();
  std::strcpy(programDirectory, "C:\\");
  for (int k = 0; k < 3; ++k) {
    channels[k].kind = CHANNEL_PHYSICAL;
    channels[k].inputNumber = static_cast<int16_t>(k);
  }
  programSettings.comPort = 1;
  serialMapDevice(1, link.c_str());
  gfxOpen(monitorPalettes[0]);
  DosDate date = dosGetDate();
  DosTime time = dosGetTime();
  int32_t startTime = sampleTimeFromStamp(
      packTimeStamp(date.year, date.month, date.day, time.hour, time.minute, time.second),
      SAMPLING_1S);
  int16_t started = 1;
  for (int attempt = 0; attempt < 10 && started != 0; ++attempt) {
    answerBoxes();
    started = startMeasurement();
    scriptStop();
  }
  if (started != 0) {
    std::fprintf(stderr, "kill_restart: the measurement did not start (a failure box each time)\n");
    kill(station, SIGTERM);
    return 2;
  }
  saveConfigurationFile("C:\\", "KVOR.KCF");
  serialClose();

  // Each run: the intro, "Měření", "Start", "Pokračovat v měření ?" ANO, then measuring.
  fs::path script = work / "continue.kvs";
  std::ofstream(script) << "wait 3500\nkey Right\nwait 300\nkey Enter\nwait 300\nkey Enter\n"
                           "wait 700\nkey Enter\nwait 600000\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfter(1000, 12000);
  std::uniform_int_distribution<int> anySignal(0, 3);
  fs::path dataFile = work / "c" / "KILL.KDT";
  fs::path configuration = work / "c" / "KVOR.KCF";
  fs::path log = work / "kvor.log";
  int runsThatStored = 0;
  StopFigures stops;
  for (int run = 0; run < runs; ++run) {
    uintmax_t before = fs::exists(dataFile) ? fs::file_size(dataFile) : 0;
    pid_t program =
        spawn({kvor.string(), "--headless", "--drive", "C=" + (work / "c").string(), "--com",
               "1=" + link.string(), "--script", script.string()},
              log.string());
    sleepMs(killAfter(random));
    const int which = fixedSignal >= 0 ? fixedSignal : anySignal(random);
    const StopSignal sent = SIGNALS[which];
    ++stops.sent[which];
    const uint64_t sentAt = nowMs();
    kill(program, sent.number);
    int status = 0;
    if (sent.number == SIGKILL) {
      waitpid(program, &status, 0);
    } else {
      pid_t done = 0;
      while ((done = waitpid(program, &status, WNOHANG)) == 0 &&
             nowMs() - sentAt < static_cast<uint64_t>(exitBound_ms))
        sleepMs(5);
      const uint64_t took = nowMs() - sentAt;
      if (done == 0) {
        ++stops.hangs;
        std::fprintf(stderr, "run %d: SIG%s, still running after %d ms\n", run, sent.name,
                     exitBound_ms);
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
      } else {
        ++stops.ended;
        stops.total_ms += took;
        if (took > stops.slowest_ms) stops.slowest_ms = took;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 128 + sent.number) {
          ++stops.wrongStatus;
          std::fprintf(stderr, "run %d: SIG%s, status %s %d\n", run, sent.name,
                       WIFEXITED(status) ? "exit" : "signal",
                       WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        }
      }
      if (!configurationIntact(configuration)) {
        ++stops.brokenConfig;
        std::fprintf(stderr, "run %d: SIG%s, KVOR.KCF not whole\n", run, sent.name);
      }
      if (fs::exists(dataFile)) {
        Figures sofar = examine(dataFile);
        if (!sofar.wholeBlocks || sofar.duplicates != 0 || sofar.missing != 0) {
          ++stops.brokenData;
          std::fprintf(stderr, "run %d: SIG%s, data file: whole blocks %d, duplicates %zu, "
                       "lost %zu\n", run, sent.name, sofar.wholeBlocks ? 1 : 0,
                       sofar.duplicates, sofar.missing);
        }
      }
    }
    if (fs::exists(dataFile) && fs::file_size(dataFile) > before) ++runsThatStored;
  }

  // The last start continues here and downloads what piled up. A bad line
  // may fail a start, a poll or the end: each failure box is answered and
  // counted, and the step is tried again, as an operator would.
  sleepMs(1000);
  serialMapDevice(1, link.c_str());
  int failureBoxes = 0;
  int16_t continued = 1;
  for (int attempt = 0; attempt < 10 && continued != 0; ++attempt) {
    resetProcessingState();
    SampleStore::reset();
    DataFile::forgetFile();
    answerBoxes();
    continued = startMeasurement();
    scriptStop();
    if (continued != 0) ++failureBoxes;
  }
  // Stop the sampling, take what is left, then end for good.
  int16_t state = 0, flags = 0, waiting = -1;
  for (int attempt = 0; attempt < 10 && stationControl(0, STATION_ACTION_END) != 0; ++attempt) {
  }
  programMode = MODE_MEASURING;
  for (int poll = 0; poll < 100000; ++poll) {
    int16_t news = pollStation();
    if (commErrorFlag) {
      ++failureBoxes;  // M6; the program would go offline and be started again
      commErrorFlag = 0;
      continue;
    }
    if ((news & POLL_NEW_SAMPLE) == 0 && readStationStatus(state, flags, waiting) == 0 &&
        waiting == 0)
      break;
  }
  int16_t ended = 1;
  for (int attempt = 0; attempt < 10 && ended != 0; ++attempt) {
    answerBoxes();
    ended = endMeasurement();
    scriptStop();
    if (ended != 0) ++failureBoxes;
  }
  waiting = -1;
  for (int attempt = 0; attempt < 10; ++attempt)
    if (readStationStatus(state, flags, waiting) == 0) break;
  serialClose();
  kill(station, SIGTERM);
  waitpid(station, nullptr, 0);

  Figures f = examine(work / "c" / "KILL.KDT");
  std::printf(
      "runs %d (%d stored samples before the kill), samples %zu, lost %zu (in %zu gaps), "
      "duplicates %zu, whole blocks %s, continued %s, ended %s, left in the station %d, "
      "failure boxes in the last run %d\n",
      runs, runsThatStored, f.samples, f.missing, f.gaps, f.duplicates,
      f.wholeBlocks ? "yes" : "no", continued == 0 ? "yes" : "no", ended == 0 ? "yes" : "no",
      waiting, failureBoxes);
  if (stops.sent[1] + stops.sent[2] + stops.sent[3] > 0) {
    std::printf(
        "signals KILL %d TERM %d INT %d HUP %d: ended by itself %d (slowest %llu ms, mean "
        "%llu ms, bound %d ms), hangs %d, wrong status %d, KVOR.KCF not whole %d, data file "
        "not whole %d\n",
        stops.sent[0], stops.sent[1], stops.sent[2], stops.sent[3], stops.ended,
        static_cast<unsigned long long>(stops.slowest_ms),
        static_cast<unsigned long long>(stops.ended ? stops.total_ms / stops.ended : 0),
        exitBound_ms, stops.hangs, stops.wrongStatus, stops.brokenConfig, stops.brokenData);
  }
  // The station's first sample closes the first whole second after the start.
  if (f.samples > 0 && f.firstTime > startTime + 2) {
    std::printf("the first %d samples are missing\n", f.firstTime - startTime - 1);
    f.missing += static_cast<size_t>(f.firstTime - startTime - 1);
  }
  bool good = continued == 0 && ended == 0 && f.missing == 0 && f.duplicates == 0 &&
              f.wholeBlocks && waiting == 0 && f.samples > 0 && stops.hangs == 0 &&
              stops.wrongStatus == 0 && stops.brokenConfig == 0 && stops.brokenData == 0;
  if (good) {
    fs::remove_all(work);
  } else {
    std::printf("kept for a look: %s (the program's output in kvor.log)\n", work.c_str());
  }
  return good ? 0 : 1;
}
