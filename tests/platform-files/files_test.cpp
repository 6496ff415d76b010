// DOS file services over a temporary drive directory, with a sentinel
// directory beside it that no path may reach.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;

namespace {

// The critical error handler is a plain function without a context argument, so it leaves its
// codes in this global. SetUp empties it, and a test that checks several failures in turn clears
// it between them.
std::vector<uint8_t> criticalCodes;
void recordCritical(uint8_t code) {
  criticalCodes.push_back(code);
}

// Goes straight to the host file system, past the DOS layer, so a test can set up names that DOS
// could not create. The stream is a temporary and closes at the end of its statement, so the
// content is there for the next call.
void writeHost(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Gives an empty string for a file that can't be opened as well as for an empty one, so a check
// for content also proves that the file exists.
std::string readHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names and contents of everything below a directory.
std::set<std::string> snapshot(const fs::path& dir) {
  std::set<std::string> out;
  // The iterator does not descend into directory links. A file becomes one line such as
  // SECRET.TXT=secret and a directory just its name, so adding, removing or changing anything
  // makes the sets differ.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string line = fs::relative(entry.path(), dir).string();
    if (entry.is_regular_file()) line.append(1, '=').append(readHost(entry.path()));
    out.insert(line);
  }
  return out;
}

// Gives each test a fresh drive C: with two files, and a sibling directory that must be unchanged
// when the test ends. The escape check therefore runs after every test here, not only after those
// about paths.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = base / "drive";
    outside = base / "outside";
    fs::create_directories(root);
    writeHost(outside / "SECRET.TXT", "secret");
    writeHost(root / "DATA" / "X.KDT", "0123456789");
    writeHost(root / "readme.txt", "readme");
    // Has to come before dosMapDrive, because a reset also drops the drive mappings. It clears
    // whatever handles, mappings and current directories an earlier test left.
    dosResetFiles();
    dosMapDrive('C', root.c_str());
    criticalCodes.clear();
    dosSetCriticalErrorHandler(recordCritical);
    // Taken after the outside directory has been filled; TearDown compares against this state.
    sentinel = snapshot(outside);
  }
  void TearDown() override {
    // Reports a stray write even when the DOS call that made it returned the expected code.
    EXPECT_EQ(snapshot(outside), sentinel) << "a path reached outside its drive";
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    fs::permissions(base, fs::perms::all);
  }

  // Closes the handle again on success, so a long table of paths does not run into the limit of
  // twenty open files. Only the result of the open is returned.
  uint16_t openResult(const char* path, uint8_t mode = DOS_OPEN_READ) {
    uint16_t handle = 0;
    uint16_t result = dosOpen(path, mode, handle);
    if (result == DOS_OK) {
      EXPECT_EQ(dosClose(handle), DOS_OK);
    }
    return result;
  }

  // Reads with a single call, so it returns at most 256 bytes. The marker text keeps a failed open
  // apart from an empty file.
  std::string readAll(const char* path) {
    uint16_t handle;
    if (dosOpen(path, DOS_OPEN_READ, handle) != DOS_OK) return "<not opened>";
    char buffer[256];
    uint16_t done = 0;
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer, done), DOS_OK);
    dosClose(handle);
    return std::string(buffer, done);
  }

  // Names found by a search, or the error of its first call.
  std::vector<std::string> find(const char* pattern, uint8_t attributes,
                                uint16_t* error = nullptr) {
    std::vector<std::string> names;
    DosFindData data;
    // The error goes out before the loop overwrites result, so the caller sees how the search
    // began and not how it ended.
    uint16_t result = dosFindFirst(pattern, attributes, data);
    if (error) *error = result;
    while (result == DOS_OK) {
      names.push_back(data.name);
      result = dosFindNext(data);
    }
    // A search that found something must end with "no more files". When nothing was found the
    // first error depends on the pattern and the attributes, and the caller checks it.
    if (!names.empty()) {
      EXPECT_EQ(result, DOS_NO_MORE_FILES);
    }
    return names;
  }

  // Declared first, so it is destroyed last. Both root and outside lie directly below it, which
  // puts the outside directory one ".." above the drive.
  TestDirectory base;
  fs::path root, outside;
  std::set<std::string> sentinel;
};

// Shared by the table of opens and the table of failing searches; expected is the DOS result code,
// DOS_OK included.
struct PathCase {
  const char* path;
  uint16_t expected;
};

