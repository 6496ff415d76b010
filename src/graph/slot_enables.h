#pragma once
// Which parts of the display and graph settings dialog can be used, decided
// from the channel's kind and the slot's switches alone.

#include <cstdint>

constexpr int16_t SLOT_DIALOG_FIELDS = 11;
constexpr int16_t SLOT_DISPLAY_MODES = 4;
constexpr int16_t SLOT_COLOURS = 6;

struct SlotEnables {
  int16_t field[SLOT_DIALOG_FIELDS];
  int16_t switches[2];  // "displej+graf zap/vyp", "graf zap/vyp"
  int16_t modes[SLOT_DISPLAY_MODES];
  int16_t colours[SLOT_COLOURS];
  int16_t thick;
  int16_t displayMode;  // 0 (the physical input) becomes 1 where it is disabled
};

/// kind is the channel's ChannelKind (0 unused, 1 physical, 2 substitute, 3 computed).
SlotEnables slotEnables(int16_t kind, int16_t displayOn, int16_t graphOn, int16_t displayMode);
