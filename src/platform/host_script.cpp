// The script language and its runner (see host_script.h).

#include "platform/host_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/host_internal.h"
#include "platform/kamenicky.h"

namespace {

// Turns script text into a flat list of steps and plays them to the program from within its own
// keyboard polls. scriptParse builds the list, scriptStart loads it into the one shared runner,
// and two entry points then advance the same position: scriptOnEmptyPoll handles keys, waits and
// shots, while scriptOnPresent moves only waits and shots along, and only on the real clock. When
// the list runs out, the empty poll asks the host to close, and scriptCheckGrace ends a process
// that outlives the grace time. Nothing here locks the runner, so these calls belong on one
// thread.
struct NamedKey {
  const char* name;
  HostKey key;
};

constexpr HostKey plainKey(uint8_t character, uint8_t scan, uint8_t flags = 0) {
  return HostKey{HostKeyAction::KEY, KeyStroke{character, scan}, flags};
}

const NamedKey NAMED_KEYS[] = {
    {"Enter", plainKey(13, 0x1C)},
    {"Esc", plainKey(27, 0x01)},
    {"Tab", plainKey(9, 0x0F)},
    {"ShiftTab", plainKey(0, 0x0F, SHIFT_LEFT)},
    {"Left", plainKey(0, 0x4B)},
    {"Right", plainKey(0, 0x4D)},
    {"Up", plainKey(0, 0x48)},
    {"Down", plainKey(0, 0x50)},
    {"Home", plainKey(0, 0x47)},
    {"End", plainKey(0, 0x4F)},
    {"PgUp", plainKey(0, 0x49)},
    {"PgDn", plainKey(0, 0x51)},
    {"CtrlPgUp", plainKey(0, 0x84, SHIFT_CTRL)},
    {"CtrlPgDn", plainKey(0, 0x76, SHIFT_CTRL)},
    {"Ins", plainKey(0, 0x52)},
    {"Del", plainKey(0, 0x53)},
    {"Backspace", plainKey(8, 0x0E)},
    {"Space", plainKey(' ', 0x39)},
    {"CtrlEnter", plainKey(10, 0x1C, SHIFT_CTRL)},
    {"CtrlEsc", plainKey(27, 0x01, SHIFT_CTRL)},
    {"F1", plainKey(0, 0x3B)},
    {"F2", plainKey(0, 0x3C)},
    {"F3", plainKey(0, 0x3D)},
    {"F4", plainKey(0, 0x3E)},
    {"F5", plainKey(0, 0x3F)},
    {"F6", plainKey(0, 0x40)},
    {"F7", plainKey(0, 0x41)},
    {"F8", plainKey(0, 0x42)},
    {"F9", plainKey(0, 0x43)},
    {"F10", plainKey(0, 0x44)},
    {"PrintScreen", HostKey{HostKeyAction::PRINT_SCREEN, KeyStroke{0, 0}, 0}},
    {"CtrlBreak", HostKey{HostKeyAction::SWALLOW, KeyStroke{0, 0}, SHIFT_CTRL}},
    {"Pause", HostKey{HostKeyAction::SWALLOW, KeyStroke{0, 0}, 0}},
};

// US layout: the unshifted and shifted characters of scan codes 0x02..0x35.
constexpr char US_PLAIN[] = "1234567890-=\0\0qwertyuiop[]\0\0asdfghjkl;'`\0\\zxcvbnm,./";
// Must stay index for index with US_PLAIN, since one index serves both: 'a' and 'A' sit at 28,
// giving scan 0x02 + 28 = 0x1E. The \0 entries hold the places of scan codes without a printable
// character; dropping one would shift every later key.
constexpr char US_SHIFTED[] = "!@#$%^&*()_+\0\0QWERTYUIOP{}\0\0ASDFGHJKL:\"~\0|ZXCVBNM<>?";
constexpr int US_FIRST_SCAN = 0x02;

// next is the index of the first step not yet done. waitUntilMs counts only while waiting is set,
// and finishedAtMs only once finished is set; active and finished are not true together.
struct ScriptRunner {
  std::vector<ScriptStep> steps;
  size_t next = 0;
  bool active = false;
  bool waiting = false;
  uint64_t waitUntilMs = 0;
  bool finished = false;
  uint64_t finishedAtMs = 0;
  int exitCode = 0;
  ScriptEnd end = ScriptEnd::ABORT;
  // A key is handed over only at the second empty poll in a row: a program
  // that empties its keyboard after a key (getKey until 0) sees the first one
  // and stops, so it never throws away a key that a person had not yet typed.
  bool keyArmed = false;
};

ScriptRunner runner;
// Kept outside the runner, so starting or stopping a script leaves the writer in place.
ScriptShotWriter shotWriter = nullptr;

// A failed shot does not stop the script: the steps after it still run, and the failure survives
// as exit code 2.
void takeShot(const ScriptStep& step) {
  if (!shotWriter || !shotWriter(step.file.c_str())) {
    std::fprintf(stderr, "kvor: script line %d: cannot write %s\n", step.line, step.file.c_str());
    runner.exitCode = 2;
  }
}

std::string lineError(int line, const std::string& what) {
  return "script line " + std::to_string(line) + ": " + what;
}

// Decodes UTF-8 into Kamenický codes; false for bad input or a character
// without a code.
bool toKamenicky(const std::string& text, std::string& out, std::string& bad) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    // decodeUtf8 moves i past the character, which is why the loop has no step of its own; start
    // to i is then the exact text to report as bad.
    char32_t c = kam::decodeUtf8(text.data(), text.size(), i);
    int code = c == 0xFFFFFFFF ? -1 : kam::fromUnicode(c);
    // Tab is the one control character let through. Code 0 is refused as well as -1, so no text
    // can carry a zero character.
    if (code <= 0 || (code < 32 && code != 9) || code == 127) {
      bad = text.substr(start, i - start);
      return false;
    }
    out.push_back(static_cast<char>(code));
  }
  return true;
}

