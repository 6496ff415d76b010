// Host start-up: options, drive and COM maps, the presenter (a row of the
// window host's table, or headless), the waits of the program thread, then
// the program.

#include "platform/host.h"

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_internal.h"
#include "platform/host_options.h"
#include "platform/host_script.h"
#include "platform/lock.h"
#include "platform/memory.h"
#include "platform/options.h"
#include "platform/presenter.h"
#include "platform/serial.h"
#include "platform/xdg.h"

namespace {

// Longest single wait, so that a lost wake-up costs little.
constexpr uint64_t MAX_WAIT_MS = 250;
constexpr uint64_t PUMP_INTERVAL_MS = 10;
uint64_t lastPumpMs = 0;  // real time the window's events were last taken

// Read by hostWake from other threads too.
std::atomic<const Presenter*> presenter{&HEADLESS_PRESENTER};
bool closeRequested = false;

volatile std::sig_atomic_t stopSignal = 0;
void (*stopHandler)() = nullptr;
bool stopping = false;
int driveLock = -1;
uint16_t configuredEmsPages = 0;
uint32_t configuredMemoryLimit_bytes = 0;

void onStopSignal(int signal) {
  stopSignal = signal;
}

void installStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;  // a second signal ends the process at once
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &sa, nullptr);
}

PlatformRefusal refusal = REFUSAL_NONE;
std::string refusalDetail;

int fail(const std::string& message) {
  std::fprintf(stderr, "kvor: %s\n", message.c_str());
  return 2;
}

// ${XDG_DATA_HOME:-$HOME/.local/share}/kvor; empty when there is no home.
std::string homeDirectory() {
  const std::string data = xdgBaseDirectory("XDG_DATA_HOME", ".local/share");
  return data.empty() ? data : data + "/kvor";
}

void refuse(PlatformRefusal kind, const std::string& detail, const std::string& message) {
  if (refusal != REFUSAL_NONE) return;  // the first reason is the one shown
  refusal = kind;
  refusalDetail = detail;
  std::fprintf(stderr, "kvor: %s\n", message.c_str());
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

}  // namespace

void hostWaitUntil(uint64_t deadlineMs) {
  uint64_t now = clockNowMs();
  if (deadlineMs == HOST_NO_DEADLINE || deadlineMs <= now) return;
  if (clockIsVirtual()) {
    clockAdvanceMs(deadlineMs - now);
    return;
  }
  uint64_t wait = deadlineMs - now;
  if (wait > MAX_WAIT_MS) wait = MAX_WAIT_MS;
  presenter.load()->wait(static_cast<uint32_t>(wait));
  // The wait took the window's events.
  lastPumpMs = clockRealMs();
}

uint64_t hostPresentDueMs() {
  return presenter.load()->dueMs();
}

void hostWake() {
  presenter.load()->wake();
}

void hostRequestClose() {
  closeRequested = true;
  hostWake();
}

void hostShutdown() {
  presenter.exchange(&HEADLESS_PRESENTER)->destroy();
}

const Presenter& presenterCurrent() {
  return *presenter.load();
}

void presenterUse(const Presenter* next) {
  presenter = next ? next : &HEADLESS_PRESENTER;
}

