/*
 * Checks two table-driven rules of the graph view: where a move key puts the first visible sample,
 * and which controls of the slot dialog are enabled. Each row carries its inputs with the expected
 * result, and a loop calls movedGraphWindow or slotEnables once per row. A scoped trace prints the
 * row's inputs when a check fails. The enable flags are turned into strings of 0 and 1 first, so
 * that a whole group is compared at once.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "graph/graph.h"
#include "graph/slot_enables.h"

namespace {

TEST(GraphWindowMoves, Table) {
  // Indexed by the move code, so the order of the labels must follow the values of the GRAPH_MOVE_
  // constants.
  const char* const names[] = {"Home", "Left", "Right", "End"};
  struct Case {
    int16_t move;
    // The window is three steps wide at End: with 360 samples and step 90 it starts at 360 - 270 =
    // 90. Right needs a sample beyond four steps: 39 + 60 = 99 is below 100, so it moves to 54.
    int32_t first, count, step, expected;
  } cases[] = {
      {GRAPH_MOVE_END, 0, 100, 15, 45},     // (100 div 15) x 15 - 45
      {GRAPH_MOVE_END, 45, 100, 15, 45},
      {GRAPH_MOVE_END, 30, 100, 90, 0},     // 90 - 270 is negative
      {GRAPH_MOVE_END, 0, 0, 15, 0},
      {GRAPH_MOVE_END, 0, 360, 90, 90},
      {GRAPH_MOVE_LEFT, 0, 100, 15, 0},     // nothing before the first sample
      {GRAPH_MOVE_LEFT, 10, 100, 15, 0},    // not below 0
      {GRAPH_MOVE_LEFT, 45, 100, 15, 30},
      {GRAPH_MOVE_RIGHT, 40, 100, 15, 40},  // 40 + 60 is not below 100
      {GRAPH_MOVE_RIGHT, 39, 100, 15, 54},
      {GRAPH_MOVE_RIGHT, 0, 0, 15, 0},
      {GRAPH_MOVE_HOME, 45, 100, 15, 0},
      {GRAPH_MOVE_HOME, 0, 100, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << names[c.move] << " from " << c.first << ", " << c.count
                                    << " samples, step " << c.step);
    EXPECT_EQ(movedGraphWindow(c.move, c.first, c.count, c.step), c.expected);
  }
}

// Gives one character per flag, first flag leftmost. Nonzero counts as set, so the exact value of
// a flag is not compared.
std::string flags(const int16_t* v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += v[i] ? '1' : '0';
  return s;
}

TEST(SlotDialogEnables, Table) {
  struct Case {
    ChannelKind kind;
    int16_t displayOn, graphOn, mode;
    // Position in the string is the field number; the first two and the last are set in every row.
    const char* fields;  // 0..10
    const char* switches;
    const char* modes;
    const char* colours;
    int16_t thick, shownMode;
  } cases[] = {
      // Unused channel: only the channel and "OK".
      {CHANNEL_UNUSED, 1, 1, 2, "11000000001", "00", "0000", "000000", 0, 2},
      {CHANNEL_PHYSICAL, 1, 1, 0, "11111111111", "11", "1111", "111111", 1, 0},
      {CHANNEL_PHYSICAL, 1, 0, 3, "11111000001", "11", "1111", "000000", 0, 3},
      // Display off: the graph switch and everything below it, graphOn kept.
      {CHANNEL_PHYSICAL, 0, 1, 1, "11100000001", "10", "0000", "000000", 0, 1},
      // Computed and substitute channels have no physical input to show.
      {CHANNEL_COMPUTED, 1, 1, 0, "11111111111", "11", "0111", "111111", 1, 1},
      {CHANNEL_SUBSTITUTE, 1, 0, 0, "11111000001", "11", "0111", "000000", 0, 1},
      {CHANNEL_SUBSTITUTE, 1, 1, 2, "11111111111", "11", "0111", "111111", 1, 2},
      {CHANNEL_COMPUTED, 0, 1, 0, "11100000001", "10", "0000", "000000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", display " << c.displayOn
                                    << ", graph " << c.graphOn << ", mode " << c.mode);
    const SlotEnables e = slotEnables(c.kind, c.displayOn, c.graphOn, c.mode);
    EXPECT_EQ(flags(e.field, SLOT_DIALOG_FIELDS), c.fields);
    EXPECT_EQ(flags(e.switches, 2), c.switches);
    EXPECT_EQ(flags(e.modes, SLOT_DISPLAY_MODES), c.modes);
    EXPECT_EQ(flags(e.colours, SLOT_COLOURS), c.colours);
    EXPECT_EQ(e.thick, c.thick);
    // Computed and substitute channels show mode 1 when 0 is asked for, but only while the display
    // is on; with it off, 0 comes back unchanged.
    EXPECT_EQ(e.displayMode, c.shownMode);
  }
}

}  // namespace
