#pragma once
// The program's hooks into time and the keyboard: the idle and timer
// routines and the PrintScreen request.

#include <cstdint>

#include "platform/drive.h"

using HookRoutine = void (*)();
struct MessageBoxCall;
using MessageBoxHook = int16_t (*)(const MessageBoxCall& call);

/// The toolkit's own state; the headers that use each member name it by an
/// inline reference. The state layer resets it with the program's records.
struct ToolkitState {
  HookRoutine idleHook = nullptr;
  HookRoutine timerHook = nullptr;
  int16_t printScreenRequested = 0;
  int16_t pushedBackKey = 0;
  int16_t markerCount = 0;
  MessageBoxHook messageBoxHook = nullptr;
  const char* fileDialogHomeDirectory = nullptr;
};
extern ToolkitState toolkitState;

// Called once per pass by every wait loop; null until start-up sets it.
inline HookRoutine& idleHook = toolkitState.idleHook;
// Called on every timer tick; must only set flags or counters.
inline HookRoutine& timerHook = toolkitState.timerHook;
// Set to 1 when PrintScreen is pressed; the graph view clears it.
inline int16_t& printScreenRequested = toolkitState.printScreenRequested;

void installSystemHooks();
void removeSystemHooks();
