/*
 * Checks the text helpers behind the main screen and then the drawn screen itself. The helper
 * tests compare returned strings and need no graphics. The screen tests share a fixture that opens
 * graphics on a reset configuration; each one sets the global channels, display slots and program
 * mode first, draws, and reads single pixels back. Because drawing takes its input from those
 * globals, they must be set before the draw call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "gfx/gfx.h"
#include "gfx/text.h"
#include "graph/graph.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "platform/video.h"
#include "shell/main_bar.h"
#include "shell/main_screen.h"
#include "shell/shell.h"
#include "ui/format.h"
#include "ui/system.h"

namespace {

struct PathCase {
  const char* directory;
  const char* name;
  int maximum;
  const char* expected;
};

TEST(AbbreviatePath, KeepsShortPathsAndShortensLongOnesInTheMiddle) {
  // The long path has 41 characters, so a maximum of 41 still keeps it whole. At 36, k = 12
  // characters stay on each side of the dots, before the file name: 12 + 3 + 12 + 8 = 35, one
  // below the limit because the division rounds down.
  const PathCase cases[] = {
      {"C:\\DATA\\", "X.KDT", 36, "C:\\DATA\\X.KDT"},
      {"C:\\A23456789\\B23456789\\C23456789\\", "MEAS.KDT", 41,
       "C:\\A23456789\\B23456789\\C23456789\\MEAS.KDT"},
      // k = (36 - 8 - 3) div 2 = 12
      {"C:\\A23456789\\B23456789\\C23456789\\", "MEAS.KDT", 36,
       "C:\\A23456789...9\\C23456789\\MEAS.KDT"},
  };
  for (const PathCase& c : cases) {
    char out[128];
    abbreviatePath(out, c.directory, c.name, static_cast<int16_t>(c.maximum));
    EXPECT_STREQ(out, c.expected) << c.directory << c.name << " max " << c.maximum;
  }
}

TEST(FormatDisplayValue, DimPatternMarksThePointOrTheMissingOne) {
  struct Case {
    int16_t decimals;
    const char* codes;
  } cases[] = {
      {0, "\x2E\x2C\x28\x28\x28\x28\x28\x28\x28"},
      {1, "\x2C\x28\x28\x28\x28\x28\x28\x2A\x28"},
      {3, "\x2C\x28\x28\x28\x28\x2A\x28\x28\x28"},
  };
  for (const Case& c : cases) {
    char out[16];
    // Starts with a colour other than the expected one, so the DarkGrey check proves that the call
    // sets it.
    int16_t colour = LightGreen;
    formatDisplayValue(out, 12.5f, c.decimals, 0, colour);
    EXPECT_EQ(std::string(out), std::string(c.codes)) << "decimals " << c.decimals;
    EXPECT_EQ(colour, DarkGrey);
  }
}

TEST(FormatClock, BuildsDigitCodesAndPlainCopiesOutsideTheIdleTick) {
  clockUseVirtual(true);
  dosClockSetBase(2026, 12, 22, 9, 5, 7);
  idleHook = nullptr;
  // Exactly large enough: 19 codes and the terminating zero.
  char codes[20];
  formatClock(codes);
  const char expected[] = {0x22, 0x22, 0x2A, 0x21, 0x22, 0x2A, 0x22, 0x20, 0x22, 0x26,
                           0x2F, 0x20, 0x29, 0x2B, 0x20, 0x25, 0x2B, 0x20, 0x27, 0};
  EXPECT_EQ(std::string(codes), std::string(expected));
  EXPECT_STREQ(clockDateText, "22.12.2026");
  EXPECT_STREQ(clockTimeText, "  09:05:07");
  // With idleTick installed as the idle hook the plain copies must stay as they are, and the
  // marker text would reveal a write.
  std::strcpy(clockDateText, "unchanged");
  idleHook = idleTick;
  formatClock(codes);
  EXPECT_STREQ(clockDateText, "unchanged");
  idleHook = nullptr;
}

class MainScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    resetConfiguration();
    gfxOpen(monitorPalettes[0]);
    graphPage = 0;
    programMode = MODE_SETTING;
    // Buttons 12 to 23 lie on the same places as 0 to 11: i = 13 gives y = 34 + 36 * 1 = 70.
    for (int i = 0; i < 24; ++i)
      slotButtons[i] = Button{.x = 481,
                              .y = static_cast<int16_t>(34 + 36 * (i % 12)),
                              .width = 20,
                              .height = 20,
                              .enabled = 1,
                              .label = "1"};
  }
  void TearDown() override { gfxClose(); }
};

TEST_F(MainScreen, SettingModeShowsGreyTilesAndEmptyStatusFields) {
  drawMainScreen();
  drawStatusLine(MODE_SETTING, "C:\\", "", 0);
  // Tiles repeat every 36 pixels, so the same two points are probed in each one, down to y = 441
  // for the last.
  for (int p = 0; p < 12; ++p) {
    EXPECT_EQ(getPixel(570, static_cast<int16_t>(45 + 36 * p)), LightGrey) << "tile " << p;
    EXPECT_EQ(getPixel(505, static_cast<int16_t>(28 + 36 * p)), DarkGrey) << "tile " << p;
  }
  EXPECT_EQ(getPixel(300, 470), LightGrey);  // file field
  EXPECT_EQ(getPixel(450, 470), LightGrey);  // count field
  EXPECT_EQ(getPixel(0, 0), White);          // raised menu bar strip
  EXPECT_EQ(getPixel(638, 24), DarkGrey);
  EXPECT_EQ(getPixel(500, 10), Black);  // clock field
  EXPECT_EQ(getPixel(0, 25), White);    // graph frame
  EXPECT_EQ(getPixel(3, 28), DarkGrey);
  EXPECT_EQ(getPixel(1, 200), LightGrey);
}

TEST_F(MainScreen, ViewingModeShowsNameDimValueAndGraphOffLegend) {
  std::strcpy(channels[0].name, "TEPLOTA");
  std::strcpy(channels[0].units, "C");
  channels[0].kind = CHANNEL_PHYSICAL;
  displaySlots[0].graphOn = 0;
  programMode = MODE_VIEWING;
  drawMainScreen();
  // Tile cleared black, "VYP" between two legend strokes.
  EXPECT_EQ(getPixel(560, 60), Black);
  EXPECT_EQ(getPixel(598, 36), slotColours[displaySlots[0].colour]);
  EXPECT_EQ(getPixel(628, 36), slotColours[displaySlots[0].colour]);
  EXPECT_EQ(getPixel(603, 36), Black);
  // One DarkGrey pixel in the value area is enough; the shapes of the digits are not compared.
  bool dimDigits = false;
  for (int x = 511; x < 590 && !dimDigits; ++x)
    for (int y = 45; y < 58 && !dimDigits; ++y) dimDigits = getPixel(x, y) == DarkGrey;
  EXPECT_TRUE(dimDigits);
  // An unused channel's tile stays grey.
  EXPECT_EQ(getPixel(570, 45 + 36), LightGrey);
}

TEST_F(MainScreen, DamagedSlotAndInputNumbersShowNothing) {
  for (int i : {0, 1, 2}) {
    channels[i].kind = CHANNEL_PHYSICAL;
    std::strcpy(channels[i].name, "KANAL");
  }
  channels[1].inputNumber = 37;
  displaySlots[0].channel = 99;      // tile 0: no such channel
  displaySlots[1].channel = 1;       // tile 1: no such input
  displaySlots[1].displayMode = 0;
  // The control case: ink here shows that values are drawn in this mode, so the blank in tile 1
  // comes from its input number.
  displaySlots[2].channel = 2;       // tile 2: sound, the input shown
  displaySlots[2].displayMode = 0;
  programMode = MODE_MEASURING;
  drawMainScreen();
  // Counts the pixels that are not black in a tile's value area, for tile 1 rows 81 to 93. A grey
  // empty tile would count as full of ink, which is why tile 0 is checked by colour instead.
  auto inkIn = [](int tile) {
    int ink = 0;
    for (int x = 511; x < 590; ++x)
      for (int y = 45 + 36 * tile; y < 58 + 36 * tile; ++y) ink += getPixel(x, y) != Black;
    return ink;
  };
  EXPECT_EQ(getPixel(570, 45), LightGrey) << "an empty tile";
  EXPECT_EQ(inkIn(1), 0) << "a blank value";
  EXPECT_GT(inkIn(2), 0);
  mainScreenVisible = 1;
  // Refreshing is a separate path from the full draw and must treat the damaged numbers the same
  // way.
  refreshDisplayValues();
  mainScreenVisible = 0;
  EXPECT_EQ(getPixel(570, 45), LightGrey);
  EXPECT_EQ(inkIn(1), 0);
  programMode = MODE_SETTING;
}

TEST_F(MainScreen, StatusLineNamesTheFileAndCount) {
  drawMainScreen();
  drawStatusLine(MODE_VIEWING, "C:\\DATA\\", "X.KDT", 42);
  EXPECT_EQ(getPixel(380, 470), Black);
  EXPECT_EQ(getPixel(470, 470), Black);
  bool text = false;
  for (int x = 169; x < 240 && !text; ++x)
    for (int y = 464; y < 476 && !text; ++y) text = getPixel(x, y) == LightRed;
  EXPECT_TRUE(text);
  // The name and count are passed again, so the grey field follows from the mode alone.
  drawStatusLine(MODE_SETTING, "C:\\DATA\\", "X.KDT", 42);
  EXPECT_EQ(getPixel(380, 470), LightGrey);
}

}  // namespace
