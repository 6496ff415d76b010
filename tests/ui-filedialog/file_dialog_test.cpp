/*
 * Drives the file dialog with scripted keys over temporary host directories mapped as DOS drives,
 * and judges it by its return value, the directory and name it hands back, and the screens
 * captured while it ran. The lower layers, which sort entries, split paths, scan and change
 * directories, are also called directly, after fileDialogPrepare where they work on the dialog's
 * current directory or list. The fixture maps C: afresh for each test and leaves A: and B:
 * unmapped, so they serve as drives that cannot be read until a test maps one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/video.h"
#include "support/temp_drive.h"
#include "ui/file_dialog.h"
#include "ui/msgbox.h"
#include "ui/ui_test_util.h"
#include "support/golden_image.h"

namespace {

namespace fs = std::filesystem;

// Adding one keeps code 0 apart from the 0 that stands for no error.
void recordCritical(uint8_t code) {
  criticalErrorCode = static_cast<int16_t>(code + 1);
}

// The name is copied without a length check, so it must fit FileEntry's name field with its end
// byte. The default attribute is the DOS archive bit, that is, an ordinary file.
FileEntry entry(const char* name, uint8_t attributes = 0x20) {
  FileEntry e{};
  std::strcpy(e.name, name);
  e.attributes = attributes;
  return e;
}

// "\x82x" must follow "z" among the files; with signed bytes 0x82 would be negative and come
// first. ".hid" is a file, so it goes behind the other files but before the directories, and ".."
// ends the whole list.
TEST(FileDialogOrder, FilesFirstDotNamesLastBytesUnsigned) {
  const std::vector<std::string> expected = {"ab",   "abc", "b.kdt", "z",     "\x82x",
                                             ".hid", "dir", "dirs",  "\x9fy", ".."};
  std::vector<FileEntry> entries;
  for (const char* n : {"..", "z", "dirs", ".hid", "\x82x", "abc", "\x9fy", "b.kdt", "dir", "ab"}) {
    const bool dir = std::string(n) == ".." || n[0] == 'd' || n[0] == '\x9f';
    entries.push_back(entry(n, dir ? 0x10 : 0x20));
  }
  sortFileEntries(entries.data(), static_cast<int16_t>(entries.size()));
  std::vector<std::string> got;
  for (const auto& e : entries) got.emplace_back(e.name);
  EXPECT_EQ(got, expected);
  // A sort predicate must be false for an entry against itself, or std::sort has undefined
  // behaviour.
  EXPECT_FALSE(fileEntryBefore(entries[0], entries[0]));
}

// One path and the four parts expected from it; a part that is absent is an empty string, not
// null.
struct SplitCase {
  const char* path;
  const char *drive, *directory, *name, *extension;
};

TEST(FileDialogSplit, AsDosSplitsIt) {
  // The cases show the limits of eight and three characters, so VERYLONGNAME.TEXT gives VERYLONG
  // and .TEX. A final ".." belongs to the directory even without a backslash after it, while
  // ".KDT" is an extension with an empty name.
  const SplitCase cases[] = {
      {"C:\\DATA\\X.KDT", "C:", "\\DATA\\", "X", ".KDT"},
      {"REPORT.TXT", "", "", "REPORT", ".TXT"},
      {"VERYLONGNAME.TEXT", "", "", "VERYLONG", ".TEX"},
      {"A:", "A:", "", "", ""},
      {"..", "", "..", "", ""},
      {"..\\SUB\\", "", "..\\SUB\\", "", ""},
      {"\\X\\..", "", "\\X\\..", "", ""},
      {"DAT*", "", "", "DAT*", ""},
      {".KDT", "", "", "", ".KDT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    DosPathParts p;
    splitDosPath(c.path, p);
    EXPECT_STREQ(p.drive, c.drive);
    EXPECT_STREQ(p.directory, c.directory);
    EXPECT_STREQ(p.name, c.name);
    EXPECT_STREQ(p.extension, c.extension);
  }
}

// Holds the directory and name buffers that the dialog both reads and writes. They keep their
// contents between two dialog runs of one test, so a test sets them again wherever the second run
// must not start from the first one's result.
class FileDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    fs::create_directories(base / "c");
    // The host directory for A: exists from the start but is not mapped; tests that need a
    // diskette map it themselves.
    fs::create_directories(base / "a");
    dosResetFiles();
    dosMapDrive('C', (base / "c").c_str());
    dosSetCriticalErrorHandler(recordCritical);
    // Set to 1 so that a later 0 proves the dialog changed it when switching to A:.
    biosSingleFloppyDrive() = 1;
  }
  void TearDown() override {
    // Several tests call fileDialogPrepare without a matching release, so it is done here, while
    // the drives are still mapped.
    fileDialogRelease();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    UiTest::TearDown();
  }
  // A file with a fixed DOS date 7.3.2024 and time 9:05:42.
  void makeFile(const std::string& dosPath) {
    uint16_t handle = 0;
    ASSERT_EQ(dosCreate(dosPath.c_str(), 0, handle), DOS_OK) << dosPath;
    // DOS packs the date as years since 1980, month and day: 44, 3 and 7 give 22528 + 96 + 7 =
    // 22631. The time below counts seconds in pairs, so 42 is stored as 21.
    const uint16_t date = static_cast<uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 7);
    const uint16_t time = static_cast<uint16_t>((9 << 11) | (5 << 5) | 21);
    ASSERT_EQ(dosSetFileTime(handle, date, time), DOS_OK);
    ASSERT_EQ(dosClose(handle), DOS_OK);
  }
  void makeDirectory(const char* dosPath) { ASSERT_EQ(dosMakeDirectory(dosPath), DOS_OK); }

  // Prepares and scans in one step and copies the names out, since the next scan reuses the list.
  // Preparing is expected to succeed even for a directory that cannot be read; only the scan
  // reports that, with -1, and then the loop does not run and the result is empty. Pass count to
  // tell this from a directory without entries.
  std::vector<std::string> scanned(const char* dir, const char* nameFilter, const char* ext,
                                   int16_t* count = nullptr) {
    EXPECT_TRUE(fileDialogPrepare(dir));
    const int16_t n = scanDirectory(dir, nameFilter, ext);
    if (count != nullptr) *count = n;
    std::vector<std::string> out;
    for (int16_t i = 0; i < n; ++i) out.emplace_back(fileDialogEntries()[i].name);
    return out;
  }

  // Runs the dialog on the fixture's own buffers and keeps the screen of every pass, which the
  // checks below search afterwards. They look at the last run only, so they must be called before
  // the next one.
  int16_t dialog(uint16_t flags, std::vector<int16_t> keys, const char* ext = ".KDT") {
    runScript(std::move(keys));
    keyScript.captureEveryPass = true;
    return fileDialog(flags, K("Otevřít soubor"), directory, "*", ext, name);
  }

  // Some pass of the last run showed a message box whose first line is line
  // (widest is the widest line), with the icon.
  bool messageSeen(const char* line, const char* widest, int lines, const Icon& icon,
                   int minimumWidth = MB_MIN_WIDTH) const {
    // Recomputes where the centred box must stand, so a change of the message box layout has to be
    // followed here. One line of text gives a height of 88 and top = 196, with the icon at y = 226
    // and the text at y = 224; a second line moves top up to 189.
    const int width = std::max(textWidth(widest, fontNormal) + 80, minimumWidth);
    const int left = 320 - width / 2, top = 240 - (14 * lines + 74) / 2;
    for (const Screen& s : keyScript.passes_) {
      bool iconThere = true;
      for (int r = 0; r < icon.height && iconThere; ++r)
        for (int c = 0; c < icon.width && iconThere; ++c)
          iconThere = pixelOf(s, left + 14 + c, top + 30 + r) == icon.pixels[r * icon.width + c];
      // The icon is compared first because textShownAt draws the text on the live screen and
      // restores it again, which is much slower than reading the saved pixels.
      if (iconThere && textShownAt(s, static_cast<int16_t>(left + 64),
                                   static_cast<int16_t>(top + 28), line, fontNormal, Black))
        return true;
    }
    return false;
  }
  // The box has two lines but only the first is looked for; the count of 2 is needed because it
  // sets the height and so the position.
  bool syntaxErrorSeen() const {
    return messageSeen(K("Chyba syntaxe nebo zadaný"), K("Chyba syntaxe nebo zadaný"), 2,
                       iconError);
  }
  bool accessErrorSeen() const {
    return messageSeen(K("Chyba při přístupu na disk(etu)."), K("Chyba při přístupu na disk(etu)."),
                       1, iconError);
  }
  // The list row shows text at (row) in the pass's screen.
  static bool listRowShows(const Screen& s, int row, const char* text, int colour = Black) {
    // Rows are 14 pixels apart, so row 6 has its text at y = 180 + 84 + 8 = 272. The row under the
    // cursor is drawn in White and needs that colour passed in.
    return textShownAt(s, 192 + 9, static_cast<int16_t>(180 + 14 * row + 8), text, fontBold,
                       colour);
  }

  TestDirectory base;
  char directory[DOS_PATH_SIZE] = "C:\\";
  // Room for eight characters, a dot, three more and the end byte.
  char name[13] = "";
};

TEST_F(FileDialogTest, ScanListsFilesThenDirectories) {
  makeFile("C:\\B.KDT");
  makeFile("C:\\A.KDT");
  makeFile("C:\\C.TXT");
  makeDirectory("C:\\SUB");
  makeDirectory("C:\\ALPHA");
  makeFile("C:\\SUB\\X.KDT");
  // c.txt is left out by the extension filter, while the directories are listed although they have
  // no matching extension. Names come back in lower case whatever case they were created in.
  EXPECT_EQ(scanned("C:\\", "*", ".KDT"),
            (std::vector<std::string>{"a.kdt", "b.kdt", "alpha", "sub"}));
  const FileEntry& a = fileDialogEntries()[0];
  // Day, month and hour are padded with a space to two characters, which keeps the columns
  // aligned.
  EXPECT_STREQ(a.date, " 7. 3.2024");
  EXPECT_STREQ(a.time, " 9:05:42");
  EXPECT_EQ(fileDialogEntries()[2].attributes, DOS_ATTR_DIRECTORY);
  // Below the root "." is left out and ".." comes last.
  EXPECT_EQ(scanned("C:\\SUB\\", "*", ".KDT"), (std::vector<std::string>{"x.kdt", ".."}));
  // No matching file is no error.
  EXPECT_EQ(scanned("C:\\SUB\\", "*", ".BMP"), (std::vector<std::string>{".."}));
  int16_t count = 0;
  scanned("C:\\NOPE\\", "*", ".KDT", &count);
  // An unreadable directory gives -1, unlike the scan just above, which matched no file but still
  // succeeded.
  EXPECT_EQ(count, -1);
  scanned("B:\\", "*", ".KDT", &count);
  EXPECT_EQ(count, -1) << "an unmapped drive cannot be read";
}

TEST_F(FileDialogTest, FullListKeepsTheDirectoriesAndEndsWithASign) {
  makeDirectory("C:\\SUB");
  makeDirectory("C:\\SUB\\DEEP");
  makeDirectory("C:\\SUB\\OTHER");
  // With three directory entries and the closing sign, 1020 of the 1100 files fit into the 1024
  // places.
  for (int i = 0; i < 1100; ++i) makeFile("C:\\SUB\\F" + std::to_string(i) + ".KDT");
  int16_t count = 0;
  const auto names = scanned("C:\\SUB\\", "*", ".KDT", &count);
  ASSERT_EQ(count, FILE_LIST_CAPACITY);
  const FileEntry* e = fileDialogEntries();
  EXPECT_EQ(names[1020], "deep");
  EXPECT_EQ(names[1021], "other");
  EXPECT_EQ(names[1022], "..");
  EXPECT_EQ(names[1023], K("další..."));
  EXPECT_EQ(e[1023].attributes, FILE_ENTRY_LIST_CUT);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.begin() + 1020));
  // Exactly full is not cut.
  for (int i = 1017; i < 1100; ++i)
    ASSERT_EQ(dosDelete(("C:\\SUB\\F" + std::to_string(i) + ".KDT").c_str()), DOS_OK);
  // The deletions leave F0 to F1016, that is 1017 files; four more and the three directory entries
  // make exactly 1024, so no place is needed for the sign.
  for (int i = 0; i < 4; ++i) makeFile("C:\\SUB\\G" + std::to_string(i) + ".KDT");
  const auto full = scanned("C:\\SUB\\", "*", ".KDT", &count);
  ASSERT_EQ(count, FILE_LIST_CAPACITY);
  EXPECT_EQ(full[1023], "..");
  EXPECT_EQ(std::count(full.begin(), full.end(), "g3.kdt"), 1);
}

TEST_F(FileDialogTest, EnterOnTheCutSignChoosesNothing) {
  // The root has no "..", so 1030 files alone overfill the list and the sign is the last entry,
  // where End lands.
  for (int i = 0; i < 1030; ++i) makeFile("C:\\F" + std::to_string(i) + ".KDT");
  std::strcpy(name, "F0.KDT");
  // To the list, End to the sign, Enter, then "OK" with the name kept.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_TAB, KEY_END, KEY_ENTER, KEY_CTRL_ENTER}), 0);
  EXPECT_STREQ(name, "F0.KDT");
  bool signShown = false;
  for (const Screen& s : keyScript.passes_)
    signShown = signShown || textShownAt(s, 304, 345, K("seznam je zkrácen"), fontNormal, Black);
  EXPECT_TRUE(signShown);
}

// Eight components of eight characters and a backslash, after "C:\", make 75 characters. The ninth
// exists on the host but would bring the path to 84, so the refusal comes from the length and not
// from a missing directory.
TEST_F(FileDialogTest, ADirectoryThatWouldNotFitIsRefusedNotCut) {
  fs::path host = base / "c";
  std::string dos = "C:\\";
  for (char digit = '1'; digit <= '9'; ++digit) {
    std::string component(1, 'D');
    component.append(7, digit);
    host /= component;
    if (digit < '9') dos += component + "\\";
  }
  fs::create_directories(host);
  ASSERT_EQ(dos.size(), 75u);
  ASSERT_TRUE(fileDialogPrepare(dos.c_str()));
  char left[13] = "?";
  EXPECT_EQ(changeDirectory("d9999999", left), 1);
  EXPECT_STREQ(fileDialogDirectory(), dos.c_str());
  // In the dialog: the message, and the save still goes to the directory shown.
  std::strcpy(directory, dos.c_str());
  std::strcpy(name, "NEW.KCF");
  // Tab goes to the list, where d9999999 is first because ".." sorts last. The first Enter tries
  // to open it, the second closes the message, and Ctrl+Enter then accepts the form with its old
  // directory.
  EXPECT_EQ(dialog(FILE_DIALOG_SAVE, {KEY_TAB, KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER}, ".KCF"), 0);
  EXPECT_TRUE(syntaxErrorSeen());
  EXPECT_STREQ(directory, dos.c_str());
  EXPECT_STREQ(name, "NEW.KCF");
}

// With the path limit a name that would make the whole path longer than 80
// bytes is refused as a typed path that does not fit; 80 bytes are taken.
TEST_F(FileDialogTest, APathOverTheLimitIsRefusedAsATypedOne) {
  fs::path host = base / "c";
  std::string dos = "C:\\";
  for (char digit = '1'; digit <= '8'; ++digit) {
    std::string component(1, 'D');
    component.append(7, digit);
    host /= component;
    dos += component + "\\";
  }
  fs::create_directories(host);
  for (const char* file : {"DATA.KDT", "A.KDT"}) std::ofstream(host / file) << "x";
  ASSERT_EQ(dos.size(), 75u);
  // The keys of a refused case include Enter for the message and Esc to leave, hence the result 1;
  // an accepted case ends at the first key with 0.
  struct Case {
    const char* name;
    uint16_t flags;
    std::vector<int16_t> keys;
    int16_t result;
    bool refused;
  };
  // After the 75 characters of the directory, DATA.KDT makes 83 and NEW.KDT 82, both too long,
  // while A.KDT makes exactly 80. The last case repeats the 83 without the limit flag and is
  // taken. NEW.KDT is not created on the disk, so the message in the save case cannot be the
  // question about overwriting.
  const Case cases[] = {
      {"DATA.KDT", FILE_DIALOG_OPEN | FILE_DIALOG_PATH_LIMIT, {KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC},
       1, true},
      {"NEW.KDT", FILE_DIALOG_SAVE | FILE_DIALOG_PATH_LIMIT, {KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC},
       1, true},
      {"A.KDT", FILE_DIALOG_OPEN | FILE_DIALOG_PATH_LIMIT, {KEY_CTRL_ENTER}, 0, false},
      {"DATA.KDT", FILE_DIALOG_OPEN, {KEY_CTRL_ENTER}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(directory, dos.c_str());
    std::strcpy(name, c.name);
    EXPECT_EQ(dialog(c.flags, c.keys), c.result);
    EXPECT_EQ(syntaxErrorSeen(), c.refused);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(directory, dos.c_str());
  }
}

TEST_F(FileDialogTest, AVanishedDirectoryFallsBackToTheHomeDirectory) {
  makeFile("C:\\A.KDT");
  makeDirectory("C:\\GONE");
  ASSERT_EQ(dosRemoveDirectory("C:\\GONE"), DOS_OK);
  fileDialogHomeDirectory = "C:\\";
  std::strcpy(directory, "C:\\GONE\\");
  std::strcpy(name, "A.KDT");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_CTRL_ENTER}), 0);
  EXPECT_STREQ(directory, "C:\\");
  // A diskette taken out: the same.
  std::strcpy(directory, "A:\\");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_CTRL_ENTER}), 0);
  EXPECT_STREQ(directory, "C:\\");
  // The pointer is global and this fixture does not clear it; StartFailures expects an unreadable
  // directory to end in -1 and not in a fallback.
  fileDialogHomeDirectory = nullptr;
}

// A result of 0 also covers text that names no directory, which leaves the current one as it was;
// 1 is a path that is refused and 2 a drive that cannot be read.
struct ChangeCase {
  const char* from;
  const char* typed;
  int16_t result;
  const char* directory;
};

TEST_F(FileDialogTest, ChangeDirectoryFromTheNameField) {
  makeDirectory("C:\\SUB");
  makeDirectory("C:\\SUB\\DEEP");
  makeDirectory("C:\\OTHER");
  // "DEEP\" is refused although C:\SUB\DEEP exists, because a relative path has to begin with "."
  // or a backslash; ".\DEEP\" reaches the same directory. A drive letter alone leads to its root.
  const ChangeCase cases[] = {
      {"C:\\", "\\SUB\\", 0, "C:\\SUB\\"},
      {"C:\\", "\\SUB", 0, "C:\\"},  // no backslash: SUB is a name, not a directory
      {"C:\\", "C:\\SUB\\DEEP\\", 0, "C:\\SUB\\DEEP\\"},
      {"C:\\SUB\\", "..", 0, "C:\\"},
      {"C:\\SUB\\", "..\\OTHER\\", 0, "C:\\OTHER\\"},
      {"C:\\SUB\\", ".\\DEEP\\", 0, "C:\\SUB\\DEEP\\"},
      {"C:\\SUB\\", ".", 0, "C:\\SUB\\"},
      {"C:\\SUB\\", "X.KDT", 0, "C:\\SUB\\"},
      {"C:\\SUB\\", "DEEP\\", 1, "C:\\SUB\\"},
      {"C:\\", "\\NOPE\\", 1, "C:\\"},
      {"C:\\SUB\\", "C:", 0, "C:\\"},
      {"C:\\", "B:", 2, "C:\\"},  // unmapped: like a missing diskette
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " + " + c.typed);
    // Each case starts again from its own directory, so a successful change does not affect the
    // next case.
    ASSERT_TRUE(fileDialogPrepare(c.from));
    criticalErrorCode = 0;
    // Null stands for a change typed into the name field; a choice from the list passes a buffer
    // for the name of the directory left.
    EXPECT_EQ(changeDirectory(c.typed, nullptr), c.result);
    EXPECT_STREQ(fileDialogDirectory(), c.directory);
  }
  // From the list: the parent remembers the directory left.
  ASSERT_TRUE(fileDialogPrepare("C:\\SUB\\DEEP\\"));
  // The "?" makes sure that the buffer is really written. Going up puts DEEP there so that the
  // list can place its cursor on it; going down leaves it empty.
  char left[13] = "?";
  EXPECT_EQ(changeDirectory("..", left), 0);
  EXPECT_STREQ(fileDialogDirectory(), "C:\\SUB\\");
  EXPECT_STREQ(left, "DEEP");
  EXPECT_EQ(changeDirectory("deep", left), 0);
  EXPECT_STREQ(fileDialogDirectory(), "C:\\SUB\\DEEP\\");
  EXPECT_STREQ(left, "");
}

TEST_F(FileDialogTest, StartFailures) {
  const Screen before = screenCopy();
  std::strcpy(directory, "B:\\");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {}), -1);
  std::strcpy(directory, "C:\\NOPE\\");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {}), -1);
  std::strcpy(directory, "C:\\");
  // One byte less than the list needs, so the failure comes exactly from allocating it. The limit
  // is lifted again before the remaining checks.
  farSetLimit(farInUse() + FILE_LIST_BYTES - 1);
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {}), -1);
  farSetLimit(0);
  EXPECT_TRUE(changedPixels(before).empty()) << "nothing is drawn";
  // No pass of the key loop ran, so the dialog gave up before it waited for input.
  EXPECT_EQ(keyScript.passes, 0);
}

TEST_F(FileDialogTest, TypedNameGetsTheExtensionFilterAndOkChecksIt) {
  makeFile("C:\\A.KDT");
  // report.txt becomes REPORT.KDT, which does not exist; then A, which does.
  // After the message the focus is on "OK": back through the list to the field.
  const auto keys =
      typed("report.txt") +
      std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER, KEY_ENTER, KEY_SHIFT_TAB, KEY_SHIFT_TAB} +
      typed("a") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER};
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, keys), 0);
  EXPECT_TRUE(
      messageSeen(K("Zadaný soubor neexistuje."), K("Zadaný soubor neexistuje."), 1, iconWarning));
  EXPECT_STREQ(name, "A.KDT");
  EXPECT_STREQ(directory, "C:\\");
  // A name beginning with "." is refused; Esc in the edit, then in the form, cancels.
  std::strcpy(name, "OLD.KDT");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, typed(".kdt") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER,
                                                                          KEY_ENTER, KEY_ESC}),
            1);
  EXPECT_TRUE(messageSeen(K("Nebylo zadáno platné jméno souboru."),
                          K("Nebylo zadáno platné jméno souboru."), 1, iconWarning));
  EXPECT_STREQ(name, "OLD.KDT");
}

TEST_F(FileDialogTest, LongNamesAreCutToEightPlusThree) {
  EXPECT_EQ(dialog(FILE_DIALOG_SAVE, typed("verylongname.textfile") +
                                         std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER}),
            0);
  EXPECT_STREQ(name, "VERYLONG.KDT");
  // A proposed name that never went through the field is cut as well.
  char proposed[32] = "ABCDEFGHIJ.KDTX";
  runScript({KEY_ENTER});
  EXPECT_EQ(fileDialog(FILE_DIALOG_SAVE | FILE_DIALOG_FOCUS_OK, K("Uložit"), directory, "*", ".KDT",
                       proposed),
            0);
  EXPECT_STREQ(proposed, "ABCDEFGH.KDT");
}

TEST_F(FileDialogTest, WalkTheTreeAndComeBackToTheDirectoryLeft) {
  for (int i = 0; i < 12; ++i) makeFile("C:\\F" + std::to_string(10 + i) + ".KDT");
  makeDirectory("C:\\SUB");
  makeDirectory("C:\\ZED");
  makeFile("C:\\SUB\\IN.KDT");
  // Root list: f10..f21, sub, zed (14 entries, two pages). End, Up: on "sub";
  // Enter goes in (in.kdt, ..); End, Enter: back, the cursor on "sub".
  const std::vector<int16_t> keys = {KEY_TAB,   KEY_END,  KEY_UP,    KEY_ENTER, KEY_END,
                                     KEY_ENTER, KEY_HOME, KEY_ENTER, KEY_ESC};
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, keys), 1);
  const auto& p = keyScript.passes_;
  // Pass n shows the screen after n keys: p[5] follows the second End and p[6] the Enter on "..".
  // The test stops here if there are fewer passes, as the indexes below would run past the end.
  ASSERT_GE(p.size(), 9u);
  // Inside SUB: in.kdt in row 0, ".." in row 1 under the cursor.
  EXPECT_TRUE(listRowShows(p[5], 0, "in.kdt"));
  EXPECT_TRUE(listRowShows(p[5], 1, "..", White));
  EXPECT_TRUE(textShownAt(p[5], 192, 332, "C:\\SUB\\*.KDT", fontNormal, Black));
  // Back at the root: "sub" (entry 12 of 14) is under the cursor again.
  EXPECT_TRUE(listRowShows(p[6], 6, "sub", White));
  EXPECT_TRUE(textShownAt(p[6], 304, 345, K("Adresář"), fontNormal, Black));
  EXPECT_TRUE(textShownAt(p[6], 192, 332, "C:\\*.KDT", fontNormal, Black));
  // Enter on a file copies its name into the field in capitals; the list stays.
  EXPECT_TRUE(textShownAt(p[8], 192, 345, "f10.kdt", fontNormal, Black));
  EXPECT_TRUE(textShownAt(p[8], 304, 345, " 7. 3.2024", fontNormal, Black));
  EXPECT_TRUE(textShownAt(p[8], 390, 345, " 9:05:42", fontNormal, Black));
  EXPECT_TRUE(textShownAt(p[8], 192 + 5, 152 - 6, "F10.KDT", fontBold, Black));
  EXPECT_TRUE(listRowShows(p[8], 0, "f10.kdt", White));
  // Esc in the list leaves the dialog: directory and name unchanged.
  EXPECT_STREQ(directory, "C:\\");
  EXPECT_STREQ(name, "");
}

TEST_F(FileDialogTest, InfoLineKeepsBothEndsOfALongDirectory) {
  const std::string deep = "C:\\LONGDIR1\\LONGDIR2\\LONGDIR3\\LONGDIR4\\";  // 39 characters
  makeDirectory("C:\\LONGDIR1");
  makeDirectory("C:\\LONGDIR1\\LONGDIR2");
  makeDirectory("C:\\LONGDIR1\\LONGDIR2\\LONGDIR3");
  makeDirectory("C:\\LONGDIR1\\LONGDIR2\\LONGDIR3\\LONGDIR4");
  std::strcpy(directory, deep.c_str());
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_ESC}), 1);
  // 39 + 5 characters are too many: k = (40 - 5 - 3) / 2 = 16 from each end.
  const std::string shown = deep.substr(0, 16) + "..." + deep.substr(deep.size() - 16) + "*.KDT";
  EXPECT_TRUE(textShownAt(keyScript.passes_[0], 192, 332, shown.c_str(), fontNormal, Black));
  // A short one is shown whole.
  std::strcpy(directory, "C:\\LONGDIR1\\");
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_ESC}), 1);
  EXPECT_TRUE(
      textShownAt(keyScript.passes_[0], 192, 332, "C:\\LONGDIR1\\*.KDT", fontNormal, Black));
}

TEST_F(FileDialogTest, EndingInASubdirectoryReturnsIt) {
  makeDirectory("C:\\SUB");
  makeFile("C:\\SUB\\IN.KDT");
  // SUB is the only entry of the root, so the first Enter opens it and the second takes in.kdt
  // into the field. Ending with "OK" hands the new directory back, whereas Esc keeps the old one.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, {KEY_TAB, KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER}), 0);
  EXPECT_STREQ(directory, "C:\\SUB\\");
  EXPECT_STREQ(name, "IN.KDT");
}

TEST_F(FileDialogTest, NameFieldFilterAndDirectoryChanges) {
  makeFile("C:\\DAT1.KDT");
  makeFile("C:\\OTHER.KDT");
  makeDirectory("C:\\SUB");
  // DAT* becomes the name filter: only dat1.kdt (and sub) remain; the field empties.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, typed("dat*") + std::vector<int16_t>{KEY_ENTER, KEY_ESC}), 1);
  // Four characters and Enter are five keys, so pass 5 is the first screen with the filter
  // applied.
  const Screen& afterFilter = keyScript.passes_[5];
  EXPECT_TRUE(listRowShows(afterFilter, 0, "dat1.kdt"));
  EXPECT_TRUE(listRowShows(afterFilter, 1, "sub"));
  EXPECT_TRUE(textShownAt(afterFilter, 192, 332, "C:\\DAT*.KDT", fontNormal, Black));
  EXPECT_FALSE(textShownAt(afterFilter, 192 + 5, 146, "DAT*", fontBold, Black));

  // A relative directory not starting with "." or "\" is a syntax error; the
  // edit goes on with the text, Esc restores it.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN,
                   typed("sub\\") + std::vector<int16_t>{KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC}),
            1);
  EXPECT_TRUE(syntaxErrorSeen());

  // An unmapped drive: the access error; a mapped A: switches and sets the
  // single-floppy drive byte.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN,
                   typed("b:") + std::vector<int16_t>{KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC}),
            1);
  EXPECT_TRUE(accessErrorSeen());
  dosMapDrive('A', (base / "a").c_str());
  makeFile("A:\\ON.KDT");
  // Enter after "a:" changes the drive and leaves the field ready for a name, so "on" is typed
  // straight after it and gets its extension from the filter.
  EXPECT_EQ(dialog(FILE_DIALOG_OPEN, typed("a:") + std::vector<int16_t>{KEY_ENTER} + typed("on") +
                                         std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER}),
            0);
  EXPECT_STREQ(directory, "A:\\");
  EXPECT_STREQ(name, "ON.KDT");
  EXPECT_EQ(biosSingleFloppyDrive(), 0);
}

TEST_F(FileDialogTest, SaveAsksBeforeOverwritingWithNoFocused) {
  makeFile("C:\\A.KDT");
  const char* question = K("Zadaný soubor již existuje. Přepsat ?");
  // Enter on the question answers "NE": the dialog stays; Esc leaves.
  EXPECT_EQ(dialog(FILE_DIALOG_SAVE, typed("a") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER,
                                                                       KEY_ENTER, KEY_ESC}),
            1);
  // The question has two buttons, which gives the box a larger minimum width; with the default
  // width it would be looked for in the wrong place.
  EXPECT_TRUE(messageSeen(question, question, 1, iconQuestion, MB_MIN_WIDTH_TWO_BUTTONS));
  EXPECT_STREQ(name, "");
  // Left moves to "ANO": overwrite.
  EXPECT_EQ(dialog(FILE_DIALOG_SAVE, typed("a") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER,
                                                                       KEY_LEFT, KEY_ENTER}),
            0);
  EXPECT_STREQ(name, "A.KDT");
  // A new name needs no question; the focus-on-OK flag takes the proposed name.
  std::strcpy(name, "NEW.KDT");
  // A single Enter is enough to return 0, which shows that no question came between.
  EXPECT_EQ(dialog(FILE_DIALOG_SAVE | FILE_DIALOG_FOCUS_OK, {KEY_ENTER}), 0);
  EXPECT_STREQ(name, "NEW.KDT");
}

TEST_F(FileDialogTest, AccessErrorOnOk) {
  dosMapDrive('A', (base / "a").c_str());
  std::strcpy(directory, "A:\\");
  std::strcpy(name, "X.KDT");
  // The diskette goes away while the dialog is open.
  runScript({KEY_CTRL_ENTER, KEY_ENTER, KEY_ESC});
  keyScript.captureEveryPass = true;
  struct Remover {
    static void idle() {
      // The drive fails from the first idle pass on, after the dialog has already read the
      // directory; failing earlier would test the start and not "OK". The call to scriptedIdle
      // keeps the scripted keys coming.
      dosSetDriveNotReady('A', true);
      scriptedIdle();
    }
  };
  idleHook = Remover::idle;
  EXPECT_EQ(fileDialog(FILE_DIALOG_OPEN, K("Otevřít"), directory, "*", ".KDT", name), 1);
  EXPECT_TRUE(accessErrorSeen());
}

// The dialog over a directory with subdirectories and files, as stored.
TEST_F(FileDialogTest, Screenshot) {
  // The stored picture is compared by its RGB colours, so the palette has to be set to a known one
  // first.
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  fillScreen(Blue);
  makeDirectory("C:\\MERENI");
  makeDirectory("C:\\MERENI\\ZIMA2024");
  makeDirectory("C:\\MERENI\\LETO2025");
  for (const char* n : {"KOTEL1", "KOTEL2", "SPALINY", "VZDUCH", "TEPLOTA", "TLAK", "PRUTOK",
                        "EMISE", "ZKOUSKA", "NOC"})
    makeFile(std::string("C:\\MERENI\\") + n + ".KDT");
  std::strcpy(directory, "C:\\MERENI\\");
  std::strcpy(name, "KOTEL1.KDT");
  runScript({KEY_TAB, KEY_DOWN, KEY_DOWN, KEY_ESC}, 4);
  EXPECT_EQ(fileDialog(FILE_DIALOG_OPEN, K("Otevřít datový soubor"), directory, "*", ".KDT", name),
            1);
  // The dialog has already closed, and screenMatchesGolden looks at the live screen, so the
  // picture taken during the run is put back before comparing.
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("file_dialog"));
}

}  // namespace
