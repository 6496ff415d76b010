#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/validation.h"
#include "expr/expr.h"
#include "platform/clock.h"
#include "platform/host_script.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "support/paced_keys.h"
#include "ui/system.h"

// The message boxes read the screen; no real screen is needed for the answers.
namespace {

class Validation : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    keyboardReset();
    resetConfiguration();
    beginChannelEdits();
  }
  void TearDown() override {
    scriptStop();
    keyboardReset();
  }
  ChannelConfig& ch(int number) { return channelEdits[number - 1]; }
  void physical(int number) { ch(number).kind = CHANNEL_PHYSICAL; }
  void recalc(int number, const char* formula) {
    ch(number).recalcGeneral = 1;
    ASSERT_EQ(compileExpression(formula, recalcProgramEdits[number - 1]), 0) << formula;
  }
  void computed(int number, const char* formula) {
    ch(number).kind = CHANNEL_COMPUTED;
    ASSERT_EQ(compileExpression(formula, channelProgramEdits[number - 1]), 0) << formula;
  }
  // Answers every box with the given keys, a person's pace apart; counts the boxes.
  int16_t validate(const std::vector<std::string>& answers) {
    startPacedKeys(answers);
    int16_t result = validateConfiguration(1);
    remainingKeys = drainPacedKeys();
    return result;
  }
  int remainingKeys = 0;
};

TEST_F(Validation, NoPhysicalOrComputedChannelIsValid) {
  ch(1).kind = CHANNEL_SUBSTITUTE;
  EXPECT_EQ(validate({}), 0);
}

TEST_F(Validation, UnusedOxygenChannelThenLaterViolationsWithEnter) {
  physical(1);
  ch(1).recalcO2 = 1;
  ch(1).o2Channel = 4;  // channel 5, unused
  computed(3, "X*2");
  // Two boxes, both closed with Enter: the result is 1 and no key is left over.
  EXPECT_EQ(validate({"Enter", "Enter"}), 1);
  EXPECT_EQ(remainingKeys, 0);
}

TEST_F(Validation, EscStopsAtTheFirstBox) {
  physical(1);
  ch(1).recalcO2 = 1;
  ch(1).o2Channel = 4;
  computed(3, "X*2");
  EXPECT_EQ(validate({"Esc", "Enter"}), 1);
  EXPECT_EQ(remainingKeys, 1);  // the second box never came
}

struct FormulaCase {
  const char* recalcFormula;    // on physical channel 1
  const char* computedFormula;  // on channel 3
  int boxes;
};

TEST_F(Validation, FormulasMayUseOnlyTheirAllowedChannels) {
  const FormulaCase cases[] = {
      {"X*2+X1", nullptr, 1}, {"X1+X2", nullptr, 2}, {"X*2", nullptr, 0},  {nullptr, "X2*2", 0},
      {nullptr, "X*2", 1},    {nullptr, "X25", 1},   {nullptr, "X4+1", 1},
  };
  for (const FormulaCase& c : cases) {
    SetUp();
    physical(1);
    ch(2).kind = CHANNEL_SUBSTITUTE;
    if (c.recalcFormula) recalc(1, c.recalcFormula);
    if (c.computedFormula) computed(3, c.computedFormula);
    std::vector<std::string> answers(static_cast<size_t>(c.boxes) + 1, "Enter");
    EXPECT_EQ(validate(answers), c.boxes ? 1 : 0)
        << (c.recalcFormula ? c.recalcFormula : c.computedFormula);
    EXPECT_EQ(remainingKeys, 1) << (c.recalcFormula ? c.recalcFormula : c.computedFormula);
    TearDown();
  }
}

TEST_F(Validation, AuxiliaryChannelsWithTheirOwnRecalculation) {
  physical(3);
  ch(3).recalcNormal = 1;
  ch(3).pressureChannel = 4;  // channel 5
  ch(3).temperatureChannel = 5;
  physical(5);
  ch(5).recalcNormal = 1;
  ch(5).pressureChannel = 6;
  ch(5).temperatureChannel = 7;
  ch(6).kind = CHANNEL_SUBSTITUTE;
  physical(7);
  physical(8);
  ch(8).recalcO2 = 1;
  ch(8).o2Channel = 5;  // channel 6: only recalcNormal of channel 5 matters for normal conditions
  ch(6).recalcO2 = 1;   // a substitute channel's own flags are never looked at
  // V1 (3, 5) only.
  EXPECT_EQ(validate({"Enter", "Enter"}), 1);
  EXPECT_EQ(remainingKeys, 1);
  // A pressure channel with only its oxygen recalculation on is accepted.
  ch(5).recalcNormal = 0;
  ch(5).recalcO2 = 1;
  ch(5).o2Channel = 5;
  EXPECT_EQ(validate({"Enter"}), 0);
}

TEST_F(Validation, ActiveTablesAreCheckedWithoutTheWorkingCopy) {
  physical(1);
  ch(1).recalcO2 = 1;
  ch(1).o2Channel = 4;
  EXPECT_EQ(validateConfiguration(0), 0);  // the active tables still hold the defaults
}

}  // namespace
