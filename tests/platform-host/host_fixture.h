/*
 * Puts each test on the virtual clock with no keys waiting, then stops scripts and timers that
 * could reach the next test. Derived fixtures that override SetUp or TearDown must call these
 * versions too.
 */
#pragma once
// Resets the host services that the tests touch.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/video.h"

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
