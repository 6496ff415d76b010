#pragma once
// Resets the host services that the tests touch.

#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/video.h"

// The display libraries keep allocations until the process ends, some from
// modules they unload again; those are not ours to find.
inline void ignoreHostLibraryLeaks(bool ignore) {
#ifdef __SANITIZE_ADDRESS__
  if (ignore)
    __lsan_disable();
  else
    __lsan_enable();
#else
  (void)ignore;
#endif
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    keyboardReset();
    keyboardSetPrintScreenHandler(nullptr);
    videoSetRefuseMode(false);
    videoSetMode(VIDEO_MODE_TEXT);
  }
  void TearDown() override {
    scriptStop();
    platformClearCloseRequest();
    timerRemove();
    keyboardSetPrintScreenHandler(nullptr);
    keyboardReset();
  }
};
