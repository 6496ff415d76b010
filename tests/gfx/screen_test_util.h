#pragma once
// The graphics tests' fixture, which resets the screen and the clock; the
// pixel helpers are in support/screen.h.

#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "support/screen.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    videoSetRefuseMode(false);
    fillScreen(0);
  }
  void TearDown() override {
    fillScreen(0);
    videoSetRefuseMode(false);
  }
};
