/*
 * Copies real files from the host directory behind C: to the one behind A: and compares the
 * results byte for byte on the host side. The room on the target comes from freeBytes, not from
 * the host's disk. The copy reports through EVENTS into startedSeen and progressSeen, which have
 * to be cleared before a copy whose reports are checked. The directory check and the two
 * arithmetic helpers run over tables of cases, and the helpers need no drives at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "backup_fixture.h"
#include "config/config.h"
#include "data/backup.h"
#include "data/backup_command.h"
#include "data/data_file.h"
#include "platform/files.h"
#include "support/temp_drive.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<char>;

using namespace backupfixture;

// Counts the calls of noRetry, which refuses at once, so a drive that stays unreadable costs one
// question and no endless loop.
int retryQuestions = 0;
bool noRetry() {
  ++retryQuestions;
  return false;
}

// One pair of bytes done and total per progress call, in the order of the calls.
std::vector<std::pair<uint32_t, uint32_t>> progressSeen;
bool startedSeen = false;
void onStarted() {
  startedSeen = true;
}
void onProgress(uint32_t done, uint32_t total) {
  progressSeen.push_back({done, total});
}
// The callbacks take no context argument, so what they see has to go into the variables above.
const BackupCopyEvents EVENTS = {onStarted, onProgress, nullptr};

class Backup : public BackupDrives {
 protected:
  void SetUp() override {
    BackupDrives::SetUp();
    retryQuestions = 0;
    progressSeen.clear();
    startedSeen = false;
    buffer.assign(BACKUP_BUFFER_BYTES, 0);
  }
  // Seeding with the length gives the same bytes on every run. The returned copy is what the
  // target is compared with; date and time are in packed DOS form.
  Bytes makeSource(const char* name, size_t length, uint16_t date, uint16_t time) {
    Bytes bytes(length);
    std::mt19937 random(static_cast<uint32_t>(length));
    for (char& b : bytes) b = static_cast<char>(random());
    {
      // The inner block closes the stream before the time is set. Data flushed later would stamp
      // the file with the current time again.
      std::ofstream out(root / "c" / name, std::ios::binary);
      out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    uint16_t handle;
    EXPECT_EQ(dosOpen((std::string("C:\\") + name).c_str(), DOS_OPEN_READ, handle), DOS_OK);
    EXPECT_EQ(dosSetFileTime(handle, date, time), DOS_OK);
    dosClose(handle);
    return bytes;
  }
  Bytes hostBytes(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Returns through references because ASSERT_EQ needs a void function. The caller presets both
  // values to 0, so a failed open also shows as a wrong date.
  static void dateOf(const char* path, uint16_t& date, uint16_t& time) {
    uint16_t handle;
    ASSERT_EQ(dosOpen(path, DOS_OPEN_READ, handle), DOS_OK);
    ASSERT_EQ(dosGetFileTime(handle, date, time), DOS_OK);
    dosClose(handle);
  }
  std::vector<uint8_t> buffer;
};

TEST_F(Backup, OfferedDirectoryIsMadeUsable) {
  fs::create_directories(root / "a" / "ZALOHA");
  fs::create_directories(root / "a" / "PRAZDNY");
  fs::create_directories(root / "c" / "DATA");
  std::ofstream(root / "a" / "ZALOHA2.KDT") << "x";
  struct Case {
    const char* offered;
    const char* expected;
    int questions;
  } cases[] = {
      {"A:\\ZALOHA", "A:\\ZALOHA", 0},
      {"a:\\zaloha\\", "A:\\ZALOHA\\", 0},
      {"A:\\PRAZDNY", "A:\\PRAZDNY", 0},
      // Missing on A: the root of A:, although A:\ZALOHA2.KDT would match
      // the pattern without its backslash.
      {"A:\\ZALOH", "A:\\", 0},
      {"A:\\NENI\\TU", "A:\\", 0},
      {"A:", "A:", 0},
      {"C:\\DATA", "C:\\DATA", 0},
      {"", "C:\\", 0},
      {"ZALOHA", "C:\\", 0},
      {"1:\\X", "C:\\", 0},
      // A drive that cannot be read asks whether to try again.
      {"Q:\\ZALOHA", "C:\\", 1},
  };
  for (const Case& c : cases) {
    char directory[DOS_PATH_SIZE] = {};
    std::strcpy(directory, c.offered);
    // The check rewrites the directory in place, so each case gets a fresh buffer and a count from
    // zero.
    retryQuestions = 0;
    checkBackupDirectory(directory, noRetry);
    EXPECT_STREQ(directory, c.expected) << c.offered;
    EXPECT_EQ(retryQuestions, c.questions) << c.offered;
  }
}

// The directory behind A: is empty here, so a search of the root finds no entry, and the root must
// still count as usable.
TEST_F(Backup, EmptyDisketteRootIsKept) {
  char directory[DOS_PATH_SIZE] = "A:\\";
  checkBackupDirectory(directory, noRetry);
  EXPECT_STREQ(directory, "A:\\");
}

TEST_F(Backup, CopyEqualsTheSourceWithItsDateAndTimeInWholeChunks) {
  struct Case {
    size_t length;
    size_t chunks;
  } cases[] = {{30720, 1}, {30721, 2}, {61440, 2}, {100000, 4}, {16384, 1}, {0, 0}};
  // Packed as years since 1980, month, day and as hours, minutes, seconds halved: 1992-03-14,
  // 10:20:30.
  const uint16_t date = (12 << 9) | (3 << 5) | 14, time = (10 << 11) | (20 << 5) | 15;
  for (const Case& c : cases) {
    const Bytes source = makeSource("M.KDT", c.length, date, time);
    progressSeen.clear();
    // The target of the case before is still there, so 16384 after 100000 also shows that a longer
    // old file is cut to the new length.
    ASSERT_EQ(copyBackupFile("C:\\M.KDT", "A:\\M.KDT", buffer.data(), &EVENTS), BACKUP_DONE)
        << c.length;
    EXPECT_EQ(hostBytes(root / "a" / "M.KDT"), source) << c.length;
    ASSERT_EQ(progressSeen.size(), c.chunks) << c.length;
    for (size_t k = 0; k < c.chunks; ++k) {
      // The last report gives the file length, not a multiple of the chunk: 100000 bytes report
      // 30720, 61440, 92160 and 100000. An empty file reports nothing.
      const size_t done = k + 1 == c.chunks ? c.length : (k + 1) * BACKUP_CHUNK_BYTES;
      EXPECT_EQ(progressSeen[k].first, done) << c.length << " chunk " << k;
      EXPECT_EQ(progressSeen[k].second, c.length) << c.length;
    }
    uint16_t copyDate = 0, copyTime = 0;
    dateOf("A:\\M.KDT", copyDate, copyTime);
    EXPECT_EQ(copyDate, date) << c.length;
    EXPECT_EQ(copyTime, time) << c.length;
  }
}

// The copy wants 1024 bytes more than the file holds: for 50000 bytes, 51023 free are refused and
// 51024 are enough.
TEST_F(Backup, TooLittleRoomIsReportedBeforeTheTargetIsCreated) {
  makeSource("M.KDT", 50000, 0x5821, 0x5000);
  struct Case {
    uint64_t free;
    int16_t result;
  } cases[] = {
      {1000, BACKUP_NO_ROOM},
      {50000 + 1023, BACKUP_NO_ROOM},
      {50000 + 1024, BACKUP_DONE},
      // 4 GiB + 1 MiB cut to 32 bits would read as 1 MiB.
      {(uint64_t(4) << 30) + (1 << 20), BACKUP_DONE},
  };
  for (const Case& c : cases) {
    // A target left by the case before would make the check for existence meaningless.
    fs::remove(root / "a" / "M.KDT");
    freeBytes = c.free;
    startedSeen = false;
    EXPECT_EQ(copyBackupFile("C:\\M.KDT", "A:\\M.KDT", buffer.data(), &EVENTS), c.result) << c.free;
    EXPECT_EQ(fs::exists(root / "a" / "M.KDT"), c.result == BACKUP_DONE) << c.free;
    EXPECT_EQ(startedSeen, c.result == BACKUP_DONE) << c.free;
  }
}

TEST_F(Backup, LargeFileNeedsMoreThanThirtyTwoBitsOfFreeSpace) {
  // 4 GiB - 512 bytes of data: its 1024 spare bytes pass 32 bits.
  const uint32_t length = 0xFFFFFE00u;
  // The need is length + 1024, which is 24 bytes more than this. Cut to 32 bits the need would
  // read as 512 and the copy would start.
  freeBytes = uint64_t(length) + 1000;
  std::ofstream(root / "c" / "BIG.KDT").close();
  // Sets the length alone, so the test does not write 4 GiB itself.
  fs::resize_file(root / "c" / "BIG.KDT", length);
  EXPECT_EQ(copyBackupFile("C:\\BIG.KDT", "A:\\BIG.KDT", buffer.data(), &EVENTS), BACKUP_NO_ROOM);
  EXPECT_FALSE(fs::exists(root / "a" / "BIG.KDT"));
}

TEST_F(Backup, CopyCutShortIsRemovedAndTheSourceKept) {
  const Bytes source = makeSource("M.KDT", 100000, 0x5821, 0x5000);
  FileSizeLimit full;
  // 40000 lies inside the second chunk: the first 30720 bytes still fit, so a partly written
  // target exists when the failure comes.
  ASSERT_NO_FATAL_FAILURE(full.set(40000));
  const int16_t result = copyBackupFile("C:\\M.KDT", "A:\\M.KDT", buffer.data(), &EVENTS);
  full.lift();
  EXPECT_EQ(result, BACKUP_DISK_ERROR);
  EXPECT_FALSE(fs::exists(root / "a" / "M.KDT"));
  EXPECT_EQ(hostBytes(root / "c" / "M.KDT"), source);
}

TEST_F(Backup, MissingSourceOrUnreadableTargetIsADiskError) {
  makeSource("M.KDT", 1000, 0x5821, 0x5000);
  EXPECT_EQ(copyBackupFile("C:\\NONE.KDT", "A:\\M.KDT", buffer.data(), &EVENTS), BACKUP_DISK_ERROR);
  EXPECT_EQ(copyBackupFile("C:\\M.KDT", "A:\\NENI\\M.KDT", buffer.data(), &EVENTS),
            BACKUP_DISK_ERROR);
  // Without the fake, the question for free space goes to the drive itself, which is about to be
  // not ready.
  testSeams.backupFreeSpace = nullptr;
  dosSetDriveNotReady('A', true);
  EXPECT_EQ(copyBackupFile("C:\\M.KDT", "A:\\M.KDT", buffer.data(), &EVENTS), BACKUP_DISK_ERROR);
  dosSetDriveNotReady('A', false);
  // The handler stores code + 1, so 0 means that no drive error is left over for later code to
  // find.
  EXPECT_EQ(criticalErrorCode, 0);
  EXPECT_FALSE(fs::exists(root / "a" / "M.KDT"));
}

// The width is done * 160 / total, cut down: 39999744 of 40000000 gives 159. For 20000000 the
// product is 3200000000, past a signed 32 bit number. A total of 0 or less gives -1, and done
// beyond total stays at 160.
TEST(BackupArithmetic, ProgressBarStaysWithinThirtyTwoBits) {
  struct Case {
    int32_t done, total;
    int16_t width;
  } cases[] = {
      {0, 0, -1},
      {5, -1, -1},
      {0, 100, 0},
      {50, 100, 80},
      {100, 100, 160},
      {200, 100, 160},
      {6500000, 13000000, 80},
      {13000000, 13000000, 160},
      {20000000, 40000000, 80},
      {39999744, 40000000, 159},
      {2000000000, 2100000000, 152},
      {2100000000, 2100000000, 160},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backupProgressWidth(c.done, c.total), c.width) << c.done << " of " << c.total;
}

// Letter case does not matter, but the same name on another drive or in another directory is
// another file.
TEST(BackupArithmetic, TargetIsSourceComparedAsDosPaths) {
  struct Case {
    const char *source, *target;
    bool same;
  } cases[] = {
      {"C:\\DATA\\M.KDT", "c:\\data\\m.kdt", true},
      {"C:\\DATA\\M.KDT", "C:\\DATA\\M2.KDT", false},
      {"C:\\M.KDT", "C:\\DATA\\M.KDT", false},
      {"C:\\DATA\\M.KDT", "A:\\DATA\\M.KDT", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(backupTargetIsSource(c.source, c.target), c.same) << c.source << " " << c.target;
}

}  // namespace
