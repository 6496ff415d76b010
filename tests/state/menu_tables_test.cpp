/*
 * Checks the program's shared menu tables in two ways: by running them on scripted keys and by
 * reading their row texts and positions. The fixture first puts the global tables and the enable
 * flags into a known state. The key test then feeds a script to runMenu and compares the key it
 * returns, while the text test looks rows up without opening a menu.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/kamenicky.h"
#include "state/menu_tables.h"
#include "ui/menu.h"
#include "ui/ui_test_util.h"

namespace {

// The tables are globals, so a selection left by an earlier test would otherwise carry over into
// the next one.
void resetTable(DropDownMenu& m) {
  m.barShown = 1;
  m.selected = 0;
  m.savedArea = nullptr;
}

class MenuTables : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (DropDownMenu* m :
         {&configurationDropDown, &measurementDropDown, &dataDropDown, &channelList})
      resetTable(*m);
    for (int16_t& f : configurationMenuEnables) f = 1;
    // Index 3 is also the configuration row whose text TableTexts expects to be empty.
    configurationMenuEnables[3] = 0;
    for (int16_t& f : measurementMenuEnables) f = 1;
    for (int16_t& f : dataMenuEnables) f = 1;
    // Labels count from 1 while the rows count from 0: r = 0 gives " 1: KANAL1", r = 9 gives "10:
    // KANAL10".
    for (int r = 0; r < CHANNEL_LIST_ROWS; ++r)
      std::snprintf(channelListItems[r], CHANNEL_LIST_STRIDE, "%2d: KANAL%d", r + 1, r + 1);
  }
};

struct EndCase {
  const char* name;
  DropDownMenu* menu;
  std::vector<int16_t> keys;
  int16_t result;
};

TEST_F(MenuTables, EndingKeysOfEachList) {
  const EndCase cases[] = {
      {"configuration: Right", &configurationDropDown, {KEY_RIGHT}, KEY_RIGHT},
      {"measurement: Left", &measurementDropDown, {KEY_LEFT}, KEY_LEFT},
      {"data: Right", &dataDropDown, {KEY_RIGHT}, KEY_RIGHT},
      {"channels: Left and Right ignored",
       &channelList,
       {KEY_LEFT, KEY_RIGHT, KEY_ENTER},
       KEY_ENTER},
      {"channels: Ctrl+Esc", &channelList, {KEY_DOWN, KEY_CTRL_ESC}, KEY_CTRL_ESC},
      {"channels: Esc", &channelList, {KEY_ESC}, KEY_ESC},
      {"calibration channels: no filter",
       &calibrationChannelList,
       {KEY_CTRL_ESC, KEY_LEFT, KEY_ESC},
       KEY_ESC},
      {"sampling interval", &samplingIntervalMenu, {KEY_UP, KEY_ENTER}, KEY_ENTER},
  };
  for (const EndCase& c : cases) {
    runScript(c.keys);
    EXPECT_EQ(runMenu(*c.menu), c.result) << c.name;
    EXPECT_EQ(c.menu->savedArea, nullptr) << c.name;
    // Proves that ignored keys were read and passed over: had Left ended the channel list, next
    // would be 1 instead of 3.
    EXPECT_EQ(keyScript.next, c.keys.size()) << c.name;
  }
  EXPECT_EQ(samplingIntervalMenu.selected, 2);
  // The cases share channelList without a reset between them: Enter leaves row 0, Down moves to 1,
  // and the later Esc run keeps it.
  EXPECT_EQ(channelList.selected, 1);
}

TEST_F(MenuTables, TableTexts) {
  struct Case {
    DropDownMenu* menu;
    int16_t row;
    const char* text;
  } cases[] = {
      {&configurationDropDown, 1, K("Kanály|»")},
      {&configurationDropDown, 3, ""},
      {&configurationDropDown, 5, K("Načtení konfigurace")},
      {&measurementDropDown, 1, K("Náhradní hodnoty|»")},
      {&measurementDropDown, 6, ""},
      {&measurementDropDown, 8, K("Načtení kalibrací")},
      {&dataDropDown, 5, K("Export|»")},
      {&dataDropDown, 6, K("Konec prohlížení")},
      {&samplingIntervalMenu, 2, " 60 sec"},
      {&integrationIntervalMenu, 11, " 24 hod"},
  };
  for (const Case& c : cases) EXPECT_STREQ(menuItemText(*c.menu, c.row), c.text) << c.text;
  EXPECT_EQ(measurementDropDown.x, 105);
  EXPECT_EQ(dataDropDown.x, 207);
  EXPECT_EQ(calibrationChannelList.width, 265);
  EXPECT_EQ(substituteChannelList.width, 244);
  EXPECT_EQ(integralChannelList.y, 50);
  EXPECT_EQ(integrationIntervalMenu.y, 272);
  // Compares addresses, not texts: both lists must show the same item array.
  EXPECT_EQ(channelList.items, calibrationChannelList.items);
}

}  // namespace
