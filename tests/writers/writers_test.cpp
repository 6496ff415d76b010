// Every writer that writes a file whole goes through the safe replace: the
// old file or the new one, a read-only file refused, users' files beside it
// left alone, and a kill at any write of a KVOR.KCF save leaves a whole file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/calibration_file.h"
#include "config/config.h"
#include "data/backup.h"
#include "data/export.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "graph/graph_bmp.h"
#include "platform/files.h"
#include "platform/power_cut.h"
#include "support/export_fixture.h"
#include "support/host_tree.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

using hosttree::names;
using hosttree::writeHost;

// Names the former step-aside code used for itself; a user's files now.
const char* const HELPER_LIKE[] = {"TARGET.$$$", "TARGET.$$B", "KCLSAVE.$$$", "KCLSAVE.OLD"};

struct Writer {
  const char* what;
  const char* target;  // in C:\ (host name)
  std::function<bool()> write;
};

class Writers : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.mount('C');
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    criticalErrorCode = 0;
    resetConfiguration();
    resetProcessingState();
    ASSERT_NO_FATAL_FAILURE(exportfixture::openFilledStore());
    std::strcpy(exportDirectory, "C:\\");
    std::strcpy(exportFileName, "TARGET.TXT");
    for (int16_t& option : exportOptions) option = 1;
    writeHost(drive / "SOURCE.KDT", std::string(70000, 's'));
  }
  void TearDown() override {
    exportfixture::closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
  }

  std::vector<Writer> writers() {
    static uint8_t buffer[BACKUP_CHUNK_BYTES];
    CalibrationFileBuffer calibrations{};
    calibrations.present[0] = 1;
    calibrations.pairs[0][0] = 1.0f;
    return {
        {"KVOR.KCF", "TARGET.KCF",
         [] { return saveConfigurationFile("C:\\", "TARGET.KCF") == 0; }},
        {".KCL", "TARGET.KCL",
         [calibrations] {
           return writeCalibrationFile("C:\\", "TARGET.KCL", calibrations) == CALIBRATION_FILE_OK;
         }},
        {".BMP", "TARGET.BMP", [] { return writeGraphBmp("C:\\", "TARGET.BMP") == BMP_WRITTEN; }},
        {"text export", "TARGET.TXT", [] { return writeExport(EXPORT_ASCII) == EXPORT_WRITTEN; }},
        {"DBF export", "TARGET.TXT", [] { return writeExport(EXPORT_DBASE) == EXPORT_WRITTEN; }},
        {"backup", "TARGET.KDT",
         [] {
           return copyBackupFile("C:\\SOURCE.KDT", "C:\\TARGET.KDT", buffer, nullptr) ==
                  BACKUP_DONE;
         }},
    };
  }

  TempDrive drive;
};

TEST_F(Writers, ReplaceWholeAndLeaveUsersFilesAlone) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    for (const char* name : HELPER_LIKE) writeHost(drive / name, std::string("user's ") + name);
    writeHost(drive / w.target, "old");
    chmod((drive / w.target).c_str(), 0640);
    const std::vector<std::string> before = names(drive);
    ASSERT_TRUE(w.write());
    EXPECT_NE(fileText(drive / w.target), "old");
    EXPECT_GT(fileText(drive / w.target).size(), 3u);
    struct stat info;
    ASSERT_EQ(stat((drive / w.target).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    for (const char* name : HELPER_LIKE)
      EXPECT_EQ(fileText(drive / name), std::string("user's ") + name);
    EXPECT_EQ(names(drive), before);
    fs::remove(drive / w.target);
  }
}

TEST_F(Writers, ReadOnlyTargetIsRefusedAndNothingIsMade) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    writeHost(drive / w.target, "old");
    chmod((drive / w.target).c_str(), 0444);
    const std::vector<std::string> before = names(drive);
    EXPECT_FALSE(w.write());
    EXPECT_EQ(fileText(drive / w.target), "old");
    EXPECT_EQ(names(drive), before);
    chmod((drive / w.target).c_str(), 0644);
    fs::remove(drive / w.target);
  }
}

TEST_F(Writers, FullDiskKeepsTheTargetAndLeavesNoTemporaryFile) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    writeHost(drive / w.target, "old");
    const std::vector<std::string> before = names(drive);
    dosSetDriveFull('C', true);
    EXPECT_FALSE(w.write());
    dosSetDriveFull('C', false);
    EXPECT_EQ(fileText(drive / w.target), "old");
    EXPECT_EQ(names(drive), before);
    fs::remove(drive / w.target);
  }
}

uint32_t killAt = 0;

// A KVOR.KCF save killed at each of its file changes in turn, in a child
// process: what the next start finds is the old file or the new one, whole.
TEST_F(Writers, KillAtEachWriteOfAConfigurationSaveLeavesOldOrNew) {
  std::strcpy(measurementSettings.measurementName, "Old");
  ASSERT_EQ(saveConfigurationFile("C:\\", "KVOR.KCF"), 0);
  const std::string oldBytes = fileText(drive / "KVOR.KCF");
  std::strcpy(measurementSettings.measurementName, "New");
  fs::create_directory(drive / "NEW");
  ASSERT_EQ(saveConfigurationFile("C:\\NEW\\", "KVOR.KCF"), 0);
  const std::string newBytes = fileText(drive / "NEW" / "KVOR.KCF");
  ASSERT_NE(oldBytes, newBytes);
  fs::remove_all(drive / "NEW");

  int kills = 0;
  bool completed = false;
  for (killAt = 1; killAt < 1000 && !completed; ++killAt) {
    SCOPED_TRACE(killAt);
    writeHost(drive / "KVOR.KCF", oldBytes);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fileChangeSetWatcher([](uint32_t change) {
        if (change == killAt) _exit(9);
      });
      _exit(saveConfigurationFile("C:\\", "KVOR.KCF") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = fileText(drive / "KVOR.KCF");
    if (WEXITSTATUS(status) == 9) {
      ++kills;
      // Killed after the rename (at the directory's sync): the new one.
      EXPECT_TRUE(now == oldBytes || now == newBytes) << now.size() << " bytes";
      // The killed save's temporary file is hidden; the program never lists it.
      std::vector<std::string> listed;
      DosFindData found;
      for (uint16_t r = dosFindFirst("C:\\*.*", 0, found); r == DOS_OK; r = dosFindNext(found))
        listed.push_back(found.name);
      EXPECT_EQ(listed, (std::vector<std::string>{"KVOR.KCF", "SOURCE.KDT"}));
      for (const auto& e : fs::directory_iterator(drive.path()))
        if (e.path().filename().string()[0] == '.') fs::remove(e.path());
    } else {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      completed = true;
      EXPECT_EQ(now, newBytes);
    }
  }
  EXPECT_TRUE(completed);
  // Every small write of the image is a kill point, and the sync and rename.
  EXPECT_GT(kills, 100);
}

}  // namespace
