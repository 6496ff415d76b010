/*
 * Defines the shared state records and returns them to their start-up values through a linked list
 * of reset routines. Each static StateReset puts itself at the head of the list, and
 * resetProgramState walks it from the newest to the oldest. The other functions fill clock texts
 * and directories in place or pass events to the shell through programHooks, which resetOwnState
 * leaves untouched.
 */
#include "state/state.h"

#include <cstring>
#include <initializer_list>

ProgramState programState;
Directories directories;
TestSeams testSeams;

namespace {

// Constant-initialized, so registrations from other files' static objects
// find it ready whatever the order of initialization.
const StateReset* firstStateReset = nullptr;

void resetOwnState() {
  programState = {};
  directories = {};
  testSeams = {};
  toolkitState = {};
}
const StateReset ownStateReset(resetOwnState);

}  // namespace

// The list keeps the object's address and has no removal, so a registered object must live as long
// as the program.
StateReset::StateReset(StateResetRoutine routine) : routine_(routine), next_(firstStateReset) {
  firstStateReset = this;
}

void resetProgramState() {
  for (const StateReset* entry = firstStateReset; entry; entry = entry->next_) entry->routine_();
}

namespace {

// Plain digits followed by a separator (0 ends the text).
void putPlainDigits(char*& out, int value, int digits, char separator) {
  // Fills from the right, so surplus high digits are lost: 123 in two digits gives 23.
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += digits;
  *out = separator;
  if (separator) ++out;
}

}  // namespace

// Both texts fill their 11 bytes exactly, the NUL included.
void setClockTexts(const DosDate& date, const DosTime& time) {
  char* d = clockDateText;
  putPlainDigits(d, date.day, 2, '.');
  putPlainDigits(d, date.month, 2, '.');
  putPlainDigits(d, date.year, 4, 0);
  char* t = clockTimeText;
  *t++ = ' ';
  *t++ = ' ';
  putPlainDigits(t, time.hour, 2, ':');
  putPlainDigits(t, time.minute, 2, ':');
  putPlainDigits(t, time.second, 2, 0);
}

ProgramHooks programHooks;

void initDirectories(const char* programPath) {
  // Drive and directory: everything up to and including the last backslash.
  const char* end = std::strrchr(programPath, '\\');
  // C:\APP\X.EXE keeps seven characters, C:X.EXE keeps the drive, and a bare X.EXE leaves the
  // directories empty.
  size_t length = end ? static_cast<size_t>(end - programPath + 1) : 0;
  if (length == 0 && programPath[0] && programPath[1] == ':') length = 2;
  if (length >= DOS_PATH_SIZE) length = DOS_PATH_SIZE - 1;
  for (char* directory : {programDirectory, configurationDirectory, dataFileDirectory, bmpDirectory,
                          calibrationDirectory}) {
    std::memcpy(directory, programPath, length);
    directory[length] = 0;
  }
}

void setProgramMode(int16_t mode) {
  // Stored first, so that the hook's routine already reads the new mode.
  programMode = mode;
  callHook(programHooks.modeChanged);
}

void notifyDisplaysChanged() {
  callHook(programHooks.displaysChanged);
}

void runProgramTick() {
  callHook(programHooks.tick);
}
