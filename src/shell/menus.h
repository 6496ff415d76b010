#pragma once
// The three drop-down menus of the main bar and the program modes.

#include <cstdint>

/// Each returns the index of the main button to be active next: its own after
/// a command or Esc, the left or right neighbour after Left or Right (3 =
/// "Konec" to the left of "Konfigurace" and to the right of "Data").
int16_t configurationMenu();
int16_t measurementMenu();
int16_t dataMenu();
/// Enables the menu rows for programMode and redraws the status line.
void updateMenuEnables();
/// Draws the display tiles afresh after a configuration was loaded.
void redrawLoadedDisplays();

/// The enable flags of the three menus in a mode (1 = enabled; separators
/// and unknown modes as in the setting mode, separators 0).
void menuEnablesForMode(int16_t mode, int16_t* configurationRows, int16_t* measurementRows,
                        int16_t* dataRows);

/// What the menus keep while the program runs.
struct MenuState {
  /// The channel last chosen in the channel configuration list (0-based);
  /// the channel dialog gets it by reference.
  int16_t configuredChannel = 0;
};
extern MenuState menuState;
inline int16_t& configuredChannel = menuState.configuredChannel;
/// Fills the channel list rows: "%2d: " and the first 8 characters of each
/// name of the working copy.
void fillChannelConfigurationList();
