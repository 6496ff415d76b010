#pragma once
// The program's state that every model and command may read: the mode, the
// directories and data-file name, the main screen's visibility, and the change
// hooks through which a model tells the shell what to redraw.

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "ui/system.h"

constexpr int16_t MODE_SETTING = 0;
constexpr int16_t MODE_VIEWING = 1;
constexpr int16_t MODE_MEASURING = 2;

constexpr int DIRECTORY_CAPACITY = 80;
constexpr int DATA_FILE_DIRECTORY_SIZE = DIRECTORY_CAPACITY;
constexpr int DATA_FILE_NAME_SIZE = 13;

extern int16_t programMode;
extern int16_t mainScreenVisible;
extern int16_t graphAutoScroll;

extern char programDirectory[DIRECTORY_CAPACITY];
extern char configurationDirectory[DIRECTORY_CAPACITY];
extern char bmpDirectory[DIRECTORY_CAPACITY];
extern char calibrationDirectory[DIRECTORY_CAPACITY];
/// Drive and directory (ending with a backslash, or empty) and name of the
/// current data file; the directory is also one of the five directory strings.
extern char dataFileDirectory[DATA_FILE_DIRECTORY_SIZE];
extern char dataFileName[DATA_FILE_NAME_SIZE];

/// The clock as plain text ("  hh:mm:ss", "dd.mm.yyyy"), kept current by the
/// main screen's clock while another idle routine runs.
extern char clockTimeText[11];
extern char clockDateText[11];
void setClockTexts(const DosDate& date, const DosTime& time);

/// Puts drive and directory of the program path into all five directories.
void initDirectories(const char* programPath);

/// What the shell redraws when the state changes; filled at start-up, and any
/// entry may stay null (a library tested alone).
struct ProgramHooks {
  HookRoutine modeChanged = nullptr;      // menu enables and the status line
  HookRoutine displaysChanged = nullptr;  // values of the display tiles
  HookRoutine tick = nullptr;             // the main screen's idle tick
};
extern ProgramHooks programHooks;

/// Sets programMode and lets the shell update the menu enables and the status line.
void setProgramMode(int16_t mode);
void notifyDisplaysChanged();
void runProgramTick();

/// Sets mainScreenVisible for its scope and restores the value before.
class MainScreenVisibility {
 public:
  explicit MainScreenVisibility(int16_t visible) : saved_(mainScreenVisible) {
    mainScreenVisible = visible;
  }
  ~MainScreenVisibility() { restore(); }
  /// Gives back the value before, ahead of the end of the scope.
  void restore() { mainScreenVisible = saved_; }
  MainScreenVisibility(const MainScreenVisibility&) = delete;
  MainScreenVisibility& operator=(const MainScreenVisibility&) = delete;

 private:
  int16_t saved_;
};

/// Sets idleHook for its scope and restores the routine before.
class IdleHookScope {
 public:
  explicit IdleHookScope(HookRoutine routine) : saved_(idleHook) { idleHook = routine; }
  ~IdleHookScope() { idleHook = saved_; }
  IdleHookScope(const IdleHookScope&) = delete;
  IdleHookScope& operator=(const IdleHookScope&) = delete;
  /// The routine that was active before this scope.
  HookRoutine outer() const { return saved_; }

 private:
  HookRoutine saved_;
};

// directory (as the dialogs keep it, ending in '\\' or empty) and name into
// path of capacity bytes; false when they do not fit.
bool joinPath(char* path, size_t capacity, const char* directory, const char* name);
