// The safe replace, by host path (the tools) and by DOS path (the program).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/pty.h"
#include "platform/replace.h"
#include "support/host_tree.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

using hosttree::names;
using hosttree::writeHost;

// Checks that a file is replaced as a whole, by host path in one call and by DOS path through
// open, write and commit. A regular target either gets all the new bytes and keeps its mode, or
// stays as it was. Links are followed to their target; a FIFO or device is written into directly
// by host path, while the DOS side refuses a FIFO. Many tests end by listing the directory,
// because a leftover temporary file would show up there. The mode helpers give 0 when the path
// can't be examined, which matches no file type.
mode_t modeOf(const fs::path& p) {
  struct stat info;
  return stat(p.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Looks at the link itself where modeOf follows it, so a test can tell a kept link from one that
// was overwritten by a regular file.
mode_t linkModeOf(const fs::path& p) {
  struct stat info;
  return lstat(p.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(HostReplace, RegularTargets) {
  struct Case {
    const char* what;
    bool exists;
    mode_t mode;  // of the existing target
    bool replaced;
    const char* reason;  // part of the reason on failure
  };
  const Case cases[] = {
      {"new file", false, 0, true, ""},
      {"existing file", true, 0644, true, ""},
      {"mode kept", true, 0640, true, ""},
      {"group-writable mode kept", true, 0664, true, ""},
      {"read-only", true, 0444, false, "Permission denied"},
      {"no write bit at all", true, 0400, false, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDirectory dir;
    const fs::path target = dir / "out.txt";
    if (c.exists) {
      writeHost(target, "old");
      // chmod sets the mode exactly, whereas a mode given at creation is cut by the umask: 0664
      // would become 0644 under 022.
      ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    }
    std::string reason;
    const bool ok = hostWriteFileWhole(target.string(), "new bytes", reason);
    EXPECT_EQ(ok, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(fileText(target), "new bytes");
      // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
      // new file should get 0644.
      const mode_t mask = umask(0);
      umask(mask);
      EXPECT_EQ(modeOf(target) & 07777, c.exists ? c.mode : (0666 & ~mask));
    } else {
      // Renaming over a file needs write permission on the directory, not on the file, so a
      // read-only target is refused only if its own mode is taken into account.
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_EQ(fileText(target), "old");
      EXPECT_EQ(modeOf(target) & 07777, c.mode);
    }
    // Nothing beside the target: no temporary file stays, none is left behind.
    EXPECT_EQ(names(dir), std::vector<std::string>{"out.txt"});
  }
}

TEST(HostReplace, SymlinkKeepsTheLinkAndReplacesItsTarget) {
  TestDirectory dir;
  fs::create_directory(dir / "real");
  writeHost(dir / "real" / "file.txt", "old");
  // The link's text is relative, so it must be resolved from the link's directory and not from the
  // working directory.
  fs::create_symlink("real/file.txt", dir / "link.txt");
  std::string reason;
  ASSERT_TRUE(hostWriteFileWhole((dir / "link.txt").string(), "new", reason)) << reason;
  EXPECT_TRUE(S_ISLNK(linkModeOf(dir / "link.txt")));
  EXPECT_EQ(fs::read_symlink(dir / "link.txt"), "real/file.txt");
  EXPECT_EQ(fileText(dir / "real" / "file.txt"), "new");
  EXPECT_EQ(names(dir / "real"), std::vector<std::string>{"file.txt"});
  // A dangling link gets its target made.
  fs::create_symlink("real/made.txt", dir / "dangling.txt");
  ASSERT_TRUE(hostWriteFileWhole((dir / "dangling.txt").string(), "made", reason)) << reason;
  EXPECT_TRUE(S_ISLNK(linkModeOf(dir / "dangling.txt")));
  EXPECT_EQ(fileText(dir / "real" / "made.txt"), "made");
}

TEST(HostReplace, FifoStaysAFifoAndItsReaderGetsEveryByte) {
  TestDirectory dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes;
  // Far more than a pipe holds at once, so the writer has to carry on as the reader drains it.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::string got;
  // The reader needs its own thread: opening a FIFO normally waits for the other end, and a full
  // pipe blocks the writer. It stops when read returns 0, once the writer has closed. The join
  // must come before got is looked at.
  std::thread reader([&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) got.append(buffer, n);
    if (fd >= 0) close(fd);
  });
  std::string reason;
  const bool ok = hostWriteFileWhole(fifo.string(), bytes, reason);
  reader.join();
  EXPECT_TRUE(ok) << reason;
  EXPECT_TRUE(S_ISFIFO(linkModeOf(fifo)));
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
  EXPECT_EQ(names(dir), std::vector<std::string>{"pipe"});
}

TEST(HostReplace, CharacterDeviceIsWrittenDirectly) {
  PtyDevice pty;
  ASSERT_TRUE(ptyOpen(pty));
  std::string reason;
  EXPECT_TRUE(hostWriteFileWhole(pty.slavePath, "through the line", reason)) << reason;
  EXPECT_TRUE(S_ISCHR(linkModeOf(pty.slavePath)));
  std::string got;
  uint8_t buffer[64];
  // The 16 bytes may arrive in pieces, so they are gathered until complete. The count of tries and
  // the check on the wait end the loop if some never come.
  for (int tries = 0; tries < 100 && got.size() < 16; ++tries) {
    if (ptyWait(pty, false, 1000000) <= 0) break;
    const int n = ptyRead(pty, buffer, sizeof buffer);
    if (n < 0) break;
    got.append(reinterpret_cast<char*>(buffer), n);
  }
  EXPECT_EQ(got, "through the line");
  ptyClose(pty);
  // The system's null device stays a device.
  EXPECT_TRUE(hostWriteFileWhole("/dev/null", "gone", reason)) << reason;
  EXPECT_TRUE(S_ISCHR(linkModeOf("/dev/null")));
}

TEST(HostReplace, FullDiskLeavesTheTargetAndNoTemporaryFile) {
  TestDirectory dir;
  const fs::path target = dir / "out.txt";
  writeHost(target, "old");
  std::string reason;
  {
    // Stands in for a full disk: 5000 bytes against a limit of 1000. The inner block ends the
    // limit's life before the checks below.
    FileSizeLimit limit;
    // A fatal failure inside a called function leaves only that function, so the macro is needed
    // to stop the test as well.
    ASSERT_NO_FATAL_FAILURE(limit.set(1000));
    EXPECT_FALSE(hostWriteFileWhole(target.string(), std::string(5000, 'x'), reason));
  }
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(fileText(target), "old");
  EXPECT_EQ(names(dir), std::vector<std::string>{"out.txt"});
}

TEST(HostReplace, MissingDirectoryAndDirectoryTargetFailWithTheReason) {
  TestDirectory dir;
  std::string reason;
  EXPECT_FALSE(hostWriteFileWhole(dir.missing("x.txt").string(), "x", reason));
  EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
  EXPECT_FALSE(hostWriteFileWhole(dir.string(), "x", reason));
  EXPECT_NE(reason.find("directory"), std::string::npos) << reason;
  EXPECT_TRUE(names(dir).empty());
}

TEST(HostReplace, TemporaryNamesAreHiddenAndFitNoDosName) {
  TestDirectory dir;
  HostReplacement a, b;
  // Two replacements of one target are open together, so their temporary names must differ or they
  // would write into the same file.
  ASSERT_EQ(hostReplaceOpen((dir / "KVOR.KCF").string(), a), 0);
  ASSERT_EQ(hostReplaceOpen((dir / "KVOR.KCF").string(), b), 0);
  EXPECT_NE(a.temporary, b.temporary);
  for (const std::string& name : names(dir)) {
    EXPECT_EQ(name[0], '.') << name;
    // A DOS name has at most 12 characters: 8, a dot and 3.
    EXPECT_GT(name.size(), 12u) << name;
    EXPECT_TRUE(hostIsReplacementName(name)) << name;
  }
  // The program's own listing shows none of them.
  dosResetFiles();
  dosMapDrive('C', dir.c_str());
  DosFindData found;
  // Hidden entries and directories are asked for too, so finding nothing is not just the hidden
  // attribute at work.
  EXPECT_EQ(dosFindFirst("C:\\*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, found),
            DOS_NO_MORE_FILES);
  dosResetFiles();
  // Neither replacement was committed, so abandoning both must leave the directory empty, without
  // even the target.
  hostReplaceAbandon(a);
  hostReplaceAbandon(b);
  EXPECT_TRUE(names(dir).empty());
}

class DosReplace : public ::testing::Test {
 protected:
  void SetUp() override { drive.mount(); }
  TempDrive drive;

  // Runs open, write and commit, and returns the first error. A write that reports success but
  // takes fewer bytes, as DOS does on a full disk, becomes DOS_ACCESS_DENIED. Without commit the
  // handle is simply closed, and DOS_GENERAL_FAILURE tells the caller that nothing was replaced.
  // The length is cast to 16 bits, so more than 65535 bytes would also end as a short write.
  uint16_t replace(const char* path, const std::string& bytes, bool commit = true) {
    uint16_t handle = 0, done = 0;
    uint16_t result = dosReplaceOpen(path, handle);
    if (result != DOS_OK) return result;
    result = dosWrite(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), done);
    if (result == DOS_OK && done != bytes.size()) result = DOS_ACCESS_DENIED;
    if (result != DOS_OK || !commit) {
      dosClose(handle);
      return result == DOS_OK ? DOS_GENERAL_FAILURE : result;
    }
    return dosReplaceCommit(handle);
  }
};

TEST_F(DosReplace, ReplacesWholeOrLeavesTheFile) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no file
    mode_t mode;
    bool full;
    bool commit;
    uint16_t result;
    const char* after;  // nullptr: no file
  };
  const Case cases[] = {
      {"new file", nullptr, 0, false, true, DOS_OK, "new"},
      {"replaced", "old", 0640, false, true, DOS_OK, "new"},
      {"read-only", "old", 0444, false, true, DOS_ACCESS_DENIED, "old"},
      {"full disk, existing", "old", 0644, true, true, DOS_ACCESS_DENIED, "old"},
      {"full disk, new", nullptr, 0, true, true, DOS_ACCESS_DENIED, nullptr},
      {"closed without commit", "old", 0644, false, false, DOS_GENERAL_FAILURE, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one fixture, so the drive is emptied by hand; otherwise a file or mode from
    // one row would reach the next.
    fs::remove_all(drive.path());
    fs::create_directories(drive.path());
    const fs::path file = drive / "OUT.TXT";
    if (c.before) {
      writeHost(file, c.before);
      chmod(file.c_str(), c.mode);
    }
    // The flag is on just for the replace itself, so it can't spoil the next row.
    dosSetDriveFull('C', c.full);
    // The path is in lower case on purpose: it must find an existing OUT.TXT, and a new file must
    // get the upper-case name.
    EXPECT_EQ(replace("C:\\out.txt", "new", c.commit), c.result);
    dosSetDriveFull('C', false);
    if (c.after) {
      EXPECT_EQ(fileText(file), c.after);
      if (c.before) {
        EXPECT_EQ(modeOf(file) & 07777, c.mode);
      }
      EXPECT_EQ(names(drive), std::vector<std::string>{"OUT.TXT"});
    } else {
      EXPECT_TRUE(names(drive).empty());
    }
  }
}

TEST_F(DosReplace, FollowsALinkInsideTheDriveAndRefusesWhatIsNoFile) {
  fs::create_directory(drive / "SUB");
  writeHost(drive / "SUB" / "REAL.TXT", "old");
  fs::create_symlink("SUB/REAL.TXT", drive / "LINK.TXT");
  EXPECT_EQ(replace("C:\\LINK.TXT", "new"), DOS_OK);
  EXPECT_TRUE(S_ISLNK(linkModeOf(drive / "LINK.TXT")));
  EXPECT_EQ(fileText(drive / "SUB" / "REAL.TXT"), "new");
  // A FIFO is no file to DOS: neither written into (which would wait for a
  // reader) nor replaced.
  ASSERT_EQ(mkfifo((drive / "PIPE.TXT").c_str(), 0600), 0);
  EXPECT_EQ(replace("C:\\PIPE.TXT", "new"), DOS_ACCESS_DENIED);
  EXPECT_TRUE(S_ISFIFO(linkModeOf(drive / "PIPE.TXT")));
  EXPECT_EQ(replace("C:\\SUB", "new"), DOS_ACCESS_DENIED);
  EXPECT_TRUE(fs::is_directory(drive / "SUB"));
}

TEST_F(DosReplace, CommitSyncsAndKeepsWhatWasWritten) {
  uint16_t handle = 0, done = 0;
  ASSERT_EQ(dosCreate("C:\\DATA.KDT", 0, handle), DOS_OK);
  ASSERT_EQ(dosWrite(handle, "block", 5, done), DOS_OK);
  // Unlike the commit of a replacement, this one leaves the handle open, so it can be repeated
  // until the close makes the handle invalid.
  EXPECT_EQ(dosCommit(handle), DOS_OK);
  EXPECT_EQ(dosCommit(handle), DOS_OK);
  EXPECT_EQ(dosClose(handle), DOS_OK);
  EXPECT_EQ(dosCommit(handle), DOS_INVALID_HANDLE);
  EXPECT_EQ(fileText(drive / "DATA.KDT"), "block");
}

}  // namespace
