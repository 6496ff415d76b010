// kvor-station: a simulated measuring station on a pseudo-terminal.

#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "platform/lock.h"
#include "platform/options.h"
#include "platform/pty.h"
#include "platform/serial.h"
#include "platform/xdg.h"
#include "sim/calendar.h"
#include "sim/control.h"
#include "sim/model.h"
#include "sim/wire.h"

namespace {

// One byte of 8N1 at 9600 baud: ten bit times.
constexpr double BYTE_US = 10.0 * 1e6 / 9600.0;
// Measured on the host clock, whatever --speed says. A killed process loses the changes made since
// the last save, about ten seconds of them.
constexpr int64_t SAVE_EVERY_US = 10'000'000;
constexpr int64_t CONTROL_CHECK_US = 1'000'000;
// Upper limit of one wait, so that the control file and the periodic save get their turn on a
// silent line.
constexpr int64_t IDLE_WAIT_US = 500'000;
// A wake-up comes this late at worst; the last byte of a reply is waited for
// the rest of the way on the clock, so that it leaves on its time.
constexpr int64_t LAST_BYTE_WAKE_US = 250;
// How long after a reply the line is watched without sleeping (paced).
constexpr int64_t REQUEST_WATCH_US = 600;
// Counted from the moment the last reply byte has been written, to let the program read it.
constexpr int64_t DISCONNECT_DELAY_US = 100'000;

// Must keep its "%s": main replaces the first one with the default link path, and
// std::string::replace throws when none is found.
const char* HELP =
    "Usage: kvor-station [options]\n"
    "A simulated measuring station with 16 inputs on a pseudo-terminal. It prints\n"
    "the slave device on the first line of its output and keeps a symbolic link to\n"
    "it while it runs; attach the program with  kvor --com 1=PATH.\n"
    "\n"
    "  --link PATH          the link to the pseudo-terminal, in a directory that\n"
    "                       exists (default: the one the program looks for,\n"
    "                       %s)\n"
    "  --state FILE         the station's battery-backed memory (default:\n"
    "                       ${XDG_STATE_HOME:-~/.local/state}/kvor-station/state)\n"
    "  --control FILE       signals of the inputs, re-read when it changes; lines\n"
    "                       \"<1..16|*> value N\", \"ramp LOW HIGH PERIOD_S\",\n"
    "                       \"sine MEAN AMPLITUDE PERIOD_S\", \"noise MEAN AMPLITUDE\",\n"
    "                       \"auto\" (counts: 10000 = 10 V or 20 mA)\n"
    "  --speed N            station time runs N times faster (default 1)\n"
    "  --pace               deliver and accept bytes at 9600 baud (1.04 ms a byte)\n"
    "  --strict-ack         every acknowledgement drops the oldest sample, whether\n"
    "                       or not it was offered since the last one\n"
    "\n"
    "Faults (RATE is a probability 0..1 per reply or request, per byte for\n"
    "--lose-request-bytes):\n"
    "  --noise RATE         noise bytes before the sync byte of a reply\n"
    "  --noise-bytes N      that many noise bytes (default 1..40 at random)\n"
    "  --bad-checksum RATE  a reply with a wrong checksum\n"
    "  --wrong-code RATE    a reply with another command code\n"
    "  --wrong-length RATE  a reply with one payload byte too many\n"
    "  --drop RATE          a request that gets no reply\n"
    "  --silence N          the first N requests get no reply\n"
    "  --lose-ack RATE      an acknowledgement is answered but not applied, so the\n"
    "                       same sample is offered again\n"
    "  --lose-request-bytes RATE\n"
    "                       each byte of a request is lost with this probability\n"
    "  --disconnect-after N the line goes away after N replies (once); a new\n"
    "                       pseudo-terminal follows after --reconnect-ms (1000)\n"
    "  --seed N             seed of the fault choices (default 1)\n"
    "  -h, --help           this text\n"
    "  --version            the version of the program\n"
    "\n"
    "Options take their value as --option VALUE or --option=VALUE. One station\n"
    "runs per state file and per link.\n";

// An empty link or state means that none was given; main fills in the default after parsing. An
// empty control switches the control file off.
struct Options {
  std::string link;
  std::string state;
  std::string control;
  double speed = 1;
  bool pace = false;
  bool strictAck = false;
  int reconnect_ms = 1000;
  StationFaults faults;
};

// Monotonic, for pacing and waiting: a change of the host's date does not disturb it. It means
// nothing to another run, so the state file holds wallMs instead.
int64_t steadyUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The host's local time as station calendar milliseconds.
int64_t localCalendarMs() {
  std::time_t t = std::time(nullptr);
  std::tm local = *std::localtime(&t);
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return calendarToMs({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec});
}

// ${XDG_STATE_HOME:-$HOME/.local/state}/kvor-station/state. A memory left in
// the former place (under $XDG_DATA_HOME) is moved here, so that no queue is
// lost; where it cannot be moved, or a station still runs on it, it stays in
// use where it is.
std::string defaultStatePath() {
  namespace fs = std::filesystem;
  std::string stateBase = xdgBaseDirectory("XDG_STATE_HOME", ".local/state");
  // With neither the variable nor a home directory to go by, the memory lands under the current
  // directory.
  if (stateBase.empty()) stateBase = ".";
  const std::string path = stateBase + "/kvor-station/state";
  const std::string dataBase = xdgBaseDirectory("XDG_DATA_HOME", ".local/share");
  if (dataBase.empty()) return path;
  const std::string former = dataBase + "/kvor-station/state";
  std::error_code ec;
  // A memory already at the new place wins, and the former one is then left untouched.
  if (former == path || fs::exists(path, ec) || !fs::is_regular_file(former, ec)) return path;
  std::string reason;
  // The same lock name that prepareFiles uses. If a station still holds it, the former path is
  // returned and prepareFiles reports the conflict there.
  const int formerLock = lockFileAcquire(former + ".lock", reason);
  if (formerLock < 0) return former;
  fs::create_directories(fs::path(path).parent_path(), ec);
  // Overwrites the error of the step before. That loses nothing: without the directory the rename
  // fails as well.
  fs::rename(former, path, ec);
  // Released on both outcomes, because prepareFiles takes the lock of the returned path itself and
  // would otherwise find it held.
  lockFileRelease(formerLock);
  if (ec) {
    std::fprintf(stderr, "kvor-station: cannot move %s to %s (%s); using it where it is\n",
                 former.c_str(), path.c_str(), ec.message().c_str());
    return former;
  }
  std::fprintf(stderr, "kvor-station: moved the station's memory from %s to %s\n",
               former.c_str(), path.c_str());
  return path;
}

// The whole text must be a number: "12x" and an empty text fail, "1e3" gives 1000. The output is
// written even on failure, so callers parse into a local variable first.
bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == 0;
}