TEST_F(DosFiles, OpenResolvesDosPaths) {
  writeHost(root / "LongFileName.txt", "long");
  writeHost(root / ".hidden", "hidden");
  writeHost(root / "a b.txt", "space");
  // The last name alone is 200 characters long. The whole path is refused with "path not found",
  // while a merely overlong name such as LONGFILENAME.TXT gives "file not found".
  std::string tooLong = "C:\\" + std::string(200, 'A');
  // The two errors tell which part failed. A bad last name gives "file not found", while a missing
  // or unusable directory before it gives "path not found". The same flaw can thus give either:
  // X?.KDT as the file is the first, DA* as the directory the second. A device name is denied as
  // the last part, with or without an extension, but COM1 used as a directory is simply not found.
  const PathCase cases[] = {
      {"C:\\DATA\\X.KDT", DOS_OK},
      {"c:/data/x.kdt", DOS_OK},
      {"\\DATA\\X.KDT", DOS_OK},
      {"DATA\\X.KDT", DOS_OK},
      {"C:DATA\\X.KDT", DOS_OK},
      {"C:\\README.TXT", DOS_OK},  // host name in lower case
      {"C:\\DATA\\X.KDT.", DOS_FILE_NOT_FOUND},
      {"C:\\README.", DOS_FILE_NOT_FOUND},
      {"C:\\NOPE.TXT", DOS_FILE_NOT_FOUND},
      {"C:\\NODIR\\X.KDT", DOS_PATH_NOT_FOUND},
      {"C:\\DATA\\..\\DATA\\X.KDT", DOS_OK},
      {"C:\\.\\DATA\\.\\X.KDT", DOS_OK},
      {"C:\\..\\..\\DATA\\X.KDT", DOS_OK},  // ".." at the root stays there
      {"C:\\DATA\\X.KDT\\Y", DOS_PATH_NOT_FOUND},
      {"C:\\DATA\\\\X.KDT", DOS_PATH_NOT_FOUND},
      {"C:\\DATA\\", DOS_FILE_NOT_FOUND},
      {"C:\\DATA", DOS_ACCESS_DENIED},  // a directory is not opened as a file
      {"C:\\", DOS_FILE_NOT_FOUND},
      {"C:\\LONGFILENAME.TXT", DOS_FILE_NOT_FOUND},  // too long a name
      {"C:\\LONGFILE.TXT", DOS_FILE_NOT_FOUND},      // a long host name is invisible
      {"C:\\TOOLONGDIR\\X.KDT", DOS_PATH_NOT_FOUND},
      {"C:\\DATA\\X.KDTX", DOS_FILE_NOT_FOUND},
      {"C:\\A.B.C", DOS_FILE_NOT_FOUND},
      {"C:\\.HIDDEN", DOS_FILE_NOT_FOUND},
      {"C:\\A B.TXT", DOS_FILE_NOT_FOUND},
      {"C:\\A*.TXT", DOS_FILE_NOT_FOUND},
      {"C:\\DATA\\X?.KDT", DOS_FILE_NOT_FOUND},
      {"C:\\DA*\\X.KDT", DOS_PATH_NOT_FOUND},
      {"C:\\CON", DOS_ACCESS_DENIED},
      {"C:\\NUL.TXT", DOS_ACCESS_DENIED},
      {"C:\\DATA\\lpt1", DOS_ACCESS_DENIED},
      {"C:\\CLOCK$", DOS_ACCESS_DENIED},
      {"C:\\COM1\\X.KDT", DOS_PATH_NOT_FOUND},
      {"1:\\X.KDT", DOS_PATH_NOT_FOUND},
      {tooLong.c_str(), DOS_PATH_NOT_FOUND},
      {nullptr, DOS_PATH_NOT_FOUND},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(openResult(c.path), c.expected) << (c.path ? c.path : "(null)");
  }
  // None of these failures is a drive failure, so the handler must stay silent, even for the
  // malformed drive letter in "1:".
  EXPECT_TRUE(criticalCodes.empty());
}

TEST_F(DosFiles, NamesMatchWithoutRegardToCaseAndNewNamesAreUpperCase) {
  uint16_t handle;
  // The existing directory is found without regard to case and the new last name is stored in
  // upper case, giving DATA/NEW.KDT on the host.
  ASSERT_EQ(dosCreate("c:\\data\\new.kdt", 0, handle), DOS_OK);
  dosClose(handle);
  EXPECT_TRUE(fs::exists(root / "DATA" / "NEW.KDT"));
  EXPECT_EQ(openResult("C:\\Data\\New.Kdt"), DOS_OK);
  ASSERT_EQ(dosMakeDirectory("c:\\data\\sub"), DOS_OK);
  EXPECT_TRUE(fs::is_directory(root / "DATA" / "SUB"));

  // Creating an existing name keeps the host name it has.
  ASSERT_EQ(dosCreate("C:\\README.TXT", 0, handle), DOS_OK);
  dosClose(handle);
  EXPECT_TRUE(fs::exists(root / "readme.txt"));
  // A second file would appear here if the create used the upper-cased name instead of the entry
  // it matched. The check needs a host file system that distinguishes case.
  EXPECT_FALSE(fs::exists(root / "README.TXT"));
  EXPECT_EQ(fs::file_size(root / "readme.txt"), 0u);

  // Of two host names differing in case only the upper-case one is seen.
  writeHost(root / "dup.txt", "lower");
  writeHost(root / "DUP.TXT", "upper");
  // The order of host directory entries is not defined, so the choice must not depend on which of
  // the two is met first.
  EXPECT_EQ(readAll("C:\\dup.txt"), "upper");
  EXPECT_EQ(find("C:\\DUP.*", 0), std::vector<std::string>{"DUP.TXT"});
}

TEST_F(DosFiles, OnlyHostNamesThatFitDosAreVisible) {
  // The first three fit 8.3. The others each break one rule: a base over eight or an extension
  // over three characters, a leading or trailing dot, a space, two dots, a device name, or a
  // character that is not accepted.
  for (const char* name :
       {"GOOD.TXT", "lower.txt", "NOEXT", "LongFileName.txt", ".hidden", "a b.txt", "TRAIL.",
        "x.tar.gz", "ABCDEFGHI", "A.ABCD", "con.txt", "caf\xc3\xa9.txt", "[X].TXT", "A+B.TXT"}) {
    writeHost(root / "V" / name, "x");
  }
  fs::create_directories(root / "V" / "Long Directory");
  fs::create_directories(root / "V" / "SUBDIR");
  // Lower-case host names are reported in upper case, and the comparison is ordered, so the
  // results must come sorted.
  EXPECT_EQ(find("C:\\V\\*.*", 0), (std::vector<std::string>{"GOOD.TXT", "LOWER.TXT", "NOEXT"}));
  // Asking for directories adds them to the files rather than replacing them. "Long Directory"
  // stays hidden just as a long file name does.
  EXPECT_EQ(find("C:\\V\\*.*", DOS_ATTR_DIRECTORY),
            (std::vector<std::string>{".", "..", "GOOD.TXT", "LOWER.TXT", "NOEXT", "SUBDIR"}));
}

