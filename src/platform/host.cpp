// Host start-up: options, drive and COM maps, the presenter (window or
// headless), the waits of the program thread, then the program.

#include "platform/host.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_internal.h"
#include "platform/host_options.h"
#include "platform/host_script.h"
#include "platform/host_sdl.h"
#include "platform/memory.h"
#include "platform/serial.h"

namespace {

// Longest single wait, so that a lost wake-up costs little.
constexpr uint64_t MAX_WAIT_MS = 250;

struct HeadlessWait {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;
};

HeadlessWait headless;
bool closeRequested = false;

int fail(const std::string& message) {
  std::fprintf(stderr, "kvor: %s\n", message.c_str());
  return 2;
}

// ${XDG_DATA_HOME:-$HOME/.local/share}/kvor; empty when there is no home.
std::string homeDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/kvor";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/kvor";
  return "";
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return !in.bad();
}

bool deviceExists(const char* path) {
  struct stat st {};
  return path && *path && stat(path, &st) == 0;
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
  if (sdlPresenterIsOpen()) {
    sdlPresenterWait(static_cast<uint32_t>(wait));
    return;
  }
  std::unique_lock<std::mutex> guard(headless.lock);
  headless.wake.wait_for(guard, std::chrono::milliseconds(wait), [] { return headless.woken; });
  headless.woken = false;
}

uint64_t hostPresentDueMs() {
  return sdlPresenterDueMs();
}

void hostWake() {
  {
    std::lock_guard<std::mutex> guard(headless.lock);
    headless.woken = true;
  }
  headless.wake.notify_one();
}

void hostRequestClose() {
  closeRequested = true;
  hostWake();
}

void hostShutdown() {
  sdlPresenterClose();
  SDL_Quit();
}

constexpr uint64_t PUMP_INTERVAL_MS = 10;

void platformPresent() {
  scriptOnPresent();
  if (!sdlPresenterIsOpen()) return;
  // Busy loops (a download) call this for every serial byte; pumping the
  // window a hundred times a second keeps it alive at no cost worth noting.
  // A picture that is due is shown at once, though: the idle wait ends at
  // its time and would otherwise spin until the pump interval is over.
  static uint64_t lastPumpMs = 0;
  uint64_t now = clockRealMs();
  if (now - lastPumpMs < PUMP_INTERVAL_MS && lastPumpMs != 0 && sdlPresenterDueMs() > now) return;
  lastPumpMs = now;
  sdlPresenterPump();
  sdlPresenterRefresh(true);
}

bool platformCloseRequested() {
  return closeRequested;
}

void platformClearCloseRequest() {
  closeRequested = false;
}

const char* platformProgramDirectory() {
  return "C:\\";
}

int platformMain(int argc, char** argv, int (*program)()) {
  HostOptions options;
  std::string error;
  if (!hostParseOptions(argc, argv, options, error))
    return fail(error + " (kvor --help lists the options)");
  if (options.help) {
    std::fputs(hostUsage(), stdout);
    return 0;
  }

  std::vector<ScriptStep> steps;
  if (!options.script.empty()) {
    std::string text;
    if (!readFile(options.script, text)) return fail("cannot read script " + options.script);
    if (!scriptParse(text, steps, error)) return fail(options.script + ": " + error);
  }

  namespace fs = std::filesystem;
  bool driveC = false;
  for (const HostDrive& d : options.drives) {
    std::error_code ec;
    if (!fs::is_directory(d.directory, ec))
      return fail("--drive " + std::string(1, d.letter) + ": " + d.directory +
                  " is not a directory");
    dosMapDrive(d.letter, fs::absolute(d.directory, ec).string().c_str());
    if (d.letter == 'C') driveC = true;
  }
  if (!driveC) {
    std::string home = homeDirectory();
    std::error_code ec;
    if (home.empty()) return fail("no home directory for drive C: (set HOME or use --drive C=DIR)");
    fs::create_directories(home, ec);
    if (!fs::is_directory(home, ec)) return fail("cannot create " + home);
    dosMapDrive('C', home.c_str());
  }

  bool com1 = false;
  for (const HostCom& c : options.coms) {
    serialMapDevice(c.port, c.device.c_str());
    if (c.port == 1) com1 = true;
  }
  if (!com1) {
    const char* link = serialDefaultStationLink();
    if (deviceExists(link)) serialMapDevice(1, link);
  }

  emsConfigure(options.emsPages);
  farSetLimit(options.memoryLimit_bytes);
  if (options.virtualTime) clockUseVirtual(true);

  if (!options.headless && !sdlPresenterOpen(options.scale, error)) {
    std::fprintf(stderr,
                 "kvor: no display found (%s).\n"
                 "kvor: the program runs headless: no window, only script screenshots.\n"
                 "kvor: for a window run it in a desktop session, or under xvfb-run.\n",
                 error.c_str());
  }

  closeRequested = false;
  if (!options.script.empty()) scriptStart(std::move(steps), ScriptEnd::EXIT_PROCESS);
  int result = program();
  int scriptResult = scriptExitCode();
  scriptStop();
  hostShutdown();
  return scriptResult != 0 ? scriptResult : result;
}
