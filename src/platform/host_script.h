#pragma once
// Scripted runs (--script FILE): keys typed into the program as a person
// would type them, pauses and screenshots. One command per line:
//
//   key NAME [COUNT]   a named key (Enter, Esc, Tab, ShiftTab, Left, Right, Up,
//                      Down, Home, End, PgUp, PgDn, CtrlPgUp, CtrlPgDn, Ins,
//                      Del, Backspace, Space, CtrlEnter, CtrlEsc, F1..F10,
//                      PrintScreen, CtrlBreak, Pause) or one character
//   text "..."         the characters one by one (UTF-8; Czech letters arrive
//                      as Kamenický; \" and \\ inside the quotes)
//   wait MS            lets MS ms of program time pass while the program polls
//   shot FILE.png      writes the screen (relative to the working directory)
//   # comment, blank lines
//
// Each key is handed over only when the program next finds the keyboard
// empty. When the script is over the close request is set; a program that is
// still running 2 s of program time later (it may refuse to close) is ended
// with exit code 0, or 2 when a screenshot could not be written.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"

enum class HostKeyAction : uint8_t { NONE, KEY, PRINT_SCREEN, SWALLOW, TOGGLE_FULLSCREEN, CLOSE };

/// What a host key event or a script key does.
struct HostKey {
  HostKeyAction action;
  KeyStroke key;
  uint8_t shiftFlags;
};

/// The BIOS key (US layout) for one Kamenický character code, as typed.
HostKey hostKeyOfCharacter(uint8_t code);
/// A key of the script language by name; false for an unknown name.
bool hostKeyByName(const std::string& name, HostKey& key);

enum class ScriptOp : uint8_t { KEY, WAIT, SHOT };

struct ScriptStep {
  ScriptOp op;
  HostKey key;
  uint32_t wait_ms;
  std::string file;
  int line;
};

/// Parses a whole script. On an error: false, and error names the line.
bool scriptParse(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

constexpr uint32_t SCRIPT_GRACE_MS = 2000;

/// What happens when a script is over and the program outlives its grace time.
enum class ScriptEnd : uint8_t {
  EXIT_PROCESS,  // a scripted run of the program: it ends with the script's exit code
  ABORT,         // a test: the program under test is still waiting, which is a failure
};

/// What the shot command writes the screen with (a PNG writer of the window
/// host); without one a shot fails as a file that cannot be written.
using ScriptShotWriter = bool (*)(const char* hostPath);
void scriptSetShotWriter(ScriptShotWriter writer);

/// Starts a parsed script (an empty list ends at the first poll).
void scriptStart(std::vector<ScriptStep> steps, ScriptEnd end = ScriptEnd::ABORT);
/// Stops any script (tests).
void scriptStop();
/// 0, or 2 when a command failed while running.
int scriptExitCode();
/// The script has run to its end.
bool scriptFinished();