TEST_F(DosFiles, PathsNeverLeaveTheDrive) {
  fs::create_directory_symlink(outside, root / "OUT");
  fs::create_symlink(outside / "SECRET.TXT", root / "LEAK.TXT");
  // The target does not exist yet. Creating through such a link would make the file outside the
  // drive, which is why a test for existing targets alone is not enough.
  fs::create_symlink(outside / "NEW.TXT", root / "DANGLE.TXT");
  // The one link whose target lies inside the drive; it must keep working while the others are
  // refused.
  fs::create_directory_symlink(root / "DATA", root / "ALIAS");
  uint16_t handle;
  uint16_t error;

  // Access denied, not "not found": the name exists but resolves outside. The calls that follow
  // try the same links through each operation that takes a path, including both ends of a rename.
  EXPECT_EQ(openResult("C:\\OUT\\SECRET.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(openResult("C:\\LEAK.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(openResult("C:\\LEAK.TXT", DOS_OPEN_WRITE), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\LEAK.TXT", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\DANGLE.TXT", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\OUT\\NEW.TXT", 0, handle), DOS_ACCESS_DENIED);
  // Deleting would only take away the link and not its target, but it is refused as well; the link
  // is checked to be still there further down.
  EXPECT_EQ(dosDelete("C:\\LEAK.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosDelete("C:\\OUT\\SECRET.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosMakeDirectory("C:\\OUT\\NEWDIR"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosRename("C:\\OUT\\SECRET.TXT", "C:\\GOT.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosRename("C:\\README.TXT", "C:\\OUT\\README.TXT"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosSetCurrentDirectory("C:\\OUT"), DOS_ACCESS_DENIED);
  find("C:\\OUT\\*.*", 0, &error);
  EXPECT_EQ(error, DOS_ACCESS_DENIED);
  // Links that lead outside are left out of listings, while ALIAS appears as a directory.
  EXPECT_EQ(find("C:\\*.*", DOS_ATTR_DIRECTORY),
            (std::vector<std::string>{"ALIAS", "DATA", "README.TXT"}));
  EXPECT_TRUE(fs::is_symlink(root / "LEAK.TXT"));
  EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));

  // A link that stays inside the drive works.
  EXPECT_EQ(readAll("C:\\ALIAS\\X.KDT"), "0123456789");

  // Dots are taken lexically, so no path climbs above the drive.
  EXPECT_EQ(openResult("C:\\..\\OUTSIDE\\SECRET.TXT"), DOS_PATH_NOT_FOUND);
  // The surplus ".." parts stop at the root, so OUTSIDE is looked up inside the drive, where there
  // is no such directory.
  EXPECT_EQ(openResult("C:..\\..\\..\\OUTSIDE\\SECRET.TXT"), DOS_PATH_NOT_FOUND);
  ASSERT_EQ(dosCreate("C:\\..\\..\\UP.TXT", 0, handle), DOS_OK);
  dosClose(handle);
  EXPECT_TRUE(fs::exists(root / "UP.TXT"));
  EXPECT_FALSE(fs::exists(base / "UP.TXT"));
  // DATA and the first ".." cancel out and the second stays at the root, so the target is
  // C:\MOVED.TXT.
  ASSERT_EQ(dosRename("C:\\UP.TXT", "C:\\DATA\\..\\..\\MOVED.TXT"), DOS_OK);
  EXPECT_TRUE(fs::exists(root / "MOVED.TXT"));
  // From DATA the first ".." of the next path reaches the root and the other two have no effect,
  // so a relative path is held inside the drive too.
  ASSERT_EQ(dosSetCurrentDirectory("C:\\DATA"), DOS_OK);
  ASSERT_EQ(dosMakeDirectory("..\\..\\..\\MADE"), DOS_OK);
  EXPECT_TRUE(fs::is_directory(root / "MADE"));
  EXPECT_FALSE(fs::exists(base / "MADE"));

  // Device names are never files.
  EXPECT_EQ(dosCreate("C:\\NUL", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\DATA\\PRN.TXT", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosMakeDirectory("C:\\AUX"), DOS_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(root / "NUL"));
  // Names that do not fit 8.3 are refused rather than shortened.
  EXPECT_EQ(dosCreate("C:\\LONGFILENAME.TXT", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\BAD|NAME.TXT", 0, handle), DOS_ACCESS_DENIED);
  // An unusable name gives "path not found" when making a directory, but "access denied" when
  // creating a file.
  EXPECT_EQ(dosMakeDirectory("C:\\LONGDIRECTORY"), DOS_PATH_NOT_FOUND);
  // The full file listing shows that none of the refused creates left anything behind and that
  // README.TXT survived the refused rename.
  EXPECT_EQ(find("C:\\*.*", 0), (std::vector<std::string>{"MOVED.TXT", "README.TXT"}));
}

// The names are compared as a sequence, so they are listed in the order in which the search must
// return them.
struct FindCase {
  const char* pattern;
  uint8_t attributes;
  std::vector<std::string> names;
};

TEST_F(DosFiles, FindFollowsDosPatternsAndAttributes) {
  // The fixture's files would show up in the root patterns, so they are removed and DATA is made
  // again, empty.
  fs::remove_all(root / "DATA");
  for (const char* name : {"A.TXT", "AB.TXT", "ABC.TXT", "B.KDT", "NOEXT", "SUB/S1.KDT"}) {
    writeHost(root / name, "x");
  }
  fs::remove(root / "readme.txt");
  fs::create_directories(root / "DATA");
  // Name and extension are matched as separate fields. A "?" also matches the missing character at
  // the end of a field, so A?.TXT finds A.TXT and AB.TXT but not ABC.TXT. "*" without a dot leaves
  // the extension empty and finds only names without one. The dot entries appear below the root
  // only, and only when directories are asked for.
  const FindCase cases[] = {
      {"C:\\*.*", 0, {"A.TXT", "AB.TXT", "ABC.TXT", "B.KDT", "NOEXT"}},
      {"C:\\*.*",
       DOS_ATTR_DIRECTORY,
       {"A.TXT", "AB.TXT", "ABC.TXT", "B.KDT", "DATA", "NOEXT", "SUB"}},
      {"C:\\*.KDT", 0, {"B.KDT"}},
      {"c:\\*.kdt", DOS_ATTR_DIRECTORY, {"B.KDT"}},
      {"C:\\A?.TXT", 0, {"A.TXT", "AB.TXT"}},
      {"C:\\?.*", 0, {"A.TXT", "B.KDT"}},
      {"C:\\A*X.TXT", 0, {"A.TXT", "AB.TXT", "ABC.TXT"}},  // after "*" the field is done
      {"C:\\*", DOS_ATTR_DIRECTORY, {"DATA", "NOEXT", "SUB"}},
      {"C:\\NOEXT", 0, {"NOEXT"}},
      {"C:\\SUB", DOS_ATTR_DIRECTORY, {"SUB"}},
      {"C:\\SUB\\*.*", DOS_ATTR_DIRECTORY, {".", "..", "S1.KDT"}},
      {"C:\\SUB\\*.*", 0, {"S1.KDT"}},
      {"C:\\SUB\\..", DOS_ATTR_DIRECTORY, {".."}},
      {"C:\\DATA\\*.*", DOS_ATTR_DIRECTORY, {".", ".."}},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(find(c.pattern, c.attributes), c.names) << c.pattern << " " << int(c.attributes);
  }
}

TEST_F(DosFiles, FindReportsErrorsTwoThreeAndEighteen) {
  // All of these search with attributes 0. The trailing backslash after *.* turns the pattern into
  // a directory name, hence "path not found". A bare root gives that error too, although opening
  // the same path as a file gives "file not found".
  const PathCase cases[] = {
      {"C:\\*.XYZ", DOS_FILE_NOT_FOUND},
      {"C:\\DATA", DOS_FILE_NOT_FOUND},  // directories only when asked for
      {"C:\\..", DOS_FILE_NOT_FOUND},    // the root has no parent entry
      {"C:\\DATA\\*.*\\", DOS_PATH_NOT_FOUND},
      {"C:\\NODIR\\*.*", DOS_PATH_NOT_FOUND},
      {"C:\\README.TXT\\*.*", DOS_PATH_NOT_FOUND},
      {"C:\\*.TOOLONG", DOS_FILE_NOT_FOUND},
      {"C:\\", DOS_PATH_NOT_FOUND},
  };
  for (const PathCase& c : cases) {
    uint16_t error = 0;
    EXPECT_TRUE(find(c.path, 0, &error).empty()) << c.path;
    EXPECT_EQ(error, c.expected) << c.path;
  }
  // With directories asked for, finding nothing is "no more files", as the
  // file dialog and the backup expect of an empty diskette.
  fs::create_directories(base / "floppy");
  dosMapDrive('A', (base / "floppy").c_str());
  uint16_t error = 0;
  find("A:\\*.*", DOS_ATTR_DIRECTORY, &error);
  EXPECT_EQ(error, DOS_NO_MORE_FILES);
  // The same empty drive without the directory attribute gives the other code, so the attribute
  // alone decides between the two.
  find("A:\\*.*", 0, &error);
  EXPECT_EQ(error, DOS_FILE_NOT_FOUND);
  find("C:\\*.XYZ", DOS_ATTR_DIRECTORY, &error);
  EXPECT_EQ(error, DOS_NO_MORE_FILES);
  // A missing directory is still reported as such; the attribute changes only the answer for a
  // directory that was searched without a match.
  find("C:\\NODIR\\*.*", DOS_ATTR_DIRECTORY, &error);
  EXPECT_EQ(error, DOS_PATH_NOT_FOUND);
  find("C:\\*.*", DOS_ATTR_VOLUME, &error);
  EXPECT_EQ(error, DOS_FILE_NOT_FOUND);  // no volume labels

  DosFindData data;
  ASSERT_EQ(dosFindFirst("C:\\DATA\\X.KDT", 0, data), DOS_OK);
  EXPECT_EQ(dosFindNext(data), DOS_NO_MORE_FILES);
  // Asking again after the end must repeat the answer and not restart the search.
  EXPECT_EQ(dosFindNext(data), DOS_NO_MORE_FILES);
}

TEST_F(DosFiles, FindGivesAttributesSizeAndTime) {
  writeHost(root / "RO.TXT", "12345");
  // Taking away the write permission is what makes the host file read-only to DOS.
  fs::permissions(root / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
  // Months count from 0, so 4 is May. The -1 for daylight saving lets mktime work it out for the
  // local time zone; a fixed 0 would shift the hour in a zone that has summer time.
  struct tm local = {};
  local.tm_year = 2003 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  // The first entry is the access time, left as it is; only the modification time is set.
  struct timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "RO.TXT").c_str(), times, 0), 0);

  DosFindData data;
  ASSERT_EQ(dosFindFirst("C:\\RO.TXT", 0, data), DOS_OK);
  EXPECT_STREQ(data.name, "RO.TXT");
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.attributes, DOS_ATTR_ARCHIVE | DOS_ATTR_READONLY);
  // Years count from 1980, so 2003 is 23, and the month is 1-based: 23 x 512 + 5 x 32 + 17 =
  // 11953.
  EXPECT_EQ(data.date, (23 << 9) | (5 << 5) | 17);
  // Seconds are stored in units of two, so 31 becomes 15 and the odd second is lost: 13 x 2048 +
  // 45 x 32 + 15 = 28079.
  EXPECT_EQ(data.time, (13 << 11) | (45 << 5) | 15);
  ASSERT_EQ(dosFindFirst("C:\\DATA", DOS_ATTR_DIRECTORY, data), DOS_OK);
  EXPECT_EQ(data.attributes, DOS_ATTR_DIRECTORY);  // exactly, as the file dialog asks
  uint8_t attributes;
  ASSERT_EQ(dosGetAttributes("C:\\README.TXT", attributes), DOS_OK);
  EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE);
  ASSERT_EQ(dosGetAttributes("C:\\DATA", attributes), DOS_OK);
  EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);
  EXPECT_EQ(dosGetAttributes("C:\\NONE", attributes), DOS_FILE_NOT_FOUND);
}

TEST_F(DosFiles, ListingsAreNeverCached) {
  uint16_t error;
  find("C:\\*.KDT", 0, &error);
  EXPECT_EQ(error, DOS_FILE_NOT_FOUND);
  // Written behind the back of the DOS layer, right after a search that found nothing. Both the
  // next search and the next open must see it.
  writeHost(root / "LATE.KDT", "x");
  EXPECT_EQ(find("C:\\*.KDT", 0), std::vector<std::string>{"LATE.KDT"});
  EXPECT_EQ(readAll("C:\\LATE.KDT"), "x");
}

TEST_F(DosFiles, SearchStateIsReusedAndBounded) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) writeHost(root / name, "x");
  // Abandoned searches in many records do not stop later ones.
  std::vector<DosFindData> abandoned(200);
  // Each search stops after its first match with three more to come, so all 200 are left
  // unfinished.
  for (DosFindData& data : abandoned) ASSERT_EQ(dosFindFirst("C:\\*.TXT", 0, data), DOS_OK);
  EXPECT_EQ(find("C:\\*.TXT", 0),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "README.TXT"}));
  // The most recent ones are still alive.
  DosFindData& recent = abandoned.back();
  // The complete search in between must not have moved this one: it stood at A.TXT and goes on to
  // B.TXT.
  ASSERT_EQ(dosFindNext(recent), DOS_OK);
  EXPECT_STREQ(recent.name, "B.TXT");

  // A new search in the same record replaces the old one.
  DosFindData data;
  ASSERT_EQ(dosFindFirst("C:\\*.TXT", 0, data), DOS_OK);
  // Kept to show below that the id of the replaced search no longer leads anywhere.
  uint32_t oldId = data.searchId;
  ASSERT_EQ(dosFindFirst("C:\\DATA\\*.*", DOS_ATTR_DIRECTORY, data), DOS_OK);
  EXPECT_STREQ(data.name, ".");
  ASSERT_EQ(dosFindNext(data), DOS_OK);
  EXPECT_STREQ(data.name, "..");
  ASSERT_EQ(dosFindNext(data), DOS_OK);
  EXPECT_STREQ(data.name, "X.KDT");
  EXPECT_EQ(dosFindNext(data), DOS_NO_MORE_FILES);
  DosFindData stale = data;
  // The old search still had files to give when it was replaced, so an answer other than "no more
  // files" would mean that it was resumed.
  stale.searchId = oldId;
  EXPECT_EQ(dosFindNext(stale), DOS_NO_MORE_FILES);
  stale.searchId = 0xFFFFFFFF;
  EXPECT_EQ(dosFindNext(stale), DOS_NO_MORE_FILES);
}