// Takes decimal digits only, without sign or spaces. Ten digits at most keep the sum far inside 64
// bits, so the limit test sees the true number; value is left alone on failure.
bool parseNumber(const std::string& s, uint32_t limit, uint32_t& value) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > limit) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Stripping \r as well lets scripts with CRLF line ends parse the same.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

void applyKey(const HostKey& key) {
  switch (key.action) {
    case HostKeyAction::KEY:
      keyboardFeed(key.key, key.shiftFlags);
      break;
    case HostKeyAction::PRINT_SCREEN:
      keyboardPrintScreen();
      break;
    // CtrlBreak and Pause land here: they use up their step but feed nothing to the keyboard.
    default:
      break;
  }
}

}  // namespace

HostKey hostKeyOfCharacter(uint8_t code) {
  if (code == ' ') return plainKey(' ', 0x39);
  if (code == 9) return plainKey(9, 0x0F);
  for (int i = 0; i < static_cast<int>(sizeof US_PLAIN) - 1; ++i) {
    // The test for 0 keeps code 0 from matching a \0 filler entry. As an example of the shifted
    // table, '!' is found at index 0 and becomes scan 0x02 with SHIFT_LEFT.
    if (code != 0 && US_PLAIN[i] == static_cast<char>(code))
      return plainKey(code, static_cast<uint8_t>(US_FIRST_SCAN + i));
    if (code != 0 && US_SHIFTED[i] == static_cast<char>(code))
      return plainKey(code, static_cast<uint8_t>(US_FIRST_SCAN + i), SHIFT_LEFT);
  }
  // Characters that are not on the US layout, such as Czech letters, go out with scan code 0.
  return plainKey(code, 0);
}

bool hostKeyByName(const std::string& name, HostKey& key) {
  for (const NamedKey& k : NAMED_KEYS) {
    if (name == k.name) {
      key = k.key;
      return true;
    }
  }
  std::string code, bad;
  // Names are tried first, so a single character is the fallback; a longer unknown word decodes to
  // more than one code and is refused.
  if (toKamenicky(name, code, bad) && code.size() == 1) {
    key = hostKeyOfCharacter(static_cast<uint8_t>(code[0]));
    return true;
  }
  return false;
}

bool scriptParse(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  int lineNumber = 0;
  size_t pos = 0;
  // The <= gives empty text, or text ending in a newline, one last blank line, which is skipped;
  // pos = end + 1 then passes the size and ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    size_t space = line.find_first_of(" \t");
    std::string command = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : trim(line.substr(space));
    ScriptStep step{ScriptOp::KEY, HostKey{}, 0, "", lineNumber};
    if (command == "key") {
      // The count is whatever follows the last blank: "key PgDn 3" gives name PgDn and count 3.
      // With no blank the whole rest is the name and the count stays 1.
      size_t gap = rest.find_last_of(" \t");
      std::string name = rest;
      uint32_t count = 1;
      if (gap != std::string::npos) {
        name = trim(rest.substr(0, gap));
        if (!parseNumber(rest.substr(gap + 1), 10000, count) || count == 0) {
          error = lineError(lineNumber, "bad key count in \"" + line + "\"");
          return false;
        }
      }
      if (name.empty() || !hostKeyByName(name, step.key)) {
        error = lineError(lineNumber, "unknown key \"" + name + "\"");
        return false;
      }
      // Repeats become separate steps, so each press waits for its own empty polls.
      for (uint32_t i = 0; i < count; ++i) steps.push_back(step);
    } else if (command == "text") {
      if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
        error = lineError(lineNumber, "text needs a quoted string");
        return false;
      }
      std::string raw;
      for (size_t i = 1; i + 1 < rest.size(); ++i) {
        char c = rest[i];
        // i + 2 < rest.size() keeps the closing quote from being taken as escaped: in "a\" the
        // backslash is typed as itself. A backslash before any other character is literal too.
        if (c == '\\' && i + 2 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
          c = rest[++i];
        } else if (c == '"') {
          error = lineError(lineNumber, "unescaped quote inside text");
          return false;
        }
        raw.push_back(c);
      }
      std::string codes, bad;
      if (!toKamenicky(raw, codes, bad)) {
        error = lineError(lineNumber, "character \"" + bad + "\" cannot be typed");
        return false;
      }
      for (char c : codes) {
        step.key = hostKeyOfCharacter(static_cast<uint8_t>(c));
        steps.push_back(step);
      }
    } else if (command == "wait") {
      step.op = ScriptOp::WAIT;
      // The upper limit is 24 hours in milliseconds; 0 is accepted and passes without a pause.
      if (!parseNumber(rest, 86400000, step.wait_ms)) {
        error = lineError(lineNumber, "wait needs milliseconds");
        return false;
      }
      steps.push_back(step);
    } else if (command == "shot") {
      step.op = ScriptOp::SHOT;
      step.file = rest;
      if (step.file.size() >= 2 && step.file.front() == '"' && step.file.back() == '"')
        step.file = step.file.substr(1, step.file.size() - 2);
      if (step.file.empty()) {
        error = lineError(lineNumber, "shot needs a file name");
        return false;
      }
      steps.push_back(step);
    } else {
      error = lineError(lineNumber, "unknown command \"" + command + "\"");
      return false;
    }
  }
  return true;
}

