/*
 * Runs the note window, the notes view and the substitute value dialogs with scripted keys, then
 * checks the program's globals, the screen and the files on a temporary drive. SetUp opens the
 * sample store and creates POZN.KDT; a simulated station is connected by the tests that need one.
 * Scripted runs can keep a copy of the screen from a chosen pass, which is examined after the
 * dialog has returned. Notes are read back from the data file through the host, independent of the
 * program's own loader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/notes.h"
#include "data/notes_view.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "data/substitute_values.h"
#include "platform/clock.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/kamenicky.h"
#include "platform/serial.h"
#include "sim/calendar.h"
#include "sim/peer.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "station/link.h"
#include "station/measurement.h"
#include "support/message_boxes.h"
#include "support/paced_keys.h"
#include "support/program_state.h"
#include "support/screen.h"
#include "support/temp_drive.h"
#include "ui/edit.h"
#include "ui/format.h"
#include "ui/menu.h"
#include "ui/system.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

void script(std::vector<int16_t> keys, int snapshotPass = 1) {
  runScript(std::move(keys), snapshotPass);
  // Set after runScript, so this hook is the one in force when the dialog starts.
  idleHook = guardedIdle;
}

// What fileBlocks finds: kinds has an entry per record, noteTexts one per note, so their indexes
// do not match.
struct FileBlocks {
  std::vector<uint8_t> kinds;
  std::vector<std::string> noteTexts;
};

class Notes : public UiTest, FreshProgramState {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    drive.mount('C');
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    // The memory is set up before the store opens; TearDown takes it away after the store is
    // closed.
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(programDirectory, "C:\\");
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "POZN.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    // The view keeps its position between openings, so a test would otherwise begin where the one
    // before left off.
    notesViewPosition = 0;
    programMode = MODE_MEASURING;
  }
  void TearDown() override {
    serialClose();
    // The peer is unmapped before it is deleted, so the serial layer is not left with a dangling
    // pointer. Without connectStation the pointer is null and the delete does nothing.
    serialMapPeer(1, nullptr);
    delete station;
    SampleStore::close();
    emsConfigure(0);
    // A test that stops halfway may have left the drive not ready.
    dosSetDriveNotReady('C', false);
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    UiTest::TearDown();
  }
  void connectStation() {
    station = new StationPeer();
    // Mapped before the port is opened, so the simulated station is there from the first byte.
    serialMapPeer(1, station);
    ASSERT_EQ(openStationPort(1), 0);
  }
  FileBlocks fileBlocks() const {
    std::ifstream in(drive / "POZN.KDT", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    FileBlocks blocks;
    // Records of 128 bytes follow the first 16384 bytes. Byte 0 is the kind, and a note's text
    // starts at byte 8 and ends with a NUL. An incomplete record at the end is passed over.
    for (size_t at = 16384; at + 128 <= bytes.size(); at += 128) {
      blocks.kinds.push_back(static_cast<uint8_t>(bytes[at]));
      if (bytes[at] == RECORD_NOTE) blocks.noteTexts.emplace_back(&bytes[at + 8]);
    }
    return blocks;
  }
  // Fills the slot after the last sample and then counts it. Nothing reaches the file until
  // appendSamples is called.
  static void addSample() {
    SampleRecord* s = sampleSlot(sampleCount);
    std::memset(s, 0, sizeof *s);
    s->kind = RECORD_SAMPLE;
    s->sampleTime = sampleCount;
    ++sampleCount;
  }
  // Note i is stamped i seconds after 12:00:00, so the time on a row tells which note it shows:
  // 12:00:20 is note 20. The texts are empty, and nothing is written to the file.
  static void fillNotes(int16_t n) {
    for (int16_t i = 0; i < n; ++i) {
      NoteRecord* note = noteSlot(i);
      std::memset(note, 0, sizeof *note);
      note->kind = RECORD_NOTE;
      note->stamp = packTimeStamp(2024, 3, 1, 12, static_cast<uint8_t>(i / 60 % 60),
                                  static_cast<uint8_t>(i % 60));
    }
    noteCount = n;
  }
  TempDrive drive;
  StationPeer* station = nullptr;
  // The boxes appear as well as being recorded, so a script needs a key to close one.
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
};

TEST_F(Notes, NoteIsStampedWhenTheWindowOpensAndAppendedAtOnce) {
  connectStation();
  // Taken before the window opens; the stamp must match this time and not the time of the Enter.
  const int64_t opened = station->model.clockMs(station->now());
  startPacedKeys({"=Kontrola", "Enter"}, 1000);  // typing the note takes many seconds
  addNote();
  EXPECT_EQ(drainPacedKeys(), 0);
  ASSERT_EQ(noteCount, 1);
  const NoteRecord* note = noteSlot(0);
  EXPECT_STREQ(note->text, "Kontrola");
  const CalendarTime at = calendarFromMs(opened);
  EXPECT_EQ(note->stamp, calendarPack(at));
  // Eight letters at 1000 ms each. If no time had passed, the stamp could not show whether it was
  // taken at opening or at closing.
  EXPECT_GE(station->model.clockMs(station->now()) - opened, 8000);
  // No appendSamples has run, so the note must have been written by addNote itself.
  const FileBlocks blocks = fileBlocks();
  ASSERT_EQ(blocks.noteTexts.size(), 1u);
  EXPECT_EQ(blocks.noteTexts[0], "Kontrola");
}

TEST_F(Notes, EscStoresNothing) {
  connectStation();
  std::vector<int16_t> keys = typed("Nic");
  keys.push_back(KEY_ESC);
  script(keys);
  // The screen before the window opens, to be compared with the screen after Esc.
  const Screen before = screenCopy();
  addNote();
  EXPECT_EQ(noteCount, 0);
  EXPECT_TRUE(fileBlocks().kinds.empty());
  EXPECT_TRUE(changedPixels(before).empty()) << "window not closed";
}

TEST_F(Notes, NoteWithoutTheStationClockMarksTheLinkFailed) {
  connectStation();
  station->model.clockOffset_ms = 0;
  serialClose();  // nothing answers
  // No keys at all: addNote has to return by itself once the clock cannot be read.
  script({});
  addNote();
  EXPECT_EQ(commErrorFlag, 1);
  EXPECT_EQ(noteCount, 0);
}

TEST_F(Notes, AtTheLimitTheOperatorIsTold) {
  fillNotes(NOTE_LIMIT);
  // With the table full, storeNote refuses with 1; addNote below turns the same state into a
  // message.
  EXPECT_EQ(storeNote(0, "x"), 1);
  connectStation();
  script({KEY_ENTER}, 1);
  addNote();
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{K(
                               "Měření má již 1024 poznámek,\r\ndalší poznámku nelze uložit.")});
  EXPECT_EQ(noteCount, NOTE_LIMIT);
  // One key was used, the Enter that closed the message.
  EXPECT_EQ(keyScript.next, 1u);
}

TEST_F(Notes, NoteWhoseAppendFailedIsWrittenWithTheNextSamples) {
  addSample();
  ASSERT_EQ(DataFile::appendSamples(), 0);
  dosSetDriveNotReady('C', true);
  // A failed append is no failure of storeNote: it returns 0, and the note stays in memory counted
  // as pending.
  EXPECT_EQ(storeNote(1, "prvni"), 0);
  EXPECT_EQ(storeNote(2, "druha"), 0);
  addSample();
  EXPECT_NE(DataFile::appendSamples(), 0);
  EXPECT_EQ(noteCount, 2);
  EXPECT_EQ(pendingNoteCount(), 2);
  dosSetDriveNotReady('C', false);
  // The handler sets this code and does not clear it, so the error from the drive that was not
  // ready has to be removed by hand.
  criticalErrorCode = 0;
  addSample();
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(pendingNoteCount(), 0);
  const FileBlocks blocks = fileBlocks();
  // Both notes were stored before the last sample was added, yet they come after it: the append
  // writes the waiting samples first and then the pending notes.
  EXPECT_EQ(blocks.kinds, (std::vector<uint8_t>{RECORD_SAMPLE, RECORD_SAMPLE, RECORD_SAMPLE,
                                                RECORD_NOTE, RECORD_NOTE}));
  EXPECT_EQ(blocks.noteTexts, (std::vector<std::string>{"prvni", "druha"}));
  // The file loads with both notes once, unmarked.
  ASSERT_EQ(DataFile::load(), 0);
  EXPECT_EQ(noteCount, 2);
  EXPECT_EQ(pendingNoteCount(), 0);
  EXPECT_EQ(noteSlot(0)->reserved[0], 0);
}

// The notes view: which row is inverted (the list is black, the cursor row white).
int16_t invertedRow(const Screen& s) { return whiteRow(s, 300, 60 + 12, 18, LIST_VIEW_ROWS); }

TEST_F(Notes, ViewShowsTimesAndTextsAndReopensOnTheLastNote) {
  fillNotes(21);
  std::strcpy(noteSlot(0)->text, "Start");
  // Page Down goes from note 0 to note 20, the last. With 20 rows the page then starts at note 1,
  // which puts note 20 in row 19. The copy at pass 2 is taken after that key has taken effect.
  script({KEY_PGDN, KEY_NONE, KEY_ESC}, 2);
  notesView();
  EXPECT_EQ(notesViewPosition, 20);
  EXPECT_EQ(invertedRow(keyScript.snapshot), 19);
  // Reopened: on note 20 again, which is row 19 of the last page.
  script({KEY_CTRL_PGUP, KEY_NONE, KEY_ESC}, 1);
  notesView();
  EXPECT_EQ(invertedRow(keyScript.snapshot), 19);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 60 + 18 * 19, "12:00:20", fontBold, Black));
  EXPECT_EQ(notesViewPosition, 0);
  script({KEY_ESC}, 1);
  notesView();
  EXPECT_EQ(invertedRow(keyScript.snapshot), 0);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 60, "12:00:00", fontBold, Black));
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95, 60, "Start", fontBold, Black));
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 78, "12:00:01", fontBold, White));
}

TEST_F(Notes, ViewWithTwentyNotesNeverScrolls) {
  fillNotes(20);
  // More Down keys than notes: the cursor must stop at note 19, and the first note must still be
  // in the top row.
  std::vector<int16_t> keys(25, KEY_DOWN);
  keys.push_back(KEY_NONE);
  keys.push_back(KEY_ESC);
  script(keys, 27);
  notesView();
  EXPECT_EQ(notesViewPosition, 19);
  EXPECT_EQ(invertedRow(keyScript.snapshot), 19);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 60, "12:00:00", fontBold, White));
}

TEST_F(Notes, ViewEndsTheMeasurementWhenTheLinkFailed) {
  fillNotes(3);
  // Set by hand in place of a real failure. The view has to notice it while waiting for keys,
  // switch the mode and clear the flag.
  commErrorFlag = 1;
  script({KEY_NONE, KEY_ENTER, KEY_ESC});
  notesView();
  EXPECT_EQ(programMode, MODE_VIEWING);
  EXPECT_EQ(commErrorFlag, 0);
}

// The same fixture under its own suite name.
class Substitute : public Notes {};

// When accepted is false, value is not looked at.
struct FilterCase {
  const char* name;
  std::vector<int16_t> keys;  // the first starts the edit
  bool accepted;
  float value;
};

TEST_F(Substitute, KeyFilterLetsOnlyANumberInRangeThrough) {
  channels[0].kind = CHANNEL_SUBSTITUTE;
  // The number of decimals decides the rounding of the typed value: with 2, the entry 1.23456 is
  // taken as 1.23.
  channels[0].decimals = 2;
  // Tells the key filter which channel is being edited; the field built below does not name one.
  beginSubstituteEdit(0);
  const FilterCase cases[] = {
      {"plain", {'1', '2', '.', '5', KEY_ENTER}, true, 12.5f},
      {"e is dropped", {'1', 'e', '3', KEY_ENTER}, true, 13.0f},
      {"rounded to the shown decimals", {'1', '.', '2', '3', '4', '5', '6', KEY_ENTER}, true, 1.23f},
      {"negative", {'-', '4', KEY_ENTER}, true, -4.0f},
      {"limit", {'9', '9', '9', '9', '9', '9', '9', KEY_ENTER}, true, 9999999.0f},
      {"over the limit until corrected",
       {'9', '9', '9', '9', '9', '9', '9', '9', KEY_ENTER, KEY_BACKSPACE, KEY_ENTER}, true, 9999999.0f},
      {"two numbers", {'1', '-', '2', KEY_ENTER, KEY_ESC}, false, 0.0f},
      {"only a point", {'.', KEY_ENTER, KEY_ESC}, false, 0.0f},
  };
  // Enter on text that is no valid number leaves the edit open, so the rejected cases need an Esc
  // to end. Eight nines are refused until Backspace leaves seven.
  for (const FilterCase& c : cases) {
    char text[SUBSTITUTE_TEXT_BYTES] = "";
    EditField field{.x = 216,
                    .y = 250,
                    .boxOffset = 85,
                    .unitOffset = 172,
                    .columns = 9,
                    .enabled = 1,
                    .rows = 1,
                    .label = "x",
                    .unitLabel = "y",
                    .onKey = substituteValueKeyFilter,
                    .text = text,
                    .liveText = text};
    // The first key goes straight to runEdit, as the key that opened the edit; the script supplies
    // the others.
    std::vector<int16_t> rest(c.keys.begin() + 1, c.keys.end());
    script(rest);
    const int16_t result = runEdit(field, c.keys[0]);
    EXPECT_EQ(result == KEY_ENTER, c.accepted) << c.name;
    if (!c.accepted) continue;
    float value = 0;
    ASSERT_TRUE(readSubstituteValue(text, value)) << c.name << ": " << text;
    EXPECT_FLOAT_EQ(value, c.value) << c.name;
  }
}

TEST_F(Substitute, ListRowsKeepNameValueAndUnitsInTheirColumns) {
  channels[4].kind = CHANNEL_SUBSTITUTE;
  // Eight characters fill the name completely. A reader that looks for a NUL would run on into the
  // next field.
  std::memcpy(channels[4].name, "VLHKOST^", 8);  // a full name, no NUL
  std::strcpy(channels[4].units, "%");
  channels[4].decimals = 1;
  channels[4].substituteValue = -1234567.0f;
  char row[CHANNEL_LIST_STRIDE];
  substituteListItem(row, 4);
  // The name is plain text: its "^" is no tab stop.
  EXPECT_EQ(std::string(row, 14), " 5: \x01\x08VLHKOST^");
  // The 14 bytes before this are four for the number, two control bytes and eight for the name.
  // The value then takes bytes 16 to 24 and the unit column starts at 25.
  EXPECT_EQ(std::string(row + 14, 2), "^\x32");
  char value[SUBSTITUTE_TEXT_BYTES];
  formatNumberText(value, -1234567.0f, 7, 1);
  EXPECT_EQ(std::strlen(value), 9u);
  EXPECT_EQ(std::string(row + 16, 9), value);
  EXPECT_EQ(std::string(row + 25), "^\x54%");
}

TEST_F(Substitute, ValueIsSavedAndUsedFromTheNextSample) {
  channels[1].kind = CHANNEL_SUBSTITUTE;
  std::strcpy(channels[1].name, "NAHR");
  channels[1].decimals = 1;
  channels[1].substituteValue = 5.0f;
  computeInputCoefficients();
  stationTimeStamp = packTimeStamp(2024, 3, 1, 12, 0, 0);
  processSample();
  EXPECT_FLOAT_EQ(sampleValues[1], 5.0f);
  // The menu is opened by hand because the command expects to be called from it and has to close
  // it.
  measurementDropDown.barShown = 1;
  measurementDropDown.selected = 1;
  openMenu(measurementDropDown);
  // The list, the value window: 12.34 shown as 12.3; then Esc in the list.
  script({KEY_ENTER, '1', '2', '.', '3', '4', KEY_ENTER, KEY_NONE, KEY_ESC});
  EXPECT_EQ(substituteValuesCommand(), 1);
  EXPECT_EQ(measurementDropDown.savedArea, nullptr) << "the menu is closed";
  EXPECT_FLOAT_EQ(channels[1].substituteValue, 12.3f);
  // The input coefficients are not computed again here, so the command alone must make the new
  // value effective.
  processSample();
  EXPECT_FLOAT_EQ(sampleValues[1], 12.3f);
  // Saved at once.
  std::ifstream in(drive / "KVOR.KCF", std::ios::binary);
  std::vector<char> kcf((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(kcf.size(), 16384u);
  float stored;
  // Copied because offset 386 is not aligned for a float. It is the place of channel 1's value in
  // the saved configuration.
  std::memcpy(&stored, &kcf[164 + 200 + 22], 4);
  EXPECT_FLOAT_EQ(stored, 12.3f);
}

TEST_F(Substitute, ValueWindowLabelIsTheNumberAndTheName) {
  struct Case {
    const char* name;  // stored without NUL when 8 long
    const char* label;
  };
  const Case cases[] = {{"TEPLOTA1", " 5: TEPLOTA1"}, {"NAHR", " 5: NAHR    "}};
  for (const Case& c : cases) {
    channels[4].kind = CHANNEL_SUBSTITUTE;
    // Cleared first, or the end of the longer name would remain and NAHR would become NAHROTA1. A
    // shorter name is shown padded with spaces to eight characters.
    std::memset(channels[4].name, 0, sizeof channels[4].name);
    std::memcpy(channels[4].name, c.name, std::strlen(c.name));
    measurementDropDown.barShown = 1;
    openMenu(measurementDropDown);
    // Enter in the list; the value window is on the screen at pass 2.
    script({KEY_ENTER, KEY_ESC, KEY_NONE, KEY_ESC}, 2);
    EXPECT_EQ(substituteValuesCommand(), 1);
    EXPECT_TRUE(textShownAt(keyScript.snapshot, 216, 244, c.label, fontNormal, Black)) << c.name;
  }
}

// No channel is a substitute here, so the list does not open. The command still closes the menu
// and returns 1, as it does after a normal run.
TEST_F(Substitute, WithoutSubstituteChannelsTheOperatorIsTold) {
  measurementDropDown.barShown = 1;
  openMenu(measurementDropDown);
  script({KEY_ENTER}, 1);
  EXPECT_EQ(substituteValuesCommand(), 1);
  EXPECT_EQ(boxes.texts(),
            std::vector<std::string>{K("Žádný kanál není zkonfigurován\r\njako náhradní.")});
  EXPECT_EQ(measurementDropDown.savedArea, nullptr);
}

}  // namespace
