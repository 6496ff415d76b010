#pragma once
// Both backup suites: drives C: and A: in the test's own directory and a free
// space answer the test sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "config/config.h"
#include "data/backup.h"
#include "platform/drive.h"
#include "platform/files.h"
#include "state/state.h"
#include "support/temp_drive.h"
#include "ui/ui_test_util.h"

namespace backupfixture {

inline uint64_t freeBytes = 0;
inline int freeSpaceAsked = 0;
inline uint16_t fakeFreeSpace(uint8_t, uint64_t& bytes) {
  ++freeSpaceAsked;
  bytes = freeBytes;
  return DOS_OK;
}

}  // namespace backupfixture

class BackupDrives : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::filesystem::create_directories(root / "c");
    std::filesystem::create_directories(root / "a");
    dosResetFiles();
    dosMapDrive('C', (root / "c").c_str());
    dosMapDrive('A', (root / "a").c_str());
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    backupfixture::freeBytes = uint64_t(1) << 30;
    backupfixture::freeSpaceAsked = 0;
    testSeams.backupFreeSpace = backupfixture::fakeFreeSpace;
  }
  void TearDown() override {
    testSeams.backupFreeSpace = nullptr;
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
    UiTest::TearDown();
  }
  TestDirectory root;  // drives C and A below it
};