void scriptStart(std::vector<ScriptStep> steps, ScriptEnd end) {
  runner = ScriptRunner{};
  runner.steps = std::move(steps);
  runner.end = end;
  runner.active = true;
}

// Also clears the exit code and the finished flag, so read them before this call.
void scriptStop() {
  runner = ScriptRunner{};
}

int scriptExitCode() {
  return runner.exitCode;
}

bool scriptFinished() {
  return runner.finished;
}

void scriptOnPresent() {
  if (!runner.active || clockIsVirtual()) return;
  if (runner.waiting) {
    if (clockNowMs() < runner.waitUntilMs) return;
    runner.waiting = false;
  }
  while (runner.next < runner.steps.size()) {
    const ScriptStep& step = runner.steps[runner.next];
    // Keys are left in place for scriptOnEmptyPoll, which alone knows that the keyboard is empty.
    if (step.op == ScriptOp::KEY) return;
    ++runner.next;
    if (step.op == ScriptOp::WAIT) {
      if (step.wait_ms == 0) continue;
      runner.waiting = true;
      runner.waitUntilMs = clockNowMs() + step.wait_ms;
      return;
    }
    takeShot(step);
  }
}

// True means something moved: a key step was applied, virtual time advanced, or the script ended.
// False means this poll brought nothing.
bool scriptOnEmptyPoll() {
  if (!runner.active) return false;
  if (runner.waiting) {
    uint64_t now = clockNowMs();
    if (now < runner.waitUntilMs) {
      if (!clockIsVirtual()) return false;
      // Program time moves on at the pace of its polls, one tick at a time.
      uint64_t until = timerNextTickMs();
      // Stops the clock exactly at the end of the wait: at 100 with the wait ending at 130 and the
      // next tick at 155, it advances by 30, not 55.
      if (until > runner.waitUntilMs) until = runner.waitUntilMs;
      if (until > now) clockAdvanceMs(until - now);
      return true;
    }
    runner.waiting = false;
  }
  while (runner.next < runner.steps.size()) {
    const ScriptStep& step = runner.steps[runner.next++];
    switch (step.op) {
      case ScriptOp::KEY:
        if (!runner.keyArmed) {
          runner.keyArmed = true;
          // Takes back the increment above, so the next empty poll meets the same key, now armed,
          // and applies it.
          --runner.next;
          return false;
        }
        runner.keyArmed = false;
        applyKey(step.key);
        return true;
      case ScriptOp::WAIT:
        if (step.wait_ms == 0) break;
        runner.waiting = true;
        runner.waitUntilMs = clockNowMs() + step.wait_ms;
        return false;
      case ScriptOp::SHOT:
        takeShot(step);
        break;
    }
  }
  // Clearing active makes later polls return false at the top, so the close request is made once
  // and finishedAtMs, where the grace time starts, stays fixed.
  runner.active = false;
  runner.finished = true;
  runner.finishedAtMs = clockNowMs();
  hostRequestClose();
  return true;
}

void scriptSetShotWriter(ScriptShotWriter writer) {
  shotWriter = writer;
}

void scriptCheckGrace() {
  // With the script finished at 5000, this returns until the clock reads 7000. It uses the same
  // clock as the waits, so under virtual time the grace passes only as that clock advances.
  if (!runner.finished || clockNowMs() < runner.finishedAtMs + SCRIPT_GRACE_MS) return;
  if (runner.end == ScriptEnd::ABORT) {
    std::fprintf(stderr, "kvor: the script has ended and the program still waits for keys\n");
    std::abort();
  }
  std::fprintf(stderr, "kvor: the script has ended and the program did not close; exiting\n");
  std::fflush(stdout);
  hostShutdown();
  std::exit(runner.exitCode);
}
