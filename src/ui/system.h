#pragma once
// The program's hooks into time and the keyboard: the idle and timer
// routines and the PrintScreen request.

#include <cstdint>

#include "platform/drive.h"

using HookRoutine = void (*)();

// Called once per pass by every wait loop; null until start-up sets it.
extern HookRoutine idleHook;
// Called on every timer tick; must only set flags or counters.
extern HookRoutine timerHook;
// Set to 1 when PrintScreen is pressed; the graph view clears it.
extern int16_t printScreenRequested;

void installSystemHooks();
void removeSystemHooks();
