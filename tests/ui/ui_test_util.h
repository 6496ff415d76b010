#pragma once
// Shared by the toolkit tests: a fixture that resets the global state the
// toolkit touches and a scripted idle routine that types one key per
// wait-loop pass; the screen helpers are in support/screen.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "support/screen.h"
#include "ui/frames.h"
#include "ui/keys.h"

// True when the hand sprite stands at (x, y) on screen s: drawing it there
// again changes nothing.
inline bool handShownAt(const Screen& s, int16_t x, int16_t y) {
  const Screen saved = screenCopy();
  screenRestore(s);
  drawSprite(x, y, handSprite);
  const bool same = changedPixels(s).empty();
  screenRestore(saved);
  return same;
}

inline KeyStroke strokeOf(int16_t key, uint8_t& shift) {
  shift = 0;
  if (key == KEY_CTRL_ESC) {
    shift = SHIFT_CTRL;
    return {27, 0x01};
  }
  if (key >= 0x100) return {0, static_cast<uint8_t>(key - 0x100)};
  return {static_cast<uint8_t>(key), 0};
}

inline void typeKey(int16_t key) {
  uint8_t shift;
  const KeyStroke s = strokeOf(key, shift);
  keyboardFeed(s, shift);
}

// Types one scripted key per idle pass; the screen and the marker count are
// captured on the pass given by snapshotPass, before its key is typed.
struct KeyScript {
  std::vector<int16_t> keys;
  size_t next = 0;
  int passes = 0;
  int snapshotPass = 1;
  Screen snapshot;
  int16_t markersAtSnapshot = -1;
  bool overrun = false;
  bool captureEveryPass = false;
  std::vector<Screen> passes_;  // with captureEveryPass: the screen at each pass
};
inline KeyScript keyScript;

inline void scriptedIdle() {
  ++keyScript.passes;
  if (keyScript.captureEveryPass) keyScript.passes_.push_back(screenCopy());
  if (keyScript.passes == keyScript.snapshotPass) {
    keyScript.snapshot = screenCopy();
    keyScript.markersAtSnapshot = markerCount;
  }
  if (keyScript.next < keyScript.keys.size()) {
    typeKey(keyScript.keys[keyScript.next++]);
  } else if (keyScript.passes > 10000) {
    // A box that will not close: end it so the test fails instead of hanging.
    keyScript.overrun = true;
    typeKey(KEY_ENTER);
    typeKey(KEY_ESC);
  }
}

inline void runScript(std::vector<int16_t> keys, int snapshotPass = 1) {
  keyScript = KeyScript{};
  keyScript.keys = std::move(keys);
  keyScript.snapshotPass = snapshotPass;
  idleHook = scriptedIdle;
}

// The scripted idle for routines that may loop on other keys than the
// script's: a wait loop that never ends stops the test run instead of hanging it.
inline void guardedIdle() {
  scriptedIdle();
  if (keyScript.passes > 50000) {
    std::fprintf(stderr, "a wait loop did not end with the scripted keys\n");
    std::abort();
  }
}

// The scripted idle for dialogs: past the script and some 2000 passes more,
// the unwind keys close whatever is still open, so that a faulty dialog fails
// the test (overrun) instead of hanging it.
inline void unwindPastScript(std::initializer_list<int16_t> unwind) {
  if (keyScript.next < keyScript.keys.size() || ++keyScript.passes < 2000) {
    scriptedIdle();
    return;
  }
  keyScript.overrun = true;
  for (int16_t k : unwind) typeKey(k);
}
inline void unwindingIdle() {
  unwindPastScript({KEY_ESC});
}

// The keys that type text, one character each; + joins key lists.
inline std::vector<int16_t> typed(const char* text) {
  std::vector<int16_t> keys;
  for (const char* p = text; *p != 0; ++p) keys.push_back(static_cast<uint8_t>(*p));
  return keys;
}
inline std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    keyboardReset();
    pushedBackKey = 0;
    idleHook = nullptr;
    timerHook = nullptr;
    printScreenRequested = 0;
    criticalErrorCode = 0;
    markerCount = 0;
    farSetLimit(0);
    farInUseAtStart = farInUse();
    keyScript = KeyScript{};
    fillScreen(Blue);
  }
  void TearDown() override {
    EXPECT_FALSE(keyScript.overrun) << "a wait loop ran out of scripted keys";
    EXPECT_EQ(markerCount, 0) << "markers left on the screen";
    EXPECT_EQ(farInUse(), farInUseAtStart) << "far memory not given back";
    farSetLimit(0);
    markerCount = 0;
    idleHook = nullptr;
    timerHook = nullptr;
    pushedBackKey = 0;
    keyboardReset();
  }
  uint32_t farInUseAtStart = 0;
};
