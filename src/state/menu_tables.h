#pragma once
// The program's own drop-down menus, channel lists and interval menus: the
// shell's menus and the dialogs share them.

#include <cstdint>

#include "ui/menu.h"

constexpr int16_t CONFIGURATION_MENU_ROWS = 6;
constexpr int16_t MEASUREMENT_MENU_ROWS = 9;
constexpr int16_t DATA_MENU_ROWS = 7;
constexpr int16_t CHANNEL_LIST_ROWS = 24;
constexpr int16_t CHANNEL_LIST_STRIDE = 38;
constexpr int16_t SAMPLING_MENU_ROWS = 3;
constexpr int16_t INTEGRATION_MENU_ROWS = 12;

extern DropDownMenu configurationDropDown;
extern DropDownMenu measurementDropDown;
extern DropDownMenu dataDropDown;
// Written by the program modes only.
extern int16_t configurationMenuEnables[CONFIGURATION_MENU_ROWS];
extern int16_t measurementMenuEnables[MEASUREMENT_MENU_ROWS];
extern int16_t dataMenuEnables[DATA_MENU_ROWS];

// The one text table of all channel lists, filled by the caller before a run.
extern char channelListItems[CHANNEL_LIST_ROWS][CHANNEL_LIST_STRIDE];
// Channel configuration and display settings; the caller sets x and y.
extern DropDownMenu channelList;
extern DropDownMenu calibrationChannelList;
extern DropDownMenu substituteChannelList;
// The caller sets x.
extern DropDownMenu integralChannelList;

extern DropDownMenu samplingIntervalMenu;
extern DropDownMenu integrationIntervalMenu;
