/*
 * Checks the arithmetic behind the scrolling lists and the table without a screen or a key script.
 * The window functions take a position and return the new one, so the cases are plain tables of
 * start, keys and expected result. Only the cell tests need the sample store and the channel
 * configuration, which their fixture sets up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "config/config.h"
#include "data/integral_table.h"
#include "data/notes.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "ui/keys.h"

namespace {

// first is the record shown on row 0, so the cursor stands on record first + row.
struct Page {
  int32_t first;
  int16_t row;
};

struct WindowCase {
  const char* name;
  int32_t count;
  Page start;
  std::vector<int16_t> keys;
  Page expected;
};

// A page has 20 rows. PgDn moves by 20 and keeps the row only while at least 40 records remain
// from the top of the page: from 60 of 100 it goes to 80, but from 65, with 35 left, it goes to
// the last page and its last row. PgUp does likewise at the start: 45 goes to 25, while 15 goes to
// record 0 on row 0.
TEST(ListWindow, KeysMoveThePageAndTheCursor) {
  const WindowCase cases[] = {
      {"20 notes: Down to the end never scrolls", 20, {0, 0}, std::vector<int16_t>(25, KEY_DOWN), {0, 19}},
      {"20 notes: PgDn goes to the last note", 20, {0, 3}, {KEY_PGDN}, {0, 19}},
      {"20 notes: Ctrl+PgDn", 20, {0, 0}, {KEY_CTRL_PGDN}, {0, 19}},
      {"20 notes: PgUp goes to the first", 20, {0, 12}, {KEY_PGUP}, {0, 0}},
      {"21 notes: PgDn from the top, last page row 19", 21, {0, 0}, {KEY_PGDN}, {1, 19}},
      {"21 notes: Down past row 19 scrolls one", 21, {0, 19}, {KEY_DOWN}, {1, 19}},
      {"21 notes: Down at the last does nothing", 21, {1, 19}, {KEY_DOWN}, {1, 19}},
      {"21 notes: Up at row 0 scrolls back", 21, {1, 0}, {KEY_UP}, {0, 0}},
      {"Up at the first does nothing", 50, {0, 0}, {KEY_UP}, {0, 0}},
      {"PgDn forward 20 while 40 remain", 100, {10, 4}, {KEY_PGDN}, {30, 4}},
      {"PgDn with 40 left: forward 20", 100, {60, 4}, {KEY_PGDN}, {80, 4}},
      {"PgDn with fewer than 40 left: last page", 100, {65, 4}, {KEY_PGDN}, {80, 19}},
      {"PgDn at the last note does nothing", 100, {80, 19}, {KEY_PGDN}, {80, 19}},
      {"PgUp back 20", 100, {45, 7}, {KEY_PGUP}, {25, 7}},
      {"PgUp with fewer than 20 before the page", 100, {15, 7}, {KEY_PGUP}, {0, 0}},
      {"PgUp at the first note does nothing", 100, {0, 0}, {KEY_PGUP}, {0, 0}},
      {"Ctrl+PgUp", 100, {45, 7}, {KEY_CTRL_PGUP}, {0, 0}},
      {"Ctrl+PgDn", 100, {0, 0}, {KEY_CTRL_PGDN}, {80, 19}},
      {"one note", 1, {0, 0}, {KEY_DOWN, KEY_PGDN, KEY_CTRL_PGDN, KEY_UP}, {0, 0}},
      {"other keys change nothing", 100, {5, 5}, {KEY_LEFT, KEY_RIGHT, 'a', KEY_HOME}, {5, 5}},
  };
  for (const WindowCase& c : cases) {
    ListWindow w{c.start.first, c.start.row};
    // Each key works on the result of the one before, so a case with several keys tests the whole
    // walk.
    for (int16_t key : c.keys) w = listWindowKey(w, c.count, key);
    EXPECT_EQ(w.first, c.expected.first) << c.name;
    EXPECT_EQ(w.row, c.expected.row) << c.name;
  }
}

// The position is first limited to the list, so -3 becomes 0 and 500 of 100 becomes 99. The page
// then starts nine records earlier, but not before 0 nor after count - 20. Position 50 gives 41
// and row 9; position 95 would give 86, is held at 80 and lands on row 15.
TEST(ListWindow, StartsOnRowNineWithTheLastPageFull) {
  struct Case {
    int32_t position, count;
    Page expected;
  } cases[] = {
      {0, 1, {0, 0}},     {5, 20, {0, 5}},    {19, 20, {0, 19}},  {40, 20, {0, 19}},
      {-3, 20, {0, 0}},   {4, 21, {0, 4}},    {20, 21, {1, 19}},  {50, 100, {41, 9}},
      {95, 100, {80, 15}}, {500, 100, {80, 19}},
  };
  for (const Case& c : cases) {
    const ListWindow w = listWindowAt(c.position, c.count);
    EXPECT_EQ(w.first, c.expected.first) << "position " << c.position << " of " << c.count;
    EXPECT_EQ(w.row, c.expected.row) << "position " << c.position << " of " << c.count;
  }
}

// The thumb is at 58 + index * 345 / (count - 1), rounded down: 512 of 1024 gives 58 + 172 = 230.
// Already 95 * 345 = 32775 exceeds a signed 16-bit integer, so the product needs 32 bits. A single
// record would make the divisor zero and has to give the top, 58.
TEST(ListWindow, ThumbArithmeticHoldsPastSixteenBits) {
  struct Case {
    int32_t index, count;
    int16_t y;
  } cases[] = {
      {0, 1, 58},         {0, 1024, 58},      {1023, 1024, 403}, {95, 1024, 58 + 95 * 345 / 1023},
      {512, 1024, 230},   {15231, 15232, 403}, {7615, 15232, 58 + 7615 * 345 / 15231},
  };
  for (const Case& c : cases)
    EXPECT_EQ(listThumbY(c.index, c.count), c.y) << c.index << " of " << c.count;
}

// Six of 24 positions are visible, so first ends at 18. Of the 30 Rights, 5 move the cursor, 18
// scroll and the last 7 do nothing, leaving position 18 + 5 = 23.
TEST(ColumnWindow, LeftAndRightWalkTheSixVisiblePositions) {
  struct Case {
    const char* name;
    ColumnWindow start;
    std::vector<int16_t> keys;
    int16_t first, column;
  } cases[] = {
      {"Right moves the cursor", {0, 0}, {KEY_RIGHT, KEY_RIGHT}, 0, 2},
      {"Right at column 5 scrolls", {0, 5}, {KEY_RIGHT}, 1, 5},
      {"first position 18: Right at column 5 does nothing", {18, 5}, {KEY_RIGHT}, 18, 5},
      {"Left at column 0 scrolls back", {7, 0}, {KEY_LEFT}, 6, 0},
      {"Left at position 0 does nothing", {0, 0}, {KEY_LEFT}, 0, 0},
      {"to the end and back", {0, 0}, std::vector<int16_t>(30, KEY_RIGHT), 18, 5},
  };
  for (const Case& c : cases) {
    ColumnWindow w = c.start;
    for (int16_t key : c.keys) w = columnWindowKey(w, key);
    EXPECT_EQ(w.first, c.first) << c.name;
    EXPECT_EQ(w.column, c.column) << c.name;
  }
  const ColumnWindow last{18, 5};
  EXPECT_EQ(last.position(), 23);
}

// The store is opened after the expanded memory is configured and closed before it is released.
class TableCells : public ::testing::Test {
 protected:
  void SetUp() override {
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
  }
  void TearDown() override {
    SampleStore::close();
    emsConfigure(0);
    resetConfiguration();
  }
};

// Entries read from a file can hold any 16-bit number, so those outside 0 to 23 must give an empty
// text and not index the channels. Channel 4 has a value in the sample, which shows that its cell
// is empty because the channel is unused. Channel 3 holds 1.5 + 3 and appears as 4.50 with its two
// decimals.
TEST_F(TableCells, ChannelsFromTheFileOutsideTheTableGiveEmptyCells) {
  SampleRecord* s = sampleSlot(0);
  std::memset(s, 0, sizeof *s);
  s->kind = RECORD_SAMPLE;
  for (int c = 0; c < CHANNEL_COUNT; ++c) s->values[c] = 1.5f + c;
  sampleCount = 1;
  channels[3].kind = CHANNEL_PHYSICAL;
  channels[3].decimals = 2;
  channels[4].kind = CHANNEL_UNUSED;
  struct Case {
    int16_t entry;
    const char* text;
  } cases[] = {{3, "\x06    4.50"}, {4, ""}, {-1, ""}, {24, ""}, {32767, ""}};
  for (const Case& c : cases) {
    integralTableChannels[0] = c.entry;
    char text[TABLE_CELL_BYTES];
    tableCellText(text, TABLE_SAMPLES, 0, 0);
    EXPECT_STREQ(text, c.text) << "entry " << c.entry;
  }
  integralTableChannels[5] = 3;
  EXPECT_EQ(tableChannelAt(5), 3);
  // Here the position itself is out of range, one past the last, and the answer is -1 without a
  // look at the table.
  EXPECT_EQ(tableChannelAt(24), -1);
}

TEST_F(TableCells, TimeOfTheRecordsStamp) {
  char text[9];
  // The hour sits above bit 12, the minute above bit 6 and the second in the lowest six bits; the
  // date bits above them must not leak into the time. The buffer holds exactly eight characters
  // and the NUL.
  formatStampTime(text, (44u << 26) | (3u << 22) | (1u << 17) | (23u << 12) | (59u << 6) | 7u);
  EXPECT_STREQ(text, "23:59:07");
}

}  // namespace
