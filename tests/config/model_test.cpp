/*
 * Checks the values that resetConfiguration leaves in the global configuration tables, and the way
 * an edit travels from the edit copies to the active tables. The tables are shared by the whole
 * process, so the fixture resets them both before and after a test. The last test begins an edit,
 * changes the copies, commits, and begins again, looking at both sets of tables along the way.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "config/config.h"
#include "expr/expr.h"

namespace {

class ConfigModel : public testing::Test {
 protected:
  void SetUp() override { resetConfiguration(); }
  void TearDown() override { resetConfiguration(); }
};

TEST_F(ConfigModel, ChannelDefaults) {
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const ChannelConfig& c = channels[i];
    EXPECT_EQ(c.name[0], 0);
    EXPECT_EQ(c.units[0], 0);
    // Unary plus hands the macro a promoted copy, so no reference binds to the field itself and a
    // char-sized value would print as a number.
    EXPECT_EQ(+c.decimals, 3);
    EXPECT_EQ(+c.kind, CHANNEL_UNUSED);
    // Only the first 16 channels get an input of their own: channel 15 has input 15, channel 16 is
    // back at 0.
    EXPECT_EQ(+c.inputNumber, i < 16 ? i : 0) << i;
    EXPECT_EQ(+c.inputSignal, SIGNAL_VOLTAGE);
    EXPECT_EQ(+c.signalMin, 0.0f);
    EXPECT_EQ(+c.signalMax, 10.0f);
    EXPECT_EQ(+c.valueMin, 0.0f);
    EXPECT_EQ(+c.valueMax, 1000.0f);
    EXPECT_EQ(c.recalcGeneral + c.recalcO2 + c.recalcNormal, 0);
    EXPECT_EQ(c.o2Channel + c.pressureChannel + c.temperatureChannel + c.unused182, 0);
    EXPECT_EQ(+c.calAlpha, 1.0f);
    EXPECT_EQ(+c.calBeta, 0.0f);
    EXPECT_EQ(c.calReference1 + c.calReference2, 0.0f);
    EXPECT_EQ(+channelPrograms[i].code[0].op, EXPR_END);
    EXPECT_EQ(+recalcPrograms[i].code[0].op, EXPR_END);
    EXPECT_EQ(integralTableChannels[i], i);
    EXPECT_EQ(exportChannels[i] + calibrationLoadSelection[i], 0);
  }
}

TEST_F(ConfigModel, DisplaySlotDefaultsShowChannelsInOrder) {
  for (int s = 0; s < DISPLAY_SLOT_COUNT; ++s) {
    const DisplaySlot& d = displaySlots[s];
    // The look repeats every 12 slots: 0 to 5 take colours 0 to 5 with a thick line, 6 to 11 the
    // same colours thin. Slot 19 has q = 7, so colour 1 and a thin line.
    int q = s % 12;
    EXPECT_EQ(d.channel, s);
    EXPECT_EQ(d.displayOn, 1);
    EXPECT_EQ(d.graphOn, 1);
    EXPECT_EQ(d.displayMode, 1);
    EXPECT_EQ(d.graphMin, 0.0f);
    EXPECT_EQ(d.graphMax, 1000.0f);
    EXPECT_EQ(d.colour, q % 6) << s;
    EXPECT_EQ(d.thickLine, q < 6 ? 1 : 0) << s;
  }
}

TEST_F(ConfigModel, SettingsDefaults) {
  const float limits[9] = {-20, 20, 80, 120, 50, 0.8f, 1.2f, -20, 20};
  // A comparison of bytes, so the structure has to begin with nine floats in exactly this order
  // and without gaps.
  EXPECT_EQ(std::memcmp(&calibrationLimits, limits, sizeof limits), 0);
  EXPECT_EQ(measurementSettings.measurementName[0], 0);
  EXPECT_EQ(measurementSettings.samplingCode + measurementSettings.integrationTimeCode +
                measurementSettings.integral2Mode,
            0);
  EXPECT_EQ(programSettings.comPort + programSettings.monitorType + programSettings.autoBackup, 0);
  EXPECT_EQ(programSettings.backupDirectory[0], 0);
  for (int16_t o : exportOptions) EXPECT_EQ(o, 0);
}

TEST_F(ConfigModel, EditsReachActiveTablesOnlyThroughCommit) {
  ASSERT_EQ(compileExpression("X1+X2", channelPrograms[4]), 0);
  beginChannelEdits();
  EXPECT_EQ(std::memcmp(channelEdits, channels, sizeof channelEdits), 0);
  EXPECT_EQ(std::memcmp(channelProgramEdits, channelPrograms, sizeof channelProgramEdits), 0);

  std::strcpy(channelEdits[4].name, "SOUCET");
  channelEdits[4].kind = CHANNEL_COMPUTED;
  ASSERT_EQ(compileExpression("X3*2", channelProgramEdits[4]), 0);
  ASSERT_EQ(compileExpression("X*2", recalcProgramEdits[7]), 0);
  EXPECT_EQ(channels[4].name[0], 0);
  // Channels count from 1 in the text and from 0 in the opcode: X1 is offset 0 here, and X3 is
  // offset 2 after the commit.
  EXPECT_EQ(+channelPrograms[4].code[1].op, EXPR_PUSH_CHANNEL + 0);
  EXPECT_EQ(+recalcPrograms[7].code[0].op, EXPR_END);

  commitChannelEdits();
  EXPECT_STREQ(channels[4].name, "SOUCET");
  EXPECT_EQ(+channels[4].kind, CHANNEL_COMPUTED);
  EXPECT_EQ(+channelPrograms[4].code[1].op, EXPR_PUSH_CHANNEL + 2);
  EXPECT_EQ(+recalcPrograms[7].code[1].op, EXPR_PUSH_OWN);
  EXPECT_EQ(std::memcmp(channelProgramEdits, channelPrograms, sizeof channelProgramEdits), 0);

  // Edits begun again and discarded leave the active tables alone.
  beginChannelEdits();
  channelEdits[4].kind = CHANNEL_UNUSED;
  EXPECT_EQ(+channels[4].kind, CHANNEL_COMPUTED);
}

}  // namespace
