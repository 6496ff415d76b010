/*
 * Runs the table of samples and integrals as an operator would, with scripted keys, and checks the
 * cells and cursor row on the snapshot. Samples are written directly into the store, either before
 * the view opens or from the idle hook while it is shown. The view leaves its position in
 * tablePositions and its chosen channels in integralTableChannels, so a second call in the same
 * test continues from the first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/integral_table.h"
#include "data/integral_table_view.h"
#include "data/notes.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "support/temp_drive.h"
#include "ui/format.h"
#include "ui/menu.h"
#include "ui/ui_test_util.h"

namespace fs = std::filesystem;

namespace {

// Channel c gets value + c, so a cell tells both its record and its channel: a sample added with
// 10 shows 12 for index 2. Sample i is stamped i seconds after 10:00:00, which timeText repeats.
// The count is raised last, once the slot is filled.
void addSample(float value) {
  SampleRecord* s = sampleSlot(sampleCount);
  std::memset(s, 0, sizeof *s);
  s->kind = RECORD_SAMPLE;
  s->stationStamp = packTimeStamp(2024, 3, 1, 10, static_cast<uint8_t>(sampleCount / 60),
                                  static_cast<uint8_t>(sampleCount % 60));
  for (int c = 0; c < CHANNEL_COUNT; ++c) s->values[c] = value + c;
  ++sampleCount;
}

// New samples arrive while the table is shown, as the idle tick stores them.
int growFromPass = 0, growUntilPass = 0;
// Adds one sample per idle pass in the half-open range from growFromPass to growUntilPass; with
// both at 0 nothing is added. The sample goes in before guardedIdle runs the pass, hence the + 1
// on the passes counted so far.
void growingIdle() {
  if (keyScript.passes + 1 >= growFromPass && keyScript.passes + 1 < growUntilPass)
    addSample(static_cast<float>(sampleCount));
  guardedIdle();
}

// growingIdle replaces the hook after runScript and ends by calling guardedIdle, so the scripted
// keys still run.
void script(std::vector<int16_t> keys, int snapshotPass) {
  runScript(std::move(keys), snapshotPass);
  idleHook = growingIdle;
}

int16_t invertedRow(const Screen& s) { return whiteRow(s, 20, 60 + 12, 18, LIST_VIEW_ROWS); }

std::string timeText(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "10:%02d:%02d", index / 60 % 60, index % 60);
  return text;
}

class TableView : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    drive.mount('C');
    resetConfiguration();
    std::strcpy(programDirectory, "C:\\");
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    // Both tables remember where they were left, so the positions are cleared to make each test
    // open on the first record.
    tablePositions[0] = tablePositions[1] = TablePosition{};
    channels[0].kind = CHANNEL_PHYSICAL;
    channels[0].decimals = 1;
    std::strcpy(channels[0].name, "PRVNI");
    channels[2].kind = CHANNEL_PHYSICAL;
    channels[2].decimals = 0;
    std::strcpy(channels[2].name, "TRETI");
    growFromPass = growUntilPass = 0;
    programMode = MODE_MEASURING;
  }
  void TearDown() override {
    programMode = MODE_SETTING;
    SampleStore::close();
    emsConfigure(0);
    dosResetFiles();
    resetConfiguration();
    UiTest::TearDown();
  }
  TempDrive drive;
};

// Passes 4 to 28 add 25 samples to the first 5, giving 30. The 30 idle keys keep the view open
// long enough for that, and the snapshot at pass 32 falls after the last one. New records may fill
// the rows below, but the cursor has to stay on record 2.
TEST_F(TableView, GrowsWhileShownWithTheCursorOnItsRecord) {
  for (int i = 0; i < 5; ++i) addSample(static_cast<float>(i));
  // Down twice, then samples 5..29 arrive; the page is seen after them.
  growFromPass = 4;
  growUntilPass = 29;
  std::vector<int16_t> keys = {KEY_DOWN, KEY_DOWN};
  keys.insert(keys.end(), 30, KEY_NONE);
  keys.push_back(KEY_ESC);
  script(keys, 32);
  integralTableView(TABLE_SAMPLES);
  EXPECT_EQ(sampleCount, 30);
  EXPECT_EQ(tablePositions[0].record, 2);
  EXPECT_EQ(invertedRow(keyScript.snapshot), 2);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 60 + 18 * 19, timeText(19).c_str(), fontBold, White));
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 23, 60 + 18 * 2, timeText(2).c_str(), fontBold, Black));
  // Reopened on the same record; PgDn with fewer than 40 left reaches the
  // last of the new records on row 19.
  script({KEY_NONE, KEY_PGDN, KEY_NONE, KEY_ESC}, 1);
  integralTableView(TABLE_SAMPLES);
  EXPECT_EQ(invertedRow(keyScript.snapshot), 2);
  // With the page at record 0 only 30 records remain, so PgDn goes to the last page, which starts
  // at 10: row 19 is record 29.
  EXPECT_EQ(tablePositions[0].record, 29);
}

// The choice is stored as a channel index, so channel 3 is kept as 2. The expected cells follow
// from addSample: record 0 shows 0 + 2 = 2 for channel 3 and 0 for channel 1, and record 1 shows
// 10 + 2 = 12.
TEST_F(TableView, ColumnsShowTheirChannelsAndAChoiceIsSaved) {
  for (int i = 0; i < 3; ++i) addSample(static_cast<float>(10 * i));
  // Column 1 (position 1, channel 2) gets channel 3 chosen from the list.
  script({KEY_RIGHT, KEY_ENTER, KEY_DOWN, KEY_ENTER, KEY_NONE, KEY_ESC}, 5);
  integralTableView(TABLE_SAMPLES);
  EXPECT_EQ(integralTableChannels[1], 2);
  EXPECT_EQ(tablePositions[0].columns.column, 1);
  // Channel 3 in column 1 (x = 95 + 88) and channel 1 in column 0, cursor row black on white.
  char cell[TABLE_CELL_BYTES];
  formatNumberText(cell, 2.0f, 7, 0);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95 + 88, 60, cell, fontBold, Black));
  formatNumberText(cell, 0.0f, 7, 1);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95, 60, cell, fontBold, Black));
  formatNumberText(cell, 12.0f, 7, 0);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95 + 88, 78, cell, fontBold, White));
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95 + 88, 42, "TRETI", fontBold, Black));
  std::ifstream in(drive / "KVOR.KCF", std::ios::binary);
  std::vector<char> kcf((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(kcf.size(), 16384u);
  int16_t stored;
  // Position 1 is the second 16-bit entry, hence the 2 bytes added to 12356.
  std::memcpy(&stored, &kcf[12356 + 2], 2);
  EXPECT_EQ(stored, 2);
}

// The script has no Esc to end a view, so the call must return by itself, before it draws and
// before its first idle pass.
TEST_F(TableView, EmptyTableDoesNothing) {
  script({}, 1);
  const Screen before = screenCopy();
  integralTableView(TABLE_INTEGRALS);
  EXPECT_TRUE(changedPixels(before).empty());
  EXPECT_EQ(keyScript.passes, 0);
}

}  // namespace