TEST_F(DosFiles, ReadWriteSeekAndTruncate) {
  uint16_t handle, done;
  uint32_t position, length;
  ASSERT_EQ(dosCreate("C:\\T.BIN", 0, handle), DOS_OK);
  // DOS reserves handles 0 to 4 for the standard devices, so files start at 5.
  EXPECT_GE(handle, 5);
  std::string text(100, 'a');
  ASSERT_EQ(dosWrite(handle, text.data(), 100, done), DOS_OK);
  EXPECT_EQ(done, 100);
  ASSERT_EQ(dosSeek(handle, 40, DOS_SEEK_SET, position), DOS_OK);
  EXPECT_EQ(position, 40u);
  ASSERT_EQ(dosWrite(handle, nullptr, 0, done), DOS_OK);  // cuts the file here
  ASSERT_EQ(dosFileLength(handle, length), DOS_OK);
  EXPECT_EQ(length, 40u);
  // Offsets from the end are signed: 40 - 10 = 30. The next seek adds 5 to that.
  ASSERT_EQ(dosSeek(handle, -10, DOS_SEEK_END, position), DOS_OK);
  EXPECT_EQ(position, 30u);
  ASSERT_EQ(dosSeek(handle, 5, DOS_SEEK_CUR, position), DOS_OK);
  EXPECT_EQ(position, 35u);
  ASSERT_EQ(dosSeek(handle, 1000, DOS_SEEK_SET, position), DOS_OK);  // beyond the end
  ASSERT_EQ(dosFileLength(handle, length), DOS_OK);
  // Seeking beyond the end moves only the position. The file grows with the write that follows:
  // one byte at 1000 makes the length 1001.
  EXPECT_EQ(length, 40u);
  ASSERT_EQ(dosWrite(handle, "z", 1, done), DOS_OK);
  ASSERT_EQ(dosFileLength(handle, length), DOS_OK);
  EXPECT_EQ(length, 1001u);
  ASSERT_EQ(dosSeek(handle, -1, DOS_SEEK_CUR, position), DOS_OK);
  EXPECT_EQ(position, 1000u);
  // The position would become 1000 - 2000, which is negative, so the seek is refused.
  EXPECT_EQ(dosSeek(handle, -2000, DOS_SEEK_CUR, position), DOS_INVALID_FUNCTION);
  EXPECT_EQ(dosSeek(handle, 0, 3, position), DOS_INVALID_FUNCTION);
  // From 990 to the end at 1001 there are 11 bytes: ten zeros from the gap left by the long seek,
  // then the "z".
  ASSERT_EQ(dosSeek(handle, 990, DOS_SEEK_SET, position), DOS_OK);
  char buffer[20];
  ASSERT_EQ(dosRead(handle, buffer, sizeof buffer, done), DOS_OK);
  EXPECT_EQ(done, 11);  // a short read at the end of the file is no error
  EXPECT_EQ(std::string(buffer, done), std::string(10, '\0') + "z");
  ASSERT_EQ(dosClose(handle), DOS_OK);
  // A closed handle is invalid at once, so closing twice is reported.
  EXPECT_EQ(dosClose(handle), DOS_INVALID_HANDLE);

  // Modes are kept.
  ASSERT_EQ(dosOpen("C:\\T.BIN", DOS_OPEN_READ, handle), DOS_OK);
  EXPECT_EQ(dosWrite(handle, "x", 1, done), DOS_ACCESS_DENIED);
  // A write of no bytes cuts the file, so it counts as writing and must be refused on a read
  // handle too.
  EXPECT_EQ(dosWrite(handle, "x", 0, done), DOS_ACCESS_DENIED);
  dosClose(handle);
  ASSERT_EQ(dosOpen("C:\\T.BIN", DOS_OPEN_WRITE, handle), DOS_OK);
  EXPECT_EQ(dosRead(handle, buffer, 1, done), DOS_ACCESS_DENIED);
  ASSERT_EQ(dosWrite(handle, "bb", 2, done), DOS_OK);  // overwrites without truncating
  dosClose(handle);
  // The length is unchanged and the third byte is still the old "a", so only the first two bytes
  // were replaced.
  EXPECT_EQ(fs::file_size(root / "T.BIN"), 1001u);
  EXPECT_EQ(readHost(root / "T.BIN").substr(0, 3), "bba");
  // The three access modes are read, write and both; 3 is not one of them.
  EXPECT_EQ(dosOpen("C:\\T.BIN", 3, handle), DOS_INVALID_FUNCTION);
}

