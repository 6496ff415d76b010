#pragma once
// The fixed main screen: menu bar strip, graph frame, display tiles, clock and
// status line, and the idle tick that every wait loop calls.

#include <cstdint>

#include "state/state.h"

/// What the main screen keeps while the program runs.
struct MainScreenState {
  /// False makes the next idle tick draw the clock even if its text is the
  /// same (after something covered it without restoring it).
  bool clockShown = false;
};
extern MainScreenState mainScreenState;
inline bool& clockShown = mainScreenState.clockShown;

void idleTick();
void drawMainScreen();
void redrawMainArea();
void drawStatusLine(int16_t mode, const char* directory, const char* name, int32_t sampleCount);
void drawSampleCount(int32_t count);
/// Redraws the mark of the data file and the store on the status line.
void storageMarkChanged();
void drawDisplaySlot(int16_t page, int16_t position, int16_t keep);
void refreshDisplayValues();
void formatDisplayValue(char* buffer, float value, int16_t decimals, int16_t valid,
                        int16_t& colour);
/// The 19 digit-font codes of date and time (and a NUL).
void formatClock(char* destination);