// Option handlers: each takes the value or says what it should be.
CommandOption rateOption(const char* name, double& field) {
  // The handler keeps a reference to the field, which must outlive the option table. An empty
  // string as result means accepted; otherwise it is the message.
  return {name, true, [&field](const char* v) {
            double d = 0;
            if (!number(v, d) || d < 0 || d > 1)
              return "needs a probability from 0 to 1, not \"" + std::string(v) + "\"";
            field = d;
            return std::string();
          }};
}

CommandOption countOption(const char* name, int& field) {
  return {name, true, [&field](const char* v) {
            double d = 0;
            // The limit of 1e9 is tested before the cast, so a huge value never reaches int. 2.5
            // fails because its cast gives 2.
            if (!number(v, d) || d < 0 || d > 1e9 || d != static_cast<int>(d))
              return "needs a whole number, not \"" + std::string(v) + "\"";
            field = static_cast<int>(d);
            return std::string();
          }};
}

CommandOption textOption(const char* name, std::string& field) {
  return {name, true, [&field](const char* v) {
            // An empty path is refused because main reads an empty field as "not given".
            if (!*v) return std::string("needs a path");
            field = v;
            return std::string();
          }};
}

CommandLineResult parseOptions(int argc, char** argv, Options& o, std::string& error) {
  // countOption works on an int, so the seed goes through this copy and is written back after
  // parsing. Without --seed the preset value returns unchanged.
  int seed = static_cast<int>(o.faults.seed);
  const std::vector<CommandOption> table = {
      textOption("link", o.link),
      textOption("state", o.state),
      textOption("control", o.control),
      {"speed", true,
       [&o](const char* v) {
         double d = 0;
         if (!number(v, d) || d <= 0 || d > 1e7)
           return "needs a number above 0 up to 10000000, not \"" + std::string(v) + "\"";
         o.speed = d;
         return std::string();
       }},
      flagOption("pace", o.pace),
      flagOption("strict-ack", o.strictAck),
      rateOption("noise", o.faults.noiseRate),
      countOption("noise-bytes", o.faults.noiseBytes),
      rateOption("bad-checksum", o.faults.badChecksumRate),
      rateOption("wrong-code", o.faults.wrongCodeRate),
      rateOption("wrong-length", o.faults.wrongLengthRate),
      rateOption("drop", o.faults.silenceRate),
      countOption("silence", o.faults.silentRequests),
      rateOption("lose-ack", o.faults.lostAckRate),
      rateOption("lose-request-bytes", o.faults.lostRequestByteRate),
      countOption("disconnect-after", o.faults.disconnectAfter),
      countOption("reconnect-ms", o.reconnect_ms),
      countOption("seed", seed),
  };
  CommandLineResult result = parseCommandLine(argc, argv, table, error);
  o.faults.seed = static_cast<uint32_t>(seed);
  return result;
}

