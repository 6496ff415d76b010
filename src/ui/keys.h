#pragma once
// Key codes and the non-blocking key read used by every wait loop.

#include <cstdint>

#include "ui/system.h"

// 1..255 are characters; 0x100 + scan code for keys without one.
constexpr int16_t KEY_NONE = 0;
constexpr int16_t KEY_BACKSPACE = 8;
constexpr int16_t KEY_TAB = 9;
constexpr int16_t KEY_CTRL_ENTER = 10;
constexpr int16_t KEY_ENTER = 13;
constexpr int16_t KEY_ESC = 27;
constexpr int16_t KEY_SHIFT_TAB = 0x10F;
constexpr int16_t KEY_F1 = 0x13B;
constexpr int16_t KEY_F2 = 0x13C;
constexpr int16_t KEY_F3 = 0x13D;
constexpr int16_t KEY_F4 = 0x13E;
constexpr int16_t KEY_F5 = 0x13F;
constexpr int16_t KEY_F6 = 0x140;
constexpr int16_t KEY_F7 = 0x141;
constexpr int16_t KEY_F8 = 0x142;
constexpr int16_t KEY_F9 = 0x143;
constexpr int16_t KEY_F10 = 0x144;
constexpr int16_t KEY_HOME = 0x147;
constexpr int16_t KEY_UP = 0x148;
constexpr int16_t KEY_PGUP = 0x149;
constexpr int16_t KEY_LEFT = 0x14B;
constexpr int16_t KEY_RIGHT = 0x14D;
constexpr int16_t KEY_END = 0x14F;
constexpr int16_t KEY_DOWN = 0x150;
constexpr int16_t KEY_PGDN = 0x151;
constexpr int16_t KEY_INS = 0x152;
constexpr int16_t KEY_DEL = 0x153;
constexpr int16_t KEY_CTRL_PGDN = 0x176;
constexpr int16_t KEY_CTRL_PGUP = 0x184;
constexpr int16_t KEY_CTRL_ESC = 0x21B;

// Returned by getKey before the keyboard is read; 0 = none.
inline int16_t& pushedBackKey = toolkitState.pushedBackKey;

// Never waits: the pushed-back key, else a key from the buffer, else 0.
int16_t getKey();
void flushKeys();
// One slot: a second push overwrites the first.
void pushBackKey(int16_t key);
// Trims the keyboard buffer to 4 waiting keys so that auto-repeat cannot pile up.
void limitTypeAhead();