const Presenter* presenterByName(std::span<const Presenter* const> table, const char* name) {
  for (const Presenter* row : table)
    if (std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}

void platformCheckStopSignal() {
  if (stopSignal == 0 || stopping) return;
  stopping = true;
  const int signal = stopSignal;
  std::fprintf(stderr, "kvor: %s: ending in order\n", strsignal(signal));
  if (stopHandler) stopHandler();
  scriptStop();
  hostShutdown();
  lockFileRelease(driveLock);
  std::fflush(nullptr);
  // Not exit(): this runs deep inside the program, whose statics stay in use.
  std::_Exit(128 + signal);
}

void platformSetStopHandler(void (*handler)()) {
  stopHandler = handler;
}

void platformRaiseStopSignal(int signal) {
  onStopSignal(signal);
}

void platformReportFatal(PlatformFatal what) {
  switch (what) {
    case FATAL_NO_MEMORY:
      std::fprintf(stderr, "kvor: not enough memory for the program (--memory-limit %u)\n",
                   configuredMemoryLimit_bytes);
      break;
    case FATAL_NO_EMS:
      std::fprintf(stderr, "kvor: no expanded memory (--ems-pages 0); the program needs at "
                           "least 64 pages\n");
      break;
    case FATAL_FEW_EMS_PAGES:
      std::fprintf(stderr, "kvor: too few expanded memory pages (--ems-pages %u); the program "
                           "needs at least 64\n",
                   static_cast<unsigned>(configuredEmsPages));
      break;
  }
}

void platformPresent() {
  scriptOnPresent();
  // Busy loops (a download) call this for every serial byte; pumping the
  // window a hundred times a second keeps it alive at no cost worth noting.
  // A picture that is due is shown at once, though: the idle wait ends at
  // its time and would otherwise spin until the pump interval is over.
  uint64_t now = clockRealMs();
  const Presenter* shown = presenter.load();
  const bool pumpDue = lastPumpMs == 0 || now - lastPumpMs >= PUMP_INTERVAL_MS;
  if (!pumpDue && shown->dueMs() > now) return;
  if (pumpDue) {
    lastPumpMs = now;
    shown->pump();
  }
  shown->present(true);
}

constexpr uint64_t BUSY_PRESENT_INTERVAL_MS = 250;

void platformPresentWhileBusy() {
  // Only a loop that keeps the idle wait away for long needs this: one that
  // returns to it (an exchange while measuring) is shown from there.
  static uint64_t lastMs = 0;
  uint64_t now = clockRealMs();
  const uint64_t last = lastMs > lastPumpMs ? lastMs : lastPumpMs;
  if (last != 0 && now - last < BUSY_PRESENT_INTERVAL_MS) return;
  lastMs = now;
  scriptOnPresent();
  const Presenter* shown = presenter.load();
  shown->pump();
  shown->present(false);
}

bool platformCloseRequested() {
  return closeRequested;
}

void platformClearCloseRequest() {
  closeRequested = false;
}

PlatformRefusal platformStartRefusal(const char** detail) {
  if (detail) *detail = refusalDetail.c_str();
  return refusal;
}

const char* platformProgramDirectory() {
  return "C:\\";
}

namespace {

// The first window row that is available and opens; nullptr with the reason
// of the last one tried.
const Presenter* openWindow(std::span<const Presenter* const> table, int scale,
                            std::string& error) {
  error = "no window presenter";
  for (const Presenter* row : table) {
    if (std::strcmp(row->name, HEADLESS_PRESENTER.name) == 0 || !row->available()) continue;
    if (row->create(scale, error)) return row;
  }
  return nullptr;
}

}  // namespace

int platformMain(int argc, char** argv, int (*program)(), const PlatformHost& host) {
  HostOptions options;
  std::string error;
  if (!hostParseOptions(argc, argv, options, error)) {
    printUsageError("kvor", error);
    return 2;
  }
  if (options.help) return printProgramText("kvor", hostUsage());
  if (options.version) return printProgramText("kvor", programVersionText("kvor"));

  std::vector<ScriptStep> steps;
  if (!options.script.empty()) {
    std::string text;
    if (!readFile(options.script, text)) return fail("cannot read script " + options.script);
    if (!scriptParse(text, steps, error)) return fail(options.script + ": " + error);
  }

  namespace fs = std::filesystem;
  std::string directoryC;
  for (const HostDrive& d : options.drives) {
    std::error_code ec;
    if (!fs::is_directory(d.directory, ec))
      return fail("--drive " + std::string(1, d.letter) + ": " + d.directory +
                  " is not a directory");
    std::string absolute = fs::absolute(d.directory, ec).string();
    dosMapDrive(d.letter, absolute.c_str());
    if (d.letter == 'C') directoryC = absolute;
  }
  refusal = REFUSAL_NONE;
  refusalDetail.clear();
  if (directoryC.empty()) {
    std::string home = homeDirectory();
    std::error_code ec;
    if (home.empty()) {
      refuse(REFUSAL_DRIVE_C, "$HOME",
             "no home directory for drive C: (set HOME or use --drive C=DIR)");
    } else {
      fs::create_directories(home, ec);
      if (!fs::is_directory(home)) {
        const std::string reason = ec ? ec.message() : "not a directory";
        refuse(REFUSAL_DRIVE_C, home + ": " + reason,
               "drive C: (" + home + ") cannot be made: " + reason);
      } else {
        dosMapDrive('C', home.c_str());
        directoryC = home;
      }
    }
  }

  bool com1 = false;
  for (const HostCom& c : options.coms) {
    if (!serialCheckDevice(c.device.c_str()))
      return fail("--com " + std::to_string(c.port) + "=" + c.device + ": " + serialLastError());
    serialMapDevice(c.port, c.device.c_str());
    if (c.port == 1) com1 = true;
  }
  // Mapped even while no station runs: the ports are looked for again when
  // the program dialog opens and when a measurement starts. The link's
  // directory is made and held now, so that nobody else can plant one.
  if (!com1) {
    std::string reason;
    if (!xdgPreparePrivateDirectory(xdgLinkDirectory(), reason))
      refuse(REFUSAL_LINK_DIRECTORY, reason,
             "the directory of the station's link cannot be used: " + reason +
                 " (or give --com 1=DEVICE)");
    else
      serialMapDevice(1, serialDefaultStationLink());
  }

  // One program per drive C:, which holds its configuration and data files.
  if (!directoryC.empty()) {
    const std::string lockPath = directoryC + "/.kvor.lock";
    bool heldByOther = false, readOnly = false;
    driveLock = lockFileAcquire(lockPath, error, &heldByOther, &readOnly);
    if (driveLock < 0 && readOnly) {
      // Two programs cannot damage files on a drive that neither can write.
      std::fprintf(stderr,
                   "kvor: drive C: (%s) is read-only; running without the lock that keeps a "
                   "second kvor away\n",
                   directoryC.c_str());
    } else if (driveLock < 0 && heldByOther) {
      const std::string pid = error.rfind("held by process ", 0) == 0 ? error.substr(16) : "";
      refuse(REFUSAL_ANOTHER_INSTANCE, pid,
             "another kvor already runs on drive C: (" + directoryC + "): " + error);
    } else if (driveLock < 0) {
      refuse(REFUSAL_DRIVE_C, directoryC + ": " + error,
             "drive C: (" + directoryC + ") cannot be used: " + error);
    }
  }

  configuredEmsPages = options.emsPages;
  configuredMemoryLimit_bytes = options.memoryLimit_bytes;
  emsConfigure(options.emsPages);
  farSetLimit(options.memoryLimit_bytes);
  if (options.virtualTime) clockUseVirtual(true);

  installStopSignals();
  const Presenter* shown = options.headless ? nullptr
                                            : openWindow(host.presenters, options.scale, error);
  // A refusal is shown where there is a screen to show it on and someone (or
  // a script) to confirm it; otherwise stderr has said it.
  if (refusal != REFUSAL_NONE && options.script.empty() && !shown) {
    lockFileRelease(driveLock);
    return 1;
  }
  if (!options.headless && !shown) {
    if (options.script.empty()) {
      std::fprintf(stderr,
                   "kvor: no display found (%s).\n"
                   "kvor: run it in a desktop session or under xvfb-run, or give --headless.\n",
                   error.c_str());
      lockFileRelease(driveLock);
      return 1;
    }
    std::fprintf(stderr, "kvor: no display found (%s); the script runs headless.\n",
                 error.c_str());
  }
  if (!shown) {
    shown = presenterByName(host.presenters, HEADLESS_PRESENTER.name);
    if (!shown || !shown->create(options.scale, error)) shown = &HEADLESS_PRESENTER;
  }
  presenterUse(shown);
  scriptSetShotWriter(host.writeScreenshot);

  closeRequested = false;
  if (!options.script.empty()) scriptStart(std::move(steps), ScriptEnd::EXIT_PROCESS);
  int result = program();
  int scriptResult = scriptExitCode();
  scriptStop();
  hostShutdown();
  lockFileRelease(driveLock);
  driveLock = -1;
  return scriptResult != 0 ? scriptResult : result;
}
