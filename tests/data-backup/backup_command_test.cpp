/*
 * Runs backupDataFile from the dialog to the finished copy, with scripted keys and temporary
 * drives C: and A:. The fixture writes a 70000 byte data file on C:; a test then sets the offered
 * directory and the keys, and compares the result code, the files on both drives and the globals.
 * Result 0 goes with a copy made, 1 with none. The free space comes from freeBytes, and
 * freeSpaceAsked tells how often it was queried.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "config/config.h"
#include "data/backup.h"
#include "data/backup_command.h"
#include "data/data_file.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "support/temp_drive.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace backupfixture;

void script(std::vector<int16_t> keys) {
  runScript(std::move(keys));
  // Set after runScript, so that guardedIdle is the hook in force whatever runScript installed.
  idleHook = guardedIdle;
}

std::vector<char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class BackupCommand : public BackupDrives {
 protected:
  void SetUp() override {
    BackupDrives::SetUp();
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "MERENI.KDT");
    source.assign(70000, 'd');
    // Since 7 is odd, the pattern passes through all 256 byte values before it repeats. At 30720
    // bytes a chunk, the 70000 bytes take three chunks.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7);
    std::ofstream(root / "c" / "MERENI.KDT", std::ios::binary)
        .write(source.data(), std::streamsize(source.size()));
  }
  std::vector<char> source;
};

TEST_F(BackupCommand, CopiesIntoTheOfferedDirectory) {
  fs::create_directories(root / "a" / "ZALOHA");
  std::strcpy(backupRoutineDirectory, "A:\\ZALOHA");
  script({KEY_ENTER});
  EXPECT_EQ(backupDataFile(), 0);
  EXPECT_EQ(bytesOf(root / "a" / "ZALOHA" / "MERENI.KDT"), source);
  // The directory comes back with its closing backslash added, ready for a file name to be
  // appended.
  EXPECT_STREQ(backupRoutineDirectory, "A:\\ZALOHA\\");
}

TEST_F(BackupCommand, BackupOntoItsOwnDataFileIsRefused) {
  std::strcpy(backupRoutineDirectory, "C:\\");
  // OK, "ANO" to the overwrite question, OK to the refusal, Esc in the dialog.
  script({KEY_ENTER, KEY_LEFT, KEY_ENTER, KEY_ENTER, KEY_ESC});
  EXPECT_EQ(backupDataFile(), 1);
  EXPECT_EQ(keyScript.next, 5u);
  // The comparison of source and target comes before the query for room. Creating the target here
  // would empty the data file itself.
  EXPECT_EQ(freeSpaceAsked, 0);
  EXPECT_EQ(bytesOf(root / "c" / "MERENI.KDT"), source);
}

TEST_F(BackupCommand, NoRoomAsksAgainAndCreatesNothing) {
  freeBytes = 1000;
  std::strcpy(backupRoutineDirectory, "A:\\");
  // OK in the dialog, "ANO" to the first question, Esc to the second.
  script({KEY_ENTER, KEY_ENTER, KEY_ESC});
  EXPECT_EQ(backupDataFile(), 1);
  // One query follows the OK and another the "ANO", so the room is measured afresh on each try.
  EXPECT_EQ(freeSpaceAsked, 2);
  EXPECT_FALSE(fs::exists(root / "a" / "MERENI.KDT"));
  EXPECT_FALSE(fs::exists(root / "c" / "ZALOHA"));
}

TEST_F(BackupCommand, DialogThatCannotOpenEvenAtTheRootEndsTheBackup) {
  // Without far memory neither the dialog nor its question can be shown.
  std::strcpy(backupRoutineDirectory, "A:\\");
  farSetLimit(1);
  script({});
  EXPECT_EQ(backupDataFile(), 1);
  // The limit outlives the call, so it is put back before anything else runs.
  farSetLimit(0);
  EXPECT_FALSE(fs::exists(root / "a" / "MERENI.KDT"));
}

TEST_F(BackupCommand, LongChosenDirectoryLeavesTheStoredConfigurationIntact) {
  // 40 characters, far more than the 22 the configuration stores.
  const char* longDirectory = "A:\\ZALOHY01\\MERENI02\\ROK_2024\\BREZEN.03\\";
  ASSERT_EQ(std::strlen(longDirectory), 40u);
  fs::create_directories(root / "a" / "ZALOHY01" / "MERENI02" / "ROK_2024" / "BREZEN.03");
  std::strcpy(programSettings.backupDirectory, "A:\\");
  std::strcpy(backupRoutineDirectory, longDirectory);
  // Both values differ from the defaults of -20 and 20, so limits that were overwritten or reset
  // would show.
  calibrationLimits.point1Min = -7.0f;
  calibrationLimits.betaMax = 42.0f;
  const CalibrationLimits limits = calibrationLimits;
  script({KEY_ENTER});
  EXPECT_EQ(backupDataFile(), 0);
  EXPECT_STREQ(backupRoutineDirectory, longDirectory);
  EXPECT_EQ(bytesOf(root / "a" / "ZALOHY01" / "MERENI02" / "ROK_2024" / "BREZEN.03" / "MERENI.KDT"),
            source);
  EXPECT_STREQ(programSettings.backupDirectory, "A:\\");
  EXPECT_EQ(std::memcmp(&calibrationLimits, &limits, sizeof limits), 0);
  saveConfiguration();
  const std::vector<char> kcf = bytesOf(root / "c" / "KVOR.KCF");
  ASSERT_EQ(kcf.size(), 16384u);
  // In the saved file the directory begins at byte 49 and the limits at byte 72, just 23 bytes on:
  // 22 characters and the closing zero. A path of 40 characters written here would run into the
  // first limits.
  EXPECT_STREQ(&kcf[49], "A:\\");
  float stored[9];
  std::memcpy(stored, &kcf[72], sizeof stored);
  EXPECT_EQ(stored[0], -7.0f);
  EXPECT_EQ(stored[8], 42.0f);
}

}  // namespace
