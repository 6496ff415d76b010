#pragma once
// What the graph view and the settings dialog use of the main screen beside
// the graph; the shell fills it at start-up.

#include <cstdint>

#include "ui/frames.h"

struct GraphViewScreen {
  Button* slotButtons;  // one per display position of each page, 24
  void (*drawDisplaySlot)(int16_t page, int16_t position, int16_t keep);
};
extern GraphViewScreen graphViewScreen;
