/*
 * Checks the channel form, first its rules for ranges and enabled fields, then the whole dialog
 * driven by scripted keys. A dialog test puts a ChannelConfig into channelEdits, runs
 * channelDialog on that slot and reads the result back from the same array; compiled formulas are
 * read from channelProgramEdits and recalcProgramEdits. The configuration is reset before channel
 * edits begin, and that order is repeated where a test starts afresh. The last test compares
 * captured screens with golden images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/channel_dialog.h"
#include "config/config.h"
#include "config/range_rule.h"
#include "expr/expr.h"
#include "gfx/gfx.h"
#include "platform/kamenicky.h"
#include "platform/video.h"
#include "state/state.h"
#include "support/message_boxes.h"
#include "ui/ui_test_util.h"
#include "support/golden_image.h"

namespace {

// ChannelConfig is packed: its fields are read by value, never bound to a reference.
int16_t value(int16_t v) {
  // EXPECT_EQ takes its arguments by const reference, which a packed field cannot bind to; the
  // returned copy can.
  return v;
}

// Starts from the defaults and changes only the kind, so a test has to set just the fields it is
// about. The same defaults serve whichever slot the channel is copied into.
ChannelConfig physicalChannel() {
  ChannelConfig c;
  setDefaultChannel(c, 0);
  c.kind = CHANNEL_PHYSICAL;
  return c;
}

class ChannelDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    resetConfiguration();
    beginChannelEdits();
  }
  void TearDown() override {
    UiTest::TearDown();
    resetConfiguration();
  }
  // Runs the dialog on channel ch; true when some pass showed a message box.
  bool run(int16_t& ch, int16_t mode, std::vector<int16_t> keys) {
    // ch goes to the dialog by reference, so after a page key the caller sees the channel on which
    // the dialog closed. The boxes are cleared first, so the result speaks for this run alone even
    // when a test runs the dialog several times.
    runScript(std::move(keys));
    idleHook = unwindingIdle;
    boxes.clear();
    channelDialog(ch, mode);
    return !boxes.boxes().empty();
  }
  // With SHOW the boxes still appear and take keys, so a script must include a key to close each
  // one.
  MessageBoxRecorder boxes{MessageBoxRecorder::SHOW};
};

// Disabled fields are skipped, so the field reached by n tabs depends on the channel. Eleven tabs
// reach the formula when the general recalculation is on, but the O2 channel when only O2 is on.
std::vector<int16_t> tabs(int n) {
  return std::vector<int16_t>(static_cast<size_t>(n), KEY_TAB);
}

// The cases fix the smallest valid difference by decimals: 100 at 0, 1 at 2, 0.1 at 3, 0.0001 at 6
// and 0.000001 at 7. So 0..0.5 fails at 2 decimals, while 0.1..0.2 just passes at 3. Equal or
// reversed limits fail, and so does too wide a range: 9999999.9f rounds to 10000000 as a float,
// making that difference 20000000, while 19999998 is accepted.
TEST(ChannelDialogRules, RangeTestByDecimals) {
  struct Case {
    float min, max;
    int16_t decimals;
    int16_t valid;
  } cases[] = {
      {0, 0.5f, 2, 0},
      {0, 1, 2, 1},
      {0, 99, 0, 0},
      {0, 100, 0, 1},
      {0.1f, 0.2f, 3, 1},
      {0, 0.05f, 3, 0},
      {0, 0.000001f, 7, 1},
      {0, 0.0000009f, 7, 0},
      {0, 0.00001f, 6, 0},
      {0, 0.0001f, 6, 1},
      {-9999999, 9999999, 0, 1},
      {-10000000, 9999999.9f, 0, 0},
      {5, 1, 3, 0},
      {1, 1, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rangeDifferenceValid(c.min, c.max, c.decimals), c.valid)
        << c.min << ".." << c.max << " decimals " << c.decimals;
  // Decimals outside the usual range still give a step: 9 gets the same 0.000001 as 7, and -1 the
  // same 100 as 0.
  EXPECT_FLOAT_EQ(rangeMinimumStep(9), 0.000001f);
  EXPECT_FLOAT_EQ(rangeMinimumStep(-1), 100.0f);
}

TEST(ChannelDialogRules, EnableTableByKind) {
  // Fields 6..22 as a string of 0/1, flags all on.
  struct Case {
    int16_t kind;
    const char* enabled;
  } cases[] = {
      {CHANNEL_PHYSICAL, "10011111111111111"},
      {CHANNEL_SUBSTITUTE, "01000101010000000"},
      {CHANNEL_COMPUTED, "00100101010000000"},
      {CHANNEL_UNUSED, "00000000000000000"},
  };
  // The first character of each string stands for CHD_INPUT, the last for CHD_TEMPERATURE_CHANNEL.
  // The substitute and computed rows differ only in fields 7 and 8. Name, units, decimals, kind
  // and OK must stay enabled for every kind, even with all flags off, or an unused channel could
  // not be given a kind again.
  for (const Case& c : cases) {
    std::string got;
    for (int16_t f = CHD_INPUT; f <= CHD_TEMPERATURE_CHANNEL; ++f)
      got += channelFieldEnabled(f, c.kind, 1, 1, 1) ? '1' : '0';
    EXPECT_EQ(got, c.enabled) << "kind " << c.kind;
    for (int16_t f : {CHD_NAME, CHD_UNITS, CHD_DECIMALS, CHD_KIND, CHD_OK})
      EXPECT_EQ(channelFieldEnabled(f, c.kind, 0, 0, 0), 1);
  }
  // Each recalculation enables only its own fields.
  EXPECT_EQ(channelFieldEnabled(CHD_RECALC_EXPRESSION, CHANNEL_PHYSICAL, 0, 1, 1), 0);
  // The three flags stand for the general, O2 and normal recalculation, in that order. Here the
  // other two are on and O2 is off, so its reference must stay disabled.
  EXPECT_EQ(channelFieldEnabled(CHD_O2_REFERENCE, CHANNEL_PHYSICAL, 1, 0, 1), 0);
  EXPECT_EQ(channelFieldEnabled(CHD_O2_CHANNEL, CHANNEL_PHYSICAL, 0, 1, 0), 1);
  EXPECT_EQ(channelFieldEnabled(CHD_TEMPERATURE_CHANNEL, CHANNEL_PHYSICAL, 1, 1, 0), 0);
  EXPECT_EQ(channelFieldEnabled(CHD_PRESSURE_CHANNEL, CHANNEL_PHYSICAL, 0, 0, 1), 1);
}

// After the first Enter reports the error, the second closes the box. Del then removes the
// character under the cursor; the result "X1+2" proves that the cursor stood on the "*".
TEST_F(ChannelDialogTest, ComputedExpressionErrorPutsCursorOnIt) {
  int16_t ch = 0;
  // To the kind group, choose "výpočtový", then the formula field.
  const bool box =
      run(ch, MODE_SETTING,
          tabs(3) + std::vector<int16_t>{KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_TAB} + typed("x1+*2") +
              std::vector<int16_t>{KEY_ENTER, KEY_ENTER, KEY_DEL, KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_TRUE(box);
  const ChannelConfig c = channelEdits[0];
  EXPECT_EQ(value(c.kind), CHANNEL_COMPUTED);
  EXPECT_STREQ(c.expression, "X1+2");
  // The program is in postfix order and begins with a constant ahead of the formula's own
  // operands. The channel is therefore at index 1, and the addition at 3 follows what it adds.
  EXPECT_EQ(channelProgramEdits[0].code[0].op, EXPR_PUSH_CONST);
  EXPECT_EQ(channelProgramEdits[0].code[1].op, EXPR_PUSH_CHANNEL);
  EXPECT_EQ(channelProgramEdits[0].code[3].op, EXPR_ADD);
  EXPECT_EQ(channelProgramEdits[0].code[4].op, EXPR_END);
  EXPECT_EQ(ch, 0);
}

TEST_F(ChannelDialogTest, FormulaAcceptedInUpperCaseAndFaultyStoredEmpty) {
  ChannelConfig c = physicalChannel();
  c.recalcGeneral = 1;
  channelEdits[2] = c;
  int16_t ch = 2;
  // Name, units, decimals, kind, input, signal, 4 range fields, recalc, formula.
  run(ch, MODE_SETTING,
      tabs(11) + typed("sqrt(x)*2") + std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_STREQ(channelEdits[2].recalcExpression, "SQRT(X)*2");
  // X without a number means the channel's own value, unlike X1, which compiles to
  // EXPR_PUSH_CHANNEL.
  EXPECT_EQ(recalcProgramEdits[2].code[1].op, EXPR_PUSH_OWN);

  // A text that never went through Enter is stored as it is, with an empty program.
  std::strcpy(c.recalcExpression, "X+");
  // The same slot is used again, so an EXPR_END at index 0 also shows that the program of the
  // first run was replaced.
  channelEdits[2] = c;
  run(ch, MODE_SETTING, {KEY_CTRL_ENTER});
  EXPECT_STREQ(channelEdits[2].recalcExpression, "X+");
  EXPECT_EQ(recalcProgramEdits[2].code[0].op, EXPR_END);
}

// Enter on the option already chosen in the kind group turns it off. An unused channel has fields
// 6 to 22 disabled, which is why a single Tab then reaches "OK". The values behind the disabled
// fields must survive.
TEST_F(ChannelDialogTest, ChoosingTheSelectedKindClearsIt) {
  ChannelConfig c = physicalChannel();
  c.kind = CHANNEL_SUBSTITUTE;
  c.substituteValue = 12.5f;
  c.recalcO2 = 1;
  channelEdits[1] = c;
  int16_t ch = 1;
  // The cursor starts on "náhradní"; with the kind cleared Tab goes straight to "OK".
  const bool box =
      run(ch, MODE_SETTING, tabs(3) + std::vector<int16_t>{KEY_ENTER, KEY_TAB, KEY_ENTER});
  EXPECT_FALSE(box);
  const ChannelConfig got = channelEdits[1];
  EXPECT_EQ(value(got.kind), CHANNEL_UNUSED);
  const float substitute = got.substituteValue;
  EXPECT_FLOAT_EQ(substitute, 12.5f);
  EXPECT_EQ(value(got.recalcO2), 1);  // kept while disabled
}

// Unlike the kind group, the signal group cannot be cleared: a second Enter on the chosen signal
// leaves it selected. The recalculations are separate switches, and Enter toggles the one under
// the cursor.
TEST_F(ChannelDialogTest, OptionGroupsChangeSignalAndRecalculations) {
  channelEdits[4] = physicalChannel();
  int16_t ch = 4;
  // Signal: "0..20mA", then Enter on it again changes nothing.
  run(ch, MODE_SETTING,
      tabs(5) + std::vector<int16_t>{KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_EQ(value(channelEdits[4].inputSignal), SIGNAL_CURRENT);

  // O2 on enables its channel field, which follows the group.
  run(ch, MODE_SETTING,
      tabs(10) +
          std::vector<int16_t>{KEY_DOWN, KEY_ENTER, KEY_TAB, '5', KEY_ENTER, KEY_CTRL_ENTER});
  ChannelConfig got = channelEdits[4];
  EXPECT_EQ(value(got.recalcO2), 1);
  // Channel numbers are shown from 1 and stored from 0, so the typed 5 becomes 4.
  EXPECT_EQ(value(got.o2Channel), 4);

  // Toggled off again: the field is skipped, the stored number stays.
  run(ch, MODE_SETTING, tabs(10) + std::vector<int16_t>{KEY_DOWN, KEY_ENTER, KEY_TAB, KEY_ENTER});
  got = channelEdits[4];
  EXPECT_EQ(value(got.recalcO2), 0);
  EXPECT_EQ(value(got.o2Channel), 4);
}

// Two kinds of refusal are covered. Some characters are dropped while typing, so "m.3" becomes
// "m3" and "-1" becomes 1. A value out of range is refused at Enter, so decimals 7 leave the
// default 3.
TEST_F(ChannelDialogTest, FieldKeyChecks) {
  struct Case {
    const char* what;
    int tabs;
    const char* text;
    bool recalcO2;
  } cases[] = {
      {"decimals 7", 2, "7", false},       {"decimals 6", 2, "6", false},
      {"input 17", 4, "17", false},        {"input 16", 4, "16", false},
      {"signal min -10", 6, "-10", false}, {"signal min -9.99", 6, "-9.99", false},
      {"value max", 9, "12345678", false}, {"value max", 9, "-5.5", false},
      {"O2 ref minus", 12, "-1", true},    {"name", 0, "Ab-(1)", false},
      {"name letter", 0, "A\x82", false},  {"units point", 1, "m.3", false},
      {"O2 channel 25", 11, "25", true},   {"O2 channel 24", 11, "24", true},
  };
  // Row i holds the complete expected channel for cases[i], so the two tables must keep the same
  // order and length. Fields not being edited are listed with their defaults, which also catches a
  // key that lands in the wrong field. Input and channel numbers are stored one lower than typed:
  // 16 gives 15 and 24 gives 23.
  struct Want {
    int16_t decimals, input;
    float signalMin, valueMax, o2Reference;
    const char* name;
    const char* units;
    int16_t o2Channel;
  };
  const Want wants[] = {
      {3, 0, 0, 1000, 0, "", "", 0},  {6, 0, 0, 1000, 0, "", "", 0},
      {3, 0, 0, 1000, 0, "", "", 0},  {3, 15, 0, 1000, 0, "", "", 0},
      {3, 0, 0, 1000, 0, "", "", 0},  {3, 0, -9.99f, 1000, 0, "", "", 0},
      {3, 0, 0, 1000, 0, "", "", 0},  {3, 0, 0, -5.5f, 0, "", "", 0},
      {3, 0, 0, 1000, 1, "", "", 0},  {3, 0, 0, 1000, 0, "Ab-(1)", "", 0},
      {3, 0, 0, 1000, 0, "A", "", 0}, {3, 0, 0, 1000, 0, "", "m3", 0},
      {3, 0, 0, 1000, 0, "", "", 0},  {3, 0, 0, 1000, 0, "", "", 23},
  };
  // When the value is accepted, the first Ctrl+Enter already stores and closes the dialog, and the
  // remaining two keys are not needed.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const Want& w = wants[i];
    ChannelConfig c = physicalChannel();
    // A minimum below zero is needed for the "-5.5" case; with the default minimum of 0 the range
    // would be reversed and the OK check would refuse it.
    c.valueMin = -1000;
    c.recalcO2 = k.recalcO2 ? 1 : 0;
    channelEdits[0] = c;
    int16_t ch = 0;
    // A refused Enter keeps the edit open: Ctrl+Enter does nothing there, Esc
    // leaves the edit and the second Ctrl+Enter stores.
    run(ch, MODE_SETTING,
        tabs(k.tabs) + typed(k.text) +
            std::vector<int16_t>{KEY_ENTER, KEY_CTRL_ENTER, KEY_ESC, KEY_CTRL_ENTER});
    const ChannelConfig got = channelEdits[0];
    const float signalMin = got.signalMin, valueMax = got.valueMax, o2Ref = got.o2Reference;
    EXPECT_EQ(value(got.decimals), w.decimals) << k.what;
    EXPECT_EQ(value(got.inputNumber), w.input) << k.what;
    EXPECT_FLOAT_EQ(signalMin, w.signalMin) << k.what;
    EXPECT_FLOAT_EQ(valueMax, w.valueMax) << k.what;
    EXPECT_FLOAT_EQ(o2Ref, w.o2Reference) << k.what;
    EXPECT_STREQ(got.name, w.name) << k.what;
    EXPECT_STREQ(got.units, w.units) << k.what;
    EXPECT_EQ(value(got.o2Channel), w.o2Channel) << k.what;
  }
}

// Fewer decimals change the stored value, not only its display: 12.3456 is rewritten with one
// decimal and stored as 12.3.
TEST_F(ChannelDialogTest, NewDecimalsReformatTheValues) {
  ChannelConfig c = physicalChannel();
  c.decimals = 4;
  c.valueMax = 12.3456f;
  channelEdits[0] = c;
  int16_t ch = 0;
  run(ch, MODE_SETTING, tabs(2) + std::vector<int16_t>{'1', KEY_ENTER, KEY_CTRL_ENTER});
  const ChannelConfig got = channelEdits[0];
  const float valueMax = got.valueMax;
  EXPECT_EQ(value(got.decimals), 1);
  EXPECT_FLOAT_EQ(valueMax, 12.3f);
}

TEST_F(ChannelDialogTest, OkCheckMessagesKeepTheFormOpen) {
  // The signal range is not judged by the channel's decimals: 0..0.5 fails although 3 decimals
  // would ask for only 0.1. The value range is, so 0..0.5 fails at 2 decimals, where 1 is needed.
  // Channel numbers are compared only among the recalculations in use: all three with O2 and
  // normal, pressure against temperature with normal alone, and none with O2 alone.
  struct Case {
    const char* what;
    float signalMax, valueMax;
    int16_t decimals, recalcO2, recalcNormal, o2, pressure, temperature;
    bool accepted;
  } cases[] = {
      {"signal 0..0.5", 0.5f, 1000, 3, 0, 0, 0, 0, 0, false},
      {"signal 0..1", 1, 1000, 3, 0, 0, 0, 0, 0, true},
      {"value 0..0.5 at 2 decimals", 10, 0.5f, 2, 0, 0, 0, 0, 0, false},
      {"value 0..1 at 2 decimals", 10, 1, 2, 0, 0, 0, 0, 0, true},
      {"O2 and normal, O2 = pressure", 10, 1000, 3, 1, 1, 3, 3, 5, false},
      {"O2 and normal, distinct", 10, 1000, 3, 1, 1, 3, 4, 5, true},
      {"normal only, pressure = temperature", 10, 1000, 3, 0, 1, 7, 7, 7, false},
      {"normal only, O2 may equal", 10, 1000, 3, 0, 1, 7, 7, 8, true},
      {"O2 only, all equal", 10, 1000, 3, 1, 0, 2, 2, 2, true},
  };
  // Either key must close the message box and leave the form open. The final Esc then drops the
  // edits, so after a refusal the name "N" must not be in channelEdits.
  for (int16_t closeKey : {KEY_ENTER, KEY_ESC}) {
    for (const Case& k : cases) {
      ChannelConfig c = physicalChannel();
      c.signalMax = k.signalMax;
      c.valueMax = k.valueMax;
      c.decimals = k.decimals;
      c.recalcO2 = k.recalcO2;
      c.recalcNormal = k.recalcNormal;
      c.o2Channel = k.o2;
      c.pressureChannel = k.pressure;
      c.temperatureChannel = k.temperature;
      channelEdits[3] = c;
      int16_t ch = 3;
      // A new name shows whether the channel was stored.
      const bool box = run(ch, MODE_SETTING,
                           std::vector<int16_t>{'N', KEY_ENTER, KEY_CTRL_ENTER, closeKey, KEY_ESC});
      EXPECT_EQ(box, !k.accepted) << k.what;
      EXPECT_STREQ(channelEdits[3].name, k.accepted ? "N" : "") << k.what;
    }
  }
}

// A page key stores the current channel like OK does, then moves on, wrapping between 23 and 0.
TEST_F(ChannelDialogTest, PageKeysStoreAndWrapAround) {
  struct Case {
    int16_t from, key, to;
  } cases[] = {{23, KEY_PGDN, 0}, {0, KEY_PGUP, 23}, {5, KEY_PGDN, 6}, {5, KEY_PGUP, 4}};
  for (const Case& k : cases) {
    // Each case needs a fresh start: the first one stores "Q" in channel 23, which is the target
    // of the second and must be empty there.
    resetConfiguration();
    beginChannelEdits();
    int16_t ch = k.from;
    run(ch, MODE_SETTING, std::vector<int16_t>{'Q', KEY_ENTER, k.key, KEY_ESC});
    EXPECT_EQ(ch, k.to) << k.from;
    EXPECT_STREQ(channelEdits[k.from].name, "Q") << k.from;
    // Esc on the next channel drops only its own edits.
    EXPECT_STREQ(channelEdits[k.to].name, "") << k.from;
  }
  // A failing check refuses the move.
  ChannelConfig c = physicalChannel();
  // A signal range of 0..0.5 fails the OK check. PgDn then brings up the message, Enter closes it,
  // Esc leaves the form, and ch must still be 23.
  c.signalMax = 0.5f;
  channelEdits[23] = c;
  int16_t ch = 23;
  EXPECT_TRUE(run(ch, MODE_SETTING, {KEY_PGDN, KEY_ENTER, KEY_ESC}));
  EXPECT_EQ(ch, 23);
}

// Only the plain page keys have an effect here: PgDn goes from 5 to 6 and two PgUp go back to 4.
// Ctrl+PgUp must not move, or the dialog would end on another channel.
TEST_F(ChannelDialogTest, InfoModeOnlyShows) {
  ChannelConfig c = physicalChannel();
  std::strcpy(c.name, "TEPLOTA");
  channelEdits[5] = c;
  // The whole array is copied and compared byte by byte, so a change to a channel other than the
  // one shown is found too.
  ChannelConfig before[CHANNEL_COUNT];
  std::memcpy(before, channelEdits, sizeof before);
  int16_t ch = 5;
  run(ch, MODE_VIEWING,
      std::vector<int16_t>{'A', KEY_DEL, KEY_TAB, KEY_DOWN, KEY_PGDN, 'B', KEY_CTRL_PGUP, KEY_PGUP,
                           KEY_PGUP, KEY_ESC});
  EXPECT_EQ(ch, 4);
  EXPECT_EQ(std::memcmp(before, channelEdits, sizeof before), 0);
  // Enter and Ctrl+Enter both close the viewing dialog, and neither may store anything.
  for (int16_t end : {KEY_ENTER, KEY_CTRL_ENTER}) {
    ch = 0;
    run(ch, MODE_VIEWING, {KEY_PGUP, end});
    EXPECT_EQ(ch, 23);
  }
  EXPECT_EQ(std::memcmp(before, channelEdits, sizeof before), 0);
}

// Measuring mode takes edits as setting mode does; only viewing is read-only.
TEST_F(ChannelDialogTest, MeasuringModeEdits) {
  int16_t ch = 7;
  run(ch, MODE_MEASURING, std::vector<int16_t>{'Z', KEY_ENTER, KEY_CTRL_ENTER});
  EXPECT_STREQ(channelEdits[7].name, "Z");
}

// A physical channel with every recalculation, and a computed one while
// viewing, as stored.
TEST_F(ChannelDialogTest, Screenshot) {
  ASSERT_EQ(gfxOpen(monitorPalettes[0]), 0);
  // The background is painted again before each dialog so that the image does not depend on what
  // the previous one left behind.
  fillScreen(Blue);
  ChannelConfig c = physicalChannel();
  std::strcpy(c.name, "NOx");
  std::strcpy(c.units, "mg/m3");
  c.inputNumber = 2;
  c.signalMin = 4;
  c.signalMax = 20;
  c.inputSignal = SIGNAL_CURRENT;
  c.valueMax = 500;
  c.decimals = 1;
  c.recalcO2 = 1;
  c.o2Channel = 5;
  c.o2Reference = 11;
  c.recalcGeneral = 1;
  std::strcpy(c.recalcExpression, "X*1.05");
  channelEdits[0] = c;
  runScript({KEY_TAB, KEY_TAB, KEY_TAB, KEY_ESC}, 4);
  int16_t ch = 0;
  channelDialog(ch, MODE_SETTING);
  // The dialog has closed by now, so the snapshot taken while it was open is put back on the
  // screen for the comparison.
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("channel_dialog"));
  fillScreen(Blue);
  c.kind = CHANNEL_COMPUTED;
  std::strcpy(c.expression, "(X2+X3)/2");
  channelEdits[1] = c;
  runScript({KEY_ESC}, 1);
  ch = 1;
  channelDialog(ch, MODE_VIEWING);
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("channel_dialog_info"));
  fillScreen(Blue);
  // The faulty formula is placed in the slot directly, as typing it would stop at the check on
  // Enter. The dialog then opens with it, and the Enter keys in the script bring up the error. ch
  // is still 1, since no page key was pressed while viewing.
  std::strcpy(c.expression, "X2+*3");
  channelEdits[1] = c;
  runScript({KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ESC, KEY_ESC},
            7);
  channelDialog(ch, MODE_SETTING);
  screenRestore(keyScript.snapshot);
  EXPECT_TRUE(screenMatchesGolden("channel_dialog_error"));
  gfxClose();
}

}  // namespace
