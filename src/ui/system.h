#pragma once
// The program's hooks into time and the operating system: the idle and timer
// routines, the PrintScreen request, the critical-error flag and the
// single-floppy drive byte.

#include <cstdint>

using HookRoutine = void (*)();

// Called once per pass by every wait loop; null until start-up sets it.
extern HookRoutine idleHook;
// Called on every timer tick; must only set flags or counters.
extern HookRoutine timerHook;
// Set to 1 when PrintScreen is pressed; the graph view clears it.
extern int16_t printScreenRequested;
// 0, or the critical-error code + 1 of the last disk critical error.
extern int16_t criticalErrorCode;

void installSystemHooks();
void removeSystemHooks();

// Points the single-floppy logical drive at the drive of the path (A: or B:).
void prepareDriveForPath(const char* path);
