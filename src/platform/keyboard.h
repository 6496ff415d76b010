#pragma once
// Keyboard service: a BIOS-like buffer of 15 keystrokes with shift flags,
// fed by the host window, by a script or by tests.

#include <cstdint>

struct KeyStroke {
  uint8_t character;  // Kamenický code, 0 for keys that have none
  uint8_t scan;       // BIOS scan code
};

constexpr uint8_t SHIFT_RIGHT = 0x01;
constexpr uint8_t SHIFT_LEFT = 0x02;
constexpr uint8_t SHIFT_CTRL = 0x04;
constexpr uint8_t SHIFT_ALT = 0x08;
constexpr int KEYBOARD_BUFFER_KEYS = 15;

/// BIOS service 1: is a key waiting? When none is and the program has done
/// nothing else since its last look (no serial or file work, see
/// platformNoteActivity; drawing does not count, as idle routines redraw the
/// clock on every pass), this waits for the next host event or timer tick, at
/// most one tick (55 ms), so that polling loops do not burn a core. Under the
/// virtual clock that wait advances the clock to the next tick. Each call also
/// fires due timer ticks and pumps host events (which feed the buffer).
bool keyboardCheck();
/// BIOS service 0: removes and returns the oldest key (0,0 when empty).
KeyStroke keyboardRead();
/// BIOS service 2: shift flags as they were when the oldest waiting key was
/// typed, or the current flags when none waits.
uint8_t keyboardShiftFlags();
/// Keys waiting in the buffer.
int keyboardWaiting();

/// Puts a key into the buffer as the keyboard interrupt would; false when the
/// buffer is full (the key is lost, as with a full BIOS buffer).
bool keyboardFeed(KeyStroke key, uint8_t shiftFlags = 0);
/// Drops every waiting key (tests).
void keyboardReset();

/// Keys that never reach the buffer. The host calls the handler for
/// PrintScreen; Ctrl+Break and Pause are swallowed without a call.
using KeyboardSpecialHandler = void (*)();
void keyboardSetPrintScreenHandler(KeyboardSpecialHandler handler);
void keyboardPrintScreen();  // what the host calls when PrintScreen is pressed

/// Marks that the program did work other than polling (see keyboardCheck).
void platformNoteActivity();
