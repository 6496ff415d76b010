#pragma once
// The program's state that every model and command may read: the mode, the
// directories and data-file name, the main screen's visibility, and the change
// hooks through which a model tells the shell what to redraw.

#include <cstddef>
#include <cstdint>

#include "base/dos_path.h"
#include "platform/clock.h"
#include "ui/frames.h"
#include "ui/system.h"

constexpr int16_t MODE_SETTING = 0;
constexpr int16_t MODE_VIEWING = 1;
constexpr int16_t MODE_MEASURING = 2;

constexpr int DATA_FILE_NAME_SIZE = 13;

/// The mode, the main screen's visibility and the clock texts.
struct ProgramState {
  int16_t programMode = MODE_SETTING;
  int16_t mainScreenVisible = 0;
  int16_t graphAutoScroll = 0;
  /// The clock as plain text ("  hh:mm:ss", "dd.mm.yyyy"), kept current by the
  /// main screen's clock while another idle routine runs.
  char clockTimeText[11] = {};
  char clockDateText[11] = {};
};
extern ProgramState programState;
inline int16_t& programMode = programState.programMode;
inline int16_t& mainScreenVisible = programState.mainScreenVisible;
inline int16_t& graphAutoScroll = programState.graphAutoScroll;
inline char (&clockTimeText)[11] = programState.clockTimeText;
inline char (&clockDateText)[11] = programState.clockDateText;
void setClockTexts(const DosDate& date, const DosTime& time);

/// The five directories of the dialogs and the current data file's name.
struct Directories {
  char programDirectory[DOS_PATH_SIZE] = {};
  char configurationDirectory[DOS_PATH_SIZE] = {};
  char bmpDirectory[DOS_PATH_SIZE] = {};
  char calibrationDirectory[DOS_PATH_SIZE] = {};
  /// Drive and directory (ending with a backslash, or empty) and name of the
  /// current data file.
  char dataFileDirectory[DOS_PATH_SIZE] = {};
  char dataFileName[DATA_FILE_NAME_SIZE] = {};
};
extern Directories directories;
inline char (&programDirectory)[DOS_PATH_SIZE] = directories.programDirectory;
inline char (&configurationDirectory)[DOS_PATH_SIZE] = directories.configurationDirectory;
inline char (&bmpDirectory)[DOS_PATH_SIZE] = directories.bmpDirectory;
inline char (&calibrationDirectory)[DOS_PATH_SIZE] = directories.calibrationDirectory;
inline char (&dataFileDirectory)[DOS_PATH_SIZE] = directories.dataFileDirectory;
inline char (&dataFileName)[DATA_FILE_NAME_SIZE] = directories.dataFileName;

/// Every state record registers the routine that puts it back to its
/// start-up values (a static StateReset beside the record's definition), so
/// that resetProgramState reaches every record linked into the program
/// without this layer knowing the models above it.
using StateResetRoutine = void (*)();
class StateReset {
 public:
  explicit StateReset(StateResetRoutine routine);
  StateReset(const StateReset&) = delete;
  StateReset& operator=(const StateReset&) = delete;

 private:
  friend void resetProgramState();
  StateResetRoutine routine_;
  const StateReset* next_;
};
/// Resets every registered state record (the shared test fixture does so
/// around every test).
void resetProgramState();

/// Puts drive and directory of the program path into all five directories.
void initDirectories(const char* programPath);

/// Every call of a model or command into the shell, and the main-screen parts
/// the shell lends them. The shell fills it at start-up (installProgramHooks);
/// any entry may stay null (a library tested alone).
struct ProgramHooks {
  HookRoutine modeChanged = nullptr;      // menu enables and the status line
  HookRoutine displaysChanged = nullptr;  // values of the display tiles
  HookRoutine tick = nullptr;             // the main screen's idle tick
  HookRoutine sampleStored = nullptr;     // a sample was stored: the graph's curve points
  HookRoutine sampleProcessed = nullptr;  // end of processSample: the curves, if scrolling allows
  HookRoutine storageMarksChanged = nullptr;  // the status line's file-failing and store-full marks
  HookRoutine configurationLoaded = nullptr;  // the display tiles after a configuration load
  /// Draws the display tile of a page's position; keep = 1 leaves its focus frame.
  void (*drawDisplaySlot)(int16_t page, int16_t position, int16_t keep) = nullptr;
  Button* slotButtons = nullptr;  // the 24 display tiles (the graph view's focus marker)
};
extern ProgramHooks programHooks;
inline void callHook(HookRoutine routine) {
  if (routine) routine();
}

/// Where a test puts its own routine in place of a real one that would need a
/// person or a real disk; null = the real routine. resetProgramState clears them.
using SettingsDialogRoutine = int16_t (*)();
using BackupFreeSpaceRoutine = uint16_t (*)(uint8_t drive, uint64_t& bytes);
struct TestSeams {
  /// Asks a new measurement's settings (0 = confirmed); else the settings dialog.
  SettingsDialogRoutine newMeasurementSettings = nullptr;
  /// Free bytes of a drive (0 = current, 1 = A: ...), DOS result; else the
  /// drive's own free space. Tests put drives of any size here.
  BackupFreeSpaceRoutine backupFreeSpace = nullptr;
};
extern TestSeams testSeams;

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