TEST_F(DosFiles, ReadOnlyFilesRefuseWriting) {
  writeHost(root / "RO.TXT", "keep");
  fs::permissions(root / "RO.TXT", fs::perms::owner_read);
  uint16_t handle;
  EXPECT_EQ(openResult("C:\\RO.TXT"), DOS_OK);
  EXPECT_EQ(openResult("C:\\RO.TXT", DOS_OPEN_WRITE), DOS_ACCESS_DENIED);
  EXPECT_EQ(openResult("C:\\RO.TXT", DOS_OPEN_READWRITE), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosCreate("C:\\RO.TXT", 0, handle), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosDelete("C:\\RO.TXT"), DOS_ACCESS_DENIED);
  // Creating an existing file normally empties it, so the refusal must come before the file is
  // cut.
  EXPECT_EQ(readHost(root / "RO.TXT"), "keep");

  // Created read-only: writable through its handle, read-only afterwards.
  uint16_t done;
  // The attribute must not take effect on the handle that creates the file, or a read-only file
  // could never be given any content.
  ASSERT_EQ(dosCreate("C:\\NEWRO.TXT", DOS_ATTR_READONLY, handle), DOS_OK);
  EXPECT_EQ(dosWrite(handle, "abc", 3, done), DOS_OK);
  EXPECT_EQ(done, 3);
  dosClose(handle);
  uint8_t attributes;
  ASSERT_EQ(dosGetAttributes("C:\\NEWRO.TXT", attributes), DOS_OK);
  EXPECT_TRUE(attributes & DOS_ATTR_READONLY);
}

