#pragma once
// The whole program on a drive C: of the test's own, with keys typed at a
// person's pace.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_script.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "support/paced_keys.h"
#include "support/temp_drive.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    drive.mount('C');
    emsConfigure(128);
    farSetLimit(0);
    keyboardReset();
    resetConfiguration();
  }
  void TearDown() override {
    scriptStop();
    keyboardReset();
    dosResetFiles();
  }
  // Slower than the program flushes its keyboard buffer.
  void type(const std::vector<std::string>& keys) { startPacedKeys(keys, 300); }
  TempDrive drive;
};
