// The BIOS-like key buffer and the idle wait of an empty poll.

#include "platform/keyboard.h"

#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/host_internal.h"

namespace {

struct BufferedKey {
  KeyStroke key;
  uint8_t shiftFlags;
};

struct KeyboardState {
  std::mutex lock;
  // One slot stays free, as in the BIOS ring of 16 words holding 15 keys.
  BufferedKey ring[KEYBOARD_BUFFER_KEYS + 1] = {};
  int head = 0;
  int tail = 0;
  uint8_t currentShiftFlags = 0;
  KeyboardSpecialHandler printScreenHandler = nullptr;
};

KeyboardState keyboard;
// Starts set so that the first empty poll never waits.
std::atomic<bool> activitySinceEmptyPoll{true};

constexpr int RING = KEYBOARD_BUFFER_KEYS + 1;

int waitingLocked() {
  return (keyboard.tail - keyboard.head + RING) % RING;
}

int waitingNow() {
  std::lock_guard<std::mutex> guard(keyboard.lock);
  return waitingLocked();
}

// Waits until the next timer tick, or until a pending window update is due,
// or until a host event arrives.
void idleWait() {
  uint64_t until = timerNextTickMs();
  if (!clockIsVirtual() && hostPresentDueMs() < until) until = hostPresentDueMs();
  hostWaitUntil(until);
}

}  // namespace

bool keyboardCheck() {
  platformCheckStopSignal();
  scriptCheckGrace();
  timerDeliverDue();
  platformPresent();
  if (waitingNow() > 0) return true;
  if (scriptOnEmptyPoll()) return waitingNow() > 0;
  if (!activitySinceEmptyPoll.exchange(false)) {
    idleWait();
    timerDeliverDue();
    platformPresent();
  }
  return waitingNow() > 0;
}

KeyStroke keyboardRead() {
  std::lock_guard<std::mutex> guard(keyboard.lock);
  if (waitingLocked() == 0) return KeyStroke{0, 0};
  KeyStroke key = keyboard.ring[keyboard.head].key;
  keyboard.head = (keyboard.head + 1) % RING;
  activitySinceEmptyPoll = true;
  return key;
}

uint8_t keyboardShiftFlags() {
  std::lock_guard<std::mutex> guard(keyboard.lock);
  if (waitingLocked() == 0) return keyboard.currentShiftFlags;
  return keyboard.ring[keyboard.head].shiftFlags;
}

int keyboardWaiting() {
  return waitingNow();
}

bool keyboardFeed(KeyStroke key, uint8_t shiftFlags) {
  {
    std::lock_guard<std::mutex> guard(keyboard.lock);
    if (waitingLocked() == KEYBOARD_BUFFER_KEYS) return false;
    keyboard.ring[keyboard.tail] = BufferedKey{key, shiftFlags};
    keyboard.tail = (keyboard.tail + 1) % RING;
  }
  hostWake();
  return true;
}

void keyboardReset() {
  std::lock_guard<std::mutex> guard(keyboard.lock);
  keyboard.head = keyboard.tail = 0;
  keyboard.currentShiftFlags = 0;
}

void keyboardSetPrintScreenHandler(KeyboardSpecialHandler handler) {
  keyboard.printScreenHandler = handler;
}

void keyboardPrintScreen() {
  if (keyboard.printScreenHandler) keyboard.printScreenHandler();
}

void platformNoteActivity() {
  activitySinceEmptyPoll = true;
}

void keyboardSetCurrentShiftFlags(uint8_t flags) {
  std::lock_guard<std::mutex> guard(keyboard.lock);
  keyboard.currentShiftFlags = flags;
}
