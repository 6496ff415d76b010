/*
 * Delivers keystrokes as single 16-bit codes and connects the timer, Print Screen and disk error
 * callbacks to the shared toolkit state. getKey serves the one pushed-back key before it asks the
 * keyboard, and it does not wait.
 */
#include "ui/keys.h"

#include "platform/clock.h"
#include "platform/drive.h"
#include "platform/files.h"
#include "platform/keyboard.h"

ToolkitState toolkitState;

namespace {

constexpr int TYPE_AHEAD_KEYS = 4;

void onTimerTick() {
  if (timerHook != nullptr) timerHook();
}

void onPrintScreen() {
  printScreenRequested = 1;
}

// The platform calls this for disk errors only; the failing call returns
// general failure, so the program is never stopped by a DOS prompt.
void onCriticalError(uint8_t code) {
  // One is added so that error code 0 is also stored as a nonzero value.
  criticalErrorCode = static_cast<int16_t>(code + 1);
}

}  // namespace

int16_t getKey() {
  if (pushedBackKey != 0) {
    const int16_t key = pushedBackKey;
    pushedBackKey = 0;
    return key;
  }
  if (!keyboardCheck()) return KEY_NONE;
  const uint8_t shift = keyboardShiftFlags();
  const KeyStroke stroke = keyboardRead();
  // A key without a character becomes 0x100 plus its scan code, which keeps it apart from the
  // 8-bit characters.
  int16_t key =
      stroke.character != 0 ? stroke.character : static_cast<int16_t>(0x100 + stroke.scan);
  if (key == KEY_ESC && (shift & SHIFT_CTRL) != 0) key = KEY_CTRL_ESC;
  return key;
}

void flushKeys() {
  pushedBackKey = 0;
  while (getKey() != KEY_NONE) {
  }
}

void pushBackKey(int16_t key) {
  // There is one slot: a second call replaces the first key, and 0 empties it.
  pushedBackKey = key;
}

void limitTypeAhead() {
  while (keyboardWaiting() > TYPE_AHEAD_KEYS) keyboardRead();
}

void installSystemHooks() {
  dosSetCriticalErrorHandler(onCriticalError);
  timerInstall(onTimerTick);
  keyboardSetPrintScreenHandler(onPrintScreen);
}

void removeSystemHooks() {
  timerRemove();
  keyboardSetPrintScreenHandler(nullptr);
}