TEST_F(DosFiles, FileTimeIsPackedLocalTime) {
  uint16_t handle, date, time;
  ASSERT_EQ(dosOpen("C:\\DATA\\X.KDT", DOS_OPEN_READ, handle), DOS_OK);
  // An even number of seconds is used so that the value survives the two-second units and comes
  // back exactly: the date is 10819 and the time 8355.
  const uint16_t setDate = (21 << 9) | (2 << 5) | 3;        // 3.2.2001
  const uint16_t setTime = (4 << 11) | (5 << 5) | (6 / 2);  // 4:05:06
  ASSERT_EQ(dosSetFileTime(handle, setDate, setTime), DOS_OK);
  ASSERT_EQ(dosGetFileTime(handle, date, time), DOS_OK);
  EXPECT_EQ(date, setDate);
  EXPECT_EQ(time, setTime);
  dosClose(handle);

  // Looks at the host after the close, which shows that the time reached the file itself and is
  // local time, not UTC. Here tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean
  // February 2001.
  struct stat info;
  ASSERT_EQ(stat((root / "DATA" / "X.KDT").c_str(), &info), 0);
  struct tm local;
  localtime_r(&info.st_mtime, &local);
  EXPECT_EQ(local.tm_year, 101);
  EXPECT_EQ(local.tm_mon, 1);
  EXPECT_EQ(local.tm_mday, 3);
  EXPECT_EQ(local.tm_hour, 4);
  EXPECT_EQ(local.tm_min, 5);
  EXPECT_EQ(local.tm_sec, 6);

  // A host time before 1980 reads as the first DOS day.
  struct timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root / "readme.txt").c_str(), times, 0), 0);
  ASSERT_EQ(dosOpen("C:\\README.TXT", DOS_OPEN_READ, handle), DOS_OK);
  ASSERT_EQ(dosGetFileTime(handle, date, time), DOS_OK);
  // Year 0, month 1, day 1, which is 33. Month and day cannot be 0 in a valid DOS date.
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
  dosClose(handle);
  EXPECT_EQ(dosGetFileTime(4, date, time), DOS_INVALID_HANDLE);
}

TEST_F(DosFiles, DriveNotReadyRaisesCriticalError) {
  uint16_t handle;
  uint32_t bytes;
  DosFindData data;
  dosSetDriveNotReady('C', true);
  EXPECT_EQ(dosOpen("C:\\DATA\\X.KDT", DOS_OPEN_READ, handle), DOS_GENERAL_FAILURE);
  EXPECT_EQ(dosFindFirst("C:\\*.*", 0, data), DOS_GENERAL_FAILURE);
  EXPECT_EQ(dosFreeSpace(3, bytes), DOS_GENERAL_FAILURE);
  // Three failing calls give exactly three codes, so the handler runs once per call and there is
  // no hidden retry.
  EXPECT_EQ(criticalCodes, std::vector<uint8_t>(3, CRITICAL_DRIVE_NOT_READY));
  dosSetDriveNotReady('C', false);
  EXPECT_EQ(openResult("C:\\DATA\\X.KDT"), DOS_OK);

  // An unmapped drive behaves like a drive without a diskette.
  criticalCodes.clear();
  EXPECT_FALSE(dosDriveMapped('A'));
  // The drive is tested before the path is, so even a create on it ends in a general failure and
  // not in "path not found".
  EXPECT_EQ(dosCreate("A:\\X.TXT", 0, handle), DOS_GENERAL_FAILURE);
  EXPECT_EQ(dosSetCurrentDirectory("a:\\"), DOS_GENERAL_FAILURE);
  EXPECT_EQ(criticalCodes, std::vector<uint8_t>(2, CRITICAL_DRIVE_NOT_READY));

  // So does a mapped drive whose directory went away.
  criticalCodes.clear();
  fs::create_directories(base / "floppy");
  dosMapDrive('B', (base / "floppy").c_str());
  // The directory is still there, so an empty result is an ordinary one and no critical error may
  // be raised; the check below expects a single code.
  EXPECT_EQ(find("B:\\*.*", 0).size(), 0u);
  fs::remove(base / "floppy");
  EXPECT_EQ(dosFindFirst("B:\\*.*", 0, data), DOS_GENERAL_FAILURE);
  EXPECT_EQ(criticalCodes, std::vector<uint8_t>{CRITICAL_DRIVE_NOT_READY});

  // A directory that appears later (a diskette put in) is used then, also
  // when it is mapped through a link.
  criticalCodes.clear();
  // The target does not exist yet, so the link dangles and the drive starts out not ready.
  fs::create_directory_symlink(base / "later", base / "via");
  dosMapDrive('B', (base / "via").c_str());
  EXPECT_EQ(dosFindFirst("B:\\*.*", 0, data), DOS_GENERAL_FAILURE);
  writeHost(base / "later" / "IN" / "F.TXT", "later");
  // This link names its target through "later", while the drive was mapped as "via". It counts as
  // inside the drive only when both are resolved to the real directory, which could not be done at
  // the time of mapping.
  fs::create_directory_symlink(base / "later" / "IN", base / "later" / "LINK");
  EXPECT_EQ(readAll("B:\\LINK\\F.TXT"), "later");
  // Only the search made before the directory appeared may have raised an error.
  EXPECT_EQ(criticalCodes, std::vector<uint8_t>{CRITICAL_DRIVE_NOT_READY});

  // Without a handler the call still fails.
  dosSetCriticalErrorHandler(nullptr);
  // Q is not mapped, so this takes the path that would call the handler; with none set, the result
  // alone reports the failure.
  EXPECT_EQ(dosOpen("Q:\\X", DOS_OPEN_READ, handle), DOS_GENERAL_FAILURE);
}

