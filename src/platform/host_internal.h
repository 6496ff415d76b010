#pragma once
// Private links between the host services (keyboard, clock, presenters,
// script runner). Nothing outside src/platform includes this.

#include <cstdint>

constexpr uint64_t HOST_NO_DEADLINE = UINT64_MAX;

// clock.cpp
/// Milliseconds of the host's steady clock since start, whatever clockNowMs reads.
uint64_t clockRealMs();
/// Fires the timer ticks that are due by now (program thread, real clock).
void timerDeliverDue();
/// Clock time of the next tick of the 18.2 Hz grid (also without a routine).
uint64_t timerNextTickMs();

// keyboard.cpp
/// The shift flags of the keyboard as it is now (window events keep them).
void keyboardSetCurrentShiftFlags(uint8_t flags);

// host.cpp
/// Waits through the current presenter until clock time deadlineMs or until a
/// host event arrives, whichever is first; events that arrive are handled.
/// Under the virtual clock it advances the clock to the deadline instead.
void hostWaitUntil(uint64_t deadlineMs);
/// Clock time at which a pending window update may be shown (HOST_NO_DEADLINE
/// when none is pending).
uint64_t hostPresentDueMs();
/// Wakes a headless wait (a key was fed).
void hostWake();
/// Sets the close request (window closed, script ended).
void hostRequestClose();
/// Destroys the current presenter (a window and its library) and goes back
/// to the headless one, before the process ends.
void hostShutdown();

// host_script.cpp
/// Called when the program polls an empty keyboard: the script runner runs
/// its next commands; true when it fed a key or did something else.
bool scriptOnEmptyPoll();
/// Takes the screenshots and waits that are due while the program is busy
/// and does not poll the keyboard (a download); keys still wait for a poll.
void scriptOnPresent();
/// Ends the process when the script is over and the program has outlived
/// its grace time.
void scriptCheckGrace();