// The link's and the state's directories: those of the defaults are made,
// those of given paths must exist. Then one station per state file and per
// link. false with the reason.
bool prepareFiles(Options& o, bool defaultLink, bool defaultState, int locks[2],
                  std::string& error) {
  namespace fs = std::filesystem;
  // The path is a reference into the options. The order matters below: index 0 is the state file,
  // index 1 the link.
  struct Target {
    std::string& path;
    bool isDefault;
    const char* option;
    const char* what;
  } targets[2] = {{o.state, defaultState, "--state", "state file"},
                  {o.link, defaultLink, "--link", "link"}};
  for (int i = 0; i < 2; ++i) {
    Target& t = targets[i];
    fs::path parent = fs::path(t.path).parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    // Only the default link gets a private directory; a default state directory is simply created.
    if (t.isDefault && i == 1) {
      std::string reason;
      if (!xdgPreparePrivateDirectory(parent.string(), reason)) {
        error = "the link's directory cannot be used: " + reason;
        return false;
      }
    } else if (t.isDefault) {
      // Its error is not looked at here, since the directory test that follows catches a failure.
      fs::create_directories(parent, ec);
    }
    if (!fs::is_directory(parent, ec)) {
      error = std::string(t.option) + " " + t.path + ": the directory " + parent.string() +
              " does not exist";
      return false;
    }
    if (fs::is_directory(t.path, ec)) {
      error = std::string(t.option) + " " + t.path + " is a directory";
      return false;
    }
    std::string reason;
    // Lies beside the file itself. Nothing here gives it back after success, so it is meant to
    // last as long as the process.
    locks[i] = lockFileAcquire(t.path + ".lock", reason);
    if (locks[i] < 0) {
      // The wording carries meaning: main recognises a message that begins with "another" and
      // picks the exit status by it.
      if (reason.rfind("held by", 0) == 0) {
        error = std::string("another kvor-station uses the ") + t.what + " " + t.path + " (" +
                reason + ")";
      } else {
        error = std::string(t.option) + " " + t.path + ": " + reason;
      }
      return false;
    }
  }
  std::error_code ec;
  if (std::filesystem::exists(o.state, ec)) {
    // Opening for append tests write access without changing the contents. A missing file is not
    // tried, because opening would create it empty.
    std::ofstream probe(o.state, std::ios::binary | std::ios::app);
    if (!probe) {
      error = "--state " + o.state + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Replaces whatever the vector held. When the file cannot be opened the vector stays as it was,
// and loadState relies on that to tell a missing file from a damaged one.
bool readFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The battery-backed memory is replaced whole, as every file the programs write.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data) {
  std::error_code ec;
  std::filesystem::path p(path);
  // Repeated at each save, in case the directory disappeared while the station ran. A failure
  // shows up in the write that follows.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  return hostWriteFileWhole(path, std::string(data.begin(), data.end()));
}

// Joins the simulated station to its line: run moves bytes between the pseudo-terminal and the
// wire, which works on the model. Two clocks meet here, host microseconds for the line and station
// milliseconds for the model, and modelNow converts between them. The wire points at the model
// beside it, so a copied or moved Station would still refer to the old one.
struct Station {
  Options options;
  StationModel model;
  StationWire wire{&model};
  PtyDevice pty;
  // This and the next field form a pair set by loadState: the station time and the host time of
  // the same moment. modelNow has no meaning before that.
  int64_t modelStart_ms = 0;
  int64_t steadyStart_us = 0;
  int64_t lineFree_us = 0;  // the wire is busy until then (paced)
  int64_t txNext_us = 0;    // when the next reply byte has crossed the wire (paced)
  std::filesystem::file_time_type controlTime{};
  bool controlSeen = false;
  // Zero means that no disconnection is pending.
  int64_t disconnectAt_us = 0;
  int64_t lastReplyEnd_us = 0;  // when the last reply byte left (paced)

  // Only the time since the start is scaled. At --speed 60 one host second, 1000000 us, adds 60000
  // ms.
  int64_t modelNow(int64_t steady_us) const {
    return modelStart_ms +
           static_cast<int64_t>(double(steady_us - steadyStart_us) / 1000.0 * options.speed);
  }

  bool openLine() {
    if (!ptyOpen(pty)) {
      std::fprintf(stderr, "kvor-station: cannot create a pseudo-terminal\n");
      return false;
    }
    // A missing link is only reported, since the line can still be reached by the device path
    // printed next.
    if (!ptyMakeLink(options.link.c_str(), pty.slavePath)) {
      std::fprintf(stderr, "kvor-station: cannot make the link %s\n", options.link.c_str());
    }
    std::printf("%s\n", pty.slavePath);
    // Output to a pipe is buffered; without the flush a script waiting for the device path would
    // not get it.
    std::fflush(stdout);
    std::fprintf(stderr, "kvor-station: %s -> %s\n", options.link.c_str(), pty.slavePath);
    wire.resetLine();
    return true;
  }

  void closeLine() {
    // Done while the device is still open and its path is still at hand.
    ptyRemoveLink(options.link.c_str(), pty.slavePath);
    ptyClose(pty);
  }

  void loadState() {
    std::vector<uint8_t> data;
    int64_t savedNow = 0, savedWall = 0;
    const int64_t wall = wallMs();
    if (readFile(options.state, data) && model.load(data, savedNow, savedWall)) {
      // Time went on while the station was away, as for battery-backed memory.
      const int64_t away = wall > savedWall ? wall - savedWall : 0;
      modelStart_ms = savedNow + away;
      const size_t before = model.queue.size();
      model.advance(modelStart_ms);
      std::fprintf(stderr, "kvor-station: state %s, %zu samples waiting (%zu new)\n",
                   options.state.c_str(), model.queue.size(), model.queue.size() - before);
    } else {
      // A missing or empty file starts fresh in silence; only contents that cannot be loaded are
      // reported.
      if (!data.empty()) {
        std::fprintf(stderr, "kvor-station: %s is not a station state; starting fresh\n",
                     options.state.c_str());
      }
      modelStart_ms = wall;
      model.reset(modelStart_ms, localCalendarMs());
    }
    // Set after either branch, so that the option of this run holds whatever was loaded.
    model.strictAck = options.strictAck;
    steadyStart_us = steadyUs();
  }

  void saveState() {
    std::vector<uint8_t> data;
    const int64_t now = modelNow(steadyUs());
    // The model is brought up to the very time that is stored with it. The wall time beside it
    // lets loadState work out how long the station was away.
    model.advance(now);
    model.save(now, wallMs(), data);
    if (!writeFileAtomically(options.state, data)) {
      std::fprintf(stderr, "kvor-station: cannot write %s\n", options.state.c_str());
    }
  }

  void checkControl() {
    if (options.control.empty()) return;
    std::error_code ec;
    auto t = std::filesystem::last_write_time(options.control, ec);
    // A control file that is missing or was removed keeps the present signals; it is looked for
    // again at the next check.
    if (ec || (controlSeen && t == controlTime)) return;
    // Remembered before the file is parsed, so a faulty text is reported once and not at every
    // check until it changes.
    controlSeen = true;
    controlTime = t;
    std::vector<uint8_t> data;
    if (!readFile(options.control, data)) return;
    ControlSettings settings;
    int line = 0;
    if (!controlParse(std::string(data.begin(), data.end()), settings, line)) {
      std::fprintf(stderr, "kvor-station: %s line %d not understood; kept the signals\n",
                   options.control.c_str(), line);
      // The settings are a local copy and are dropped here, because a failed parse leaves them
      // unspecified.
      return;
    }
    const int64_t now = modelNow(steadyUs());
    for (int i = 0; i < SIM_INPUTS; ++i) {
      InputSignal s = settings.signals[i];
      // An input the file does not name loses its earlier setting and gets a default signal of its
      // own. The first has a period of 120 s and seed 1, the sixteenth 570 s and seed 16, so they
      // do not run in step.
      if (!settings.given[i]) {
        s = InputSignal();
        s.period_s = 120 + 30 * i;
        s.seed = static_cast<uint32_t>(i + 1);
      }
      model.setSignal(i, s, now);
    }
  }

  // Moves reply bytes to the line; in paced mode only those whose time came.
  bool flushOutput(int64_t now_us) {
    while (!wire.output.empty()) {
      uint8_t chunk[512];
      int n = 0;
      if (options.pace) {
        // Byte n is due n byte times after txNext_us. If the clock is 2100 us past it, the bytes
        // due at 0, 1041 and 2083 us go out and the one at 3125 waits.
        while (n < static_cast<int>(sizeof chunk) && n < static_cast<int>(wire.output.size()) &&
               txNext_us + static_cast<int64_t>(n * BYTE_US) <= now_us) {
          ++n;
        }
        if (n == 0) return true;
      } else {
        n = wire.output.size() < sizeof chunk ? static_cast<int>(wire.output.size())
                                              : static_cast<int>(sizeof chunk);
      }
      for (int i = 0; i < n; ++i) chunk[i] = wire.output[static_cast<size_t>(i)];
      int written = ptyWrite(pty, chunk, n);
      if (written < 0) return false;
      // The line takes nothing at the moment. The bytes stay queued and run tries again on a later
      // pass.
      if (written == 0) return true;
      // A write may take only part of the chunk, so just that part leaves the queue.
      wire.output.erase(wire.output.begin(), wire.output.begin() + written);
      if (options.pace && wire.output.empty()) lastReplyEnd_us = steadyUs();
      if (options.pace) {
        // Reckoned from the schedule and not from the clock, so a late wake-up does not push back
        // the rest of the reply. Three bytes sent from time T give T + 2083 here and T + 3124 for
        // the next byte.
        lineFree_us = txNext_us + static_cast<int64_t>((written - 1) * BYTE_US);
        txNext_us = lineFree_us + static_cast<int64_t>(BYTE_US);
      }
    }
    return true;
  }

  void takeInput(const uint8_t* bytes, int n, int64_t now_us) {
    // Noted before the bytes are handed over, since they may produce a reply. A reply already on
    // its way keeps its own schedule.
    const bool idle = wire.output.empty();
    for (int i = 0; i < n; ++i) {
      if (options.pace) {
        // Bytes read together are spread over the wire's time. On a free line three of them count
        // as arrived 1041, 2082 and 3123 us from now.
        if (lineFree_us < now_us) lineFree_us = now_us;
        lineFree_us += static_cast<int64_t>(BYTE_US);
      }
      const int64_t at_us = options.pace ? lineFree_us : now_us;
      wire.receive(bytes[i], modelNow(at_us), at_us / 1000);
    }
    if (options.pace && idle && !wire.output.empty()) {
      // The first reply byte needs one byte time after the end of the request: in the example
      // above it is due at 4164 us.
      txNext_us = (lineFree_us > now_us ? lineFree_us : now_us) + static_cast<int64_t>(BYTE_US);
    }
  }

  // Sleeps in slices of 20 ms so that a stop signal is noticed soon. Returns false when one has
  // come, also at the very end of the wait.
  bool sleepUnlessStopped(int ms) {
    const int64_t end = steadyUs() + int64_t(ms) * 1000;
    while (!ptyStopRequested() && steadyUs() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !ptyStopRequested();
  }

  // The state comes first because checkControl needs the station time it sets; the line opens
  // last, so that the first request meets a ready model. Each pass writes what is due, waits,
  // reads, and then does the periodic work.
  int run() {
    loadState();
    checkControl();
    if (!openLine()) return 1;
    int64_t lastSave = steadyUs(), lastControl = lastSave;
    while (!ptyStopRequested()) {
      int64_t now = steadyUs();
      if (!flushOutput(now)) {
        std::fprintf(stderr, "kvor-station: the pseudo-terminal broke; making a new one\n");
        // A broken line is replaced under the same link while the model keeps its queue. The two
        // similar branches below do the same.
        closeLine();
        if (!openLine()) return 1;
        continue;
      }
      // The last reply gets time to be read before the line goes away.
      if (wire.disconnectDue && wire.output.empty() && disconnectAt_us == 0) {
        disconnectAt_us = now + DISCONNECT_DELAY_US;
      }
      if (disconnectAt_us != 0 && now >= disconnectAt_us) {
        disconnectAt_us = 0;
        std::fprintf(stderr, "kvor-station: disconnecting after %u replies\n", wire.repliesSent);
        closeLine();
        wire.disconnectDue = false;
        // Switches the fault off, so that it happens once and the new line stays.
        wire.faults.disconnectAfter = 0;
        if (!sleepUnlessStopped(options.reconnect_ms) || !openLine()) break;
        continue;
      }
      int64_t timeout = IDLE_WAIT_US;
      if (disconnectAt_us != 0) timeout = disconnectAt_us - now;
      // Paced, the wait lasts until the next byte is due. Unpaced, bytes are left only when the
      // line was full, so it is tried again after 1 ms.
      if (!wire.output.empty()) timeout = options.pace ? txNext_us - steadyUs() : 1000;
      // Right after a reply the next request is on its way: a station's
      // firmware polls its port, and a wake-up would make it answer late.
      if (options.pace && wire.output.empty() && now < lastReplyEnd_us + REQUEST_WATCH_US)
        timeout = 0;
      if (options.pace && wire.output.size() == 1) {
        // The program's next request waits for this byte: a wire delivers it
        // on time, not a wake-up late.
        if (timeout <= LAST_BYTE_WAKE_US) {
          while (steadyUs() < txNext_us && !ptyStopRequested()) {
          }
          continue;
        }
        timeout -= LAST_BYTE_WAKE_US;
      }
      if (timeout < 0) timeout = 0;
      // Only a negative result matters. After a timeout the read below is tried as well and may
      // find nothing.
      int r = ptyWait(pty, false, timeout);
      if (r < 0) {
        std::fprintf(stderr, "kvor-station: the pseudo-terminal broke; making a new one\n");
        closeLine();
        if (!openLine()) return 1;
        continue;
      }
      // Taken anew because the wait may have been long; takeInput uses it as the arrival time of
      // the bytes.
      now = steadyUs();
      uint8_t buffer[512];
      int n = ptyRead(pty, buffer, sizeof buffer);
      if (n < 0) {
        std::fprintf(stderr, "kvor-station: the pseudo-terminal broke; making a new one\n");
        closeLine();
        if (!openLine()) return 1;
        continue;
      }
      if (n > 0) takeInput(buffer, n, now);
      if (now - lastControl >= CONTROL_CHECK_US) {
        checkControl();
        lastControl = now;
      }
      if (now - lastSave >= SAVE_EVERY_US) {
        saveState();
        lastSave = now;
      }
    }
    // The line goes first, so that no request can still change the model after the final save.
    closeLine();
    saveState();
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Static, so that the model keeps its address for the wire that points at it.
  static Station station;
  Options& o = station.options;
  std::string error;
  switch (parseOptions(argc, argv, o, error)) {
    case COMMAND_LINE_HELP: {
      std::string text = HELP;
      text.replace(text.find("%s"), 2, serialDefaultStationLink());
      return printProgramText("kvor-station", text);
    }
    case COMMAND_LINE_VERSION:
      return printProgramText("kvor-station", programVersionText("kvor-station"));
    case COMMAND_LINE_ERROR:
      printUsageError("kvor-station", error);
      return 2;
    case COMMAND_LINE_RUN:
      break;
  }
  // Noted before the defaults are filled in, because prepareFiles creates directories only for
  // default paths.
  const bool defaultLink = o.link.empty(), defaultState = o.state.empty();
  if (defaultLink) o.link = serialDefaultStationLink();
  if (defaultState) o.state = defaultStatePath();
  int locks[2] = {-1, -1};
  if (!prepareFiles(o, defaultLink, defaultState, locks, error)) {
    std::fprintf(stderr, "kvor-station: %s\n", error.c_str());
    // Status 1 says that another station holds the file or link, 2 that a path cannot be used.
    return error.rfind("another", 0) == 0 ? 1 : 2;
  }
  // The faults are known only after parsing, so the wire is built again with them, on the same
  // model.
  station.wire = StationWire(&station.model, o.faults);
  // Paced bytes leave on their time; the default slack would make each late.
  if (o.pace) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // Comes before the loading of the state, so a signal during that time is seen by the loop and
  // still ends in an orderly save.
  ptyInstallStopSignals();
  const int status = station.run();
  // Ended by a stop signal: the shell's convention, as kvor has it.
  return ptyStopSignal() != 0 ? 128 + ptyStopSignal() : status;
}