TEST_F(DosFiles, TwentyFilesAtMost) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < 20; i++) {
    uint16_t handle;
    // The same file may be open many times, and each open takes a handle of its own.
    ASSERT_EQ(dosOpen("C:\\DATA\\X.KDT", DOS_OPEN_READ, handle), DOS_OK) << i;
    handles.push_back(handle);
  }
  // Sorting puts the lowest handle first and equal ones side by side, which std::unique needs in
  // order to find duplicates.
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  uint16_t extra;
  EXPECT_EQ(dosOpen("C:\\DATA\\X.KDT", DOS_OPEN_READ, extra), DOS_TOO_MANY_FILES);
  EXPECT_EQ(dosCreate("C:\\NEW.TXT", 0, extra), DOS_TOO_MANY_FILES);
  ASSERT_EQ(dosClose(handles[7]), DOS_OK);
  ASSERT_EQ(dosOpen("C:\\DATA\\X.KDT", DOS_OPEN_READ, extra), DOS_OK);
  // With nineteen files open only one place is free, so the new file must get the number just
  // released.
  EXPECT_EQ(extra, handles[7]);
  uint32_t length;
  // Covers both sides of the valid range: 4 is just below the first file handle, and 25 just above
  // twenty handles that start at 5.
  for (uint16_t bad : {0, 1, 4, 25, 0xFFFF}) {
    EXPECT_EQ(dosFileLength(bad, length), DOS_INVALID_HANDLE) << bad;
  }
  dosResetFiles();  // closes them all
  EXPECT_EQ(dosFileLength(extra, length), DOS_INVALID_HANDLE);
}

TEST_F(DosFiles, FreeSpaceFitsSignedThirtyTwoBits) {
  uint32_t bytes = 0;
  ASSERT_EQ(dosFreeSpace(0, bytes), DOS_OK);
  struct statvfs info;
  ASSERT_EQ(statvfs(root.c_str(), &info), 0);
  // Widened to 64 bits before multiplying, as the product of block count and block size can exceed
  // 32 bits. f_bavail counts what an ordinary user may still use.
  uint64_t host = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  // The host figure may move a little between the two calls.
  uint64_t expected = std::min<uint64_t>(host, 0x7FFFFFFF);
  // The result is capped at 2147483647, so a caller that keeps it in a signed 32-bit variable does
  // not see a negative number on a large disk.
  EXPECT_LE(bytes, 0x7FFFFFFFu);
  EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(expected), 16 * 1024 * 1024);
  uint32_t sameDrive = 0;
  ASSERT_EQ(dosFreeSpace(3, sameDrive), DOS_OK);
  // Here drives are numbered from 1 for A, with 0 for the current one, so 26 is Z and 27 is out of
  // range.
  EXPECT_EQ(dosFreeSpace(27, bytes), DOS_INVALID_DRIVE);
}

