/*
 * Opens the dialog's parts in stages and returns at the first closed one: an unused channel, a
 * switched-off display or a switched-off graph leaves the later parts at zero.
 */
#include "graph/slot_enables.h"

#include "config/config.h"

SlotEnables slotEnables(int16_t kind, int16_t displayOn, int16_t graphOn, int16_t displayMode) {
  SlotEnables e{};
  e.displayMode = displayMode;
  // The group boxes of the channel and the button stay; the rest follows.
  e.field[0] = 1;
  e.field[1] = 1;
  e.field[10] = 1;
  if (kind == CHANNEL_UNUSED) return e;
  e.field[2] = 1;
  e.switches[0] = 1;
  // Comes before the mode correction, so displayMode 0 is returned unchanged while the display is
  // off.
  if (displayOn == 0) return e;
  e.switches[1] = 1;
  e.field[3] = 1;
  e.field[4] = 1;
  for (int16_t m = 1; m < SLOT_DISPLAY_MODES; ++m) e.modes[m] = 1;
  if (kind == CHANNEL_PHYSICAL) {
    e.modes[0] = 1;
  } else if (e.displayMode == 0) {
    e.displayMode = 1;
  }
  if (graphOn == 0) return e;
  for (int16_t f = 5; f <= 9; ++f) e.field[f] = 1;
  for (int16_t c = 0; c < SLOT_COLOURS; ++c) e.colours[c] = 1;
  e.thick = 1;
  return e;
}