TEST_F(DosFiles, CurrentDriveAndDirectories) {
  char text[64];
  // The current drive is numbered from 0, so C is 2, whereas the calls for directories and free
  // space use 3 for the same drive.
  EXPECT_EQ(dosCurrentDrive(), 2);
  ASSERT_EQ(dosGetCurrentDirectory(0, text, sizeof text), DOS_OK);
  // The root is the empty string: the text has neither a drive letter nor a leading backslash.
  EXPECT_STREQ(text, "");
  fs::create_directories(root / "DATA" / "SUB");
  ASSERT_EQ(dosSetCurrentDirectory("c:\\data"), DOS_OK);
  ASSERT_EQ(dosGetCurrentDirectory(3, text, sizeof text), DOS_OK);
  EXPECT_STREQ(text, "DATA");
  EXPECT_EQ(readAll("X.KDT"), "0123456789");
  EXPECT_EQ(readAll("C:X.KDT"), "0123456789");
  EXPECT_EQ(readAll("..\\README.TXT"), "readme");
  // Relative to DATA, and one trailing backslash is accepted; it does not appear in the stored
  // directory.
  ASSERT_EQ(dosSetCurrentDirectory("SUB\\"), DOS_OK);
  ASSERT_EQ(dosGetCurrentDirectory(0, text, sizeof text), DOS_OK);
  EXPECT_STREQ(text, "DATA\\SUB");
  // DATA\SUB needs nine bytes with its terminator. A buffer that is too small gives an error and
  // not a shortened path.
  EXPECT_EQ(dosGetCurrentDirectory(0, text, 5), DOS_GENERAL_FAILURE);
  EXPECT_EQ(dosRemoveDirectory("C:\\DATA\\SUB"), DOS_ACCESS_DENIED);  // the current one
  EXPECT_EQ(dosSetCurrentDirectory("C:\\NONE"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(dosSetCurrentDirectory("C:\\README.TXT"), DOS_PATH_NOT_FOUND);
  ASSERT_EQ(dosSetCurrentDirectory(".."), DOS_OK);
  ASSERT_EQ(dosGetCurrentDirectory(3, text, sizeof text), DOS_OK);
  EXPECT_STREQ(text, "DATA");

  // Another drive keeps its own directory.
  fs::create_directories(base / "floppy" / "DIR");
  writeHost(base / "floppy" / "DIR" / "F.TXT", "floppy");
  // A drive has to be mapped before it can be made current; an unmapped one is refused here
  // without changing the current drive.
  EXPECT_EQ(dosSetCurrentDrive(0), DOS_INVALID_DRIVE);
  dosMapDrive('a', (base / "floppy").c_str());
  EXPECT_TRUE(dosDriveMapped('A'));
  // A path with a drive letter sets that drive's own directory and leaves C as the current drive.
  ASSERT_EQ(dosSetCurrentDirectory("A:DIR"), DOS_OK);
  EXPECT_EQ(dosCurrentDrive(), 2);
  ASSERT_EQ(dosSetCurrentDrive(0), DOS_OK);
  EXPECT_EQ(dosCurrentDrive(), 0);
  EXPECT_EQ(readAll("F.TXT"), "floppy");
  // C still stands in DATA, although A is now the current drive.
  EXPECT_EQ(readAll("C:X.KDT"), "0123456789");
  ASSERT_EQ(dosGetCurrentDirectory(1, text, sizeof text), DOS_OK);
  EXPECT_STREQ(text, "DIR");
  EXPECT_EQ(dosGetCurrentDirectory(2, text, sizeof text), DOS_INVALID_DRIVE);
  // Counted from 0, the letters end at 25, so 26 is the first value past Z.
  EXPECT_EQ(dosSetCurrentDrive(26), DOS_INVALID_DRIVE);

  dosResetFiles();
  // A reset goes back to C as the current drive even though C is no longer mapped, so a drive must
  // be mapped again before files are used.
  EXPECT_EQ(dosCurrentDrive(), 2);
  EXPECT_FALSE(dosDriveMapped('C'));
}

TEST_F(DosFiles, DeleteRenameAndDirectories) {
  EXPECT_EQ(dosMakeDirectory("C:\\NEWDIR"), DOS_OK);
  // Names match without regard to case, so this is the directory that already exists.
  EXPECT_EQ(dosMakeDirectory("C:\\newdir"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosMakeDirectory("C:\\NONE\\DIR"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(dosRemoveDirectory("C:\\DATA"), DOS_ACCESS_DENIED);  // not empty
  // A missing directory gives "path not found" here, and so does a file in its place; "access
  // denied" is for directories that exist but may not go.
  EXPECT_EQ(dosRemoveDirectory("C:\\NONE"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(dosRemoveDirectory("C:\\README.TXT"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(dosRemoveDirectory("C:\\"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosRemoveDirectory("C:\\NEWDIR"), DOS_OK);
  EXPECT_FALSE(fs::exists(root / "NEWDIR"));

  EXPECT_EQ(dosRename("C:\\README.TXT", "C:\\DATA\\X.KDT"), DOS_ACCESS_DENIED);  // exists
  EXPECT_EQ(dosRename("C:\\NONE.TXT", "C:\\OTHER.TXT"), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(dosRename("C:\\README.TXT", "C:\\NONE\\R.TXT"), DOS_PATH_NOT_FOUND);
  fs::create_directories(base / "floppy");
  dosMapDrive('A', (base / "floppy").c_str());
  EXPECT_EQ(dosRename("C:\\README.TXT", "A:\\R.TXT"), DOS_NOT_SAME_DEVICE);
  // A directory cannot be moved into itself; this is refused although the target name is free.
  EXPECT_EQ(dosRename("C:\\DATA", "C:\\DATA\\INNER"), DOS_ACCESS_DENIED);
  // The new name is stored in upper case, and the target directory is matched without regard to
  // case.
  ASSERT_EQ(dosRename("C:\\readme.txt", "C:\\data\\read.me"), DOS_OK);
  EXPECT_EQ(readHost(root / "DATA" / "READ.ME"), "readme");
  ASSERT_EQ(dosRename("C:\\DATA", "C:\\MOVED"), DOS_OK);
  EXPECT_TRUE(fs::is_directory(root / "MOVED"));

  EXPECT_EQ(dosDelete("C:\\MOVED"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dosDelete("C:\\MOVED\\NONE"), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(dosDelete("C:\\NONE\\X.KDT"), DOS_PATH_NOT_FOUND);
  // Wildcards are not expanded when deleting. X.KDT must survive this call, because the next one
  // deletes it.
  EXPECT_EQ(dosDelete("C:\\MOVED\\*.*"), DOS_FILE_NOT_FOUND);
  ASSERT_EQ(dosDelete("C:\\MOVED\\X.KDT"), DOS_OK);
  EXPECT_FALSE(fs::exists(root / "MOVED" / "X.KDT"));
}

TEST_F(DosFiles, FullDiskWriteIsShortAndLeavesNoTornRecord) {
  uint16_t handle, done;
  uint32_t length;
  ASSERT_EQ(dosCreate("C:\\FULL.KDT", 0, handle), DOS_OK);
  std::string record(128, 'r');
  FileSizeLimit full;
  // The limit of 300 bytes has room for two records of 128 and 44 bytes of a third, so the third
  // write meets the limit in the middle of a record.
  ASSERT_NO_FATAL_FAILURE(full.set(300));
  uint16_t results[3];
  uint16_t written[3];
  // Results are only collected while the limit is in force and are checked after it has been
  // lifted.
  for (int i = 0; i < 3; i++) results[i] = dosWrite(handle, record.data(), 128, written[i]);
  full.lift();
  EXPECT_EQ(results[0], DOS_OK);
  EXPECT_EQ(written[0], 128);
  EXPECT_EQ(written[1], 128);
  EXPECT_EQ(results[2], DOS_OK);  // a full disk is a short write, not an error
  // The 44 bytes that would still fit must not stay in the file: the write counts as nothing
  // written and the length remains 256.
  EXPECT_EQ(written[2], 0);
  ASSERT_EQ(dosFileLength(handle, length), DOS_OK);
  EXPECT_EQ(length, 256u);
  // Room again: the retry appends a whole record.
  ASSERT_EQ(dosWrite(handle, record.data(), 128, done), DOS_OK);
  EXPECT_EQ(done, 128);
  ASSERT_EQ(dosFileLength(handle, length), DOS_OK);
  EXPECT_EQ(length, 384u);
  dosClose(handle);
}

TEST_F(DosFiles, SingleFloppyByteIsPlainStorage) {
  // The function returns a reference, so the call can be assigned to. The last value written is 0,
  // which keeps the 1 from carrying over into a later test.
  biosSingleFloppyDrive() = 1;
  EXPECT_EQ(biosSingleFloppyDrive(), 1);
  biosSingleFloppyDrive() = 0;
  EXPECT_EQ(biosSingleFloppyDrive(), 0);
}

}  // namespace
