#pragma once
// The grey three-dimensional look: frames, panels, push buttons, option marks,
// the pointer-hand focus markers and a few shared drawing conveniences.

#include <cstdint>

#include "gfx/sprites.h"
#include "gfx/text.h"
#include "ui/system.h"

// Toolkit records have defaults for every member, so a table names only what
// it sets.
struct Button {
  int16_t x = 0, y = 0;
  int16_t width = 0, height = 0;  // spans x .. x + width, y .. y + height
  int16_t pressed = 0;
  int16_t enabled = 0;
  const char* label = nullptr;  // fontBold
};

struct Option {
  int16_t x = 0, y = 0;  // centre of the 14 x 14 mark
  int16_t chosen = 0;
  int16_t enabled = 0;
  const char* label = nullptr;  // fontNormal
};

constexpr int16_t MARKER_STACK_SIZE = 8;
// Markers shown now.
inline int16_t& markerCount = toolkitState.markerCount;

void drawRaisedFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drawSunkenFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void drawRaisedPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill);
void drawSunkenPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill);
void drawRaisedPanel2(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t fill);

void drawButton(const Button& b);
// Press and release move the drawn face by one pixel instead of redrawing it.
void pressButton(Button& b);
void releaseButton(Button& b);
void showFocusMarker(const Button& b);
void hideFocusMarker();

void pushMarker(int16_t x, int16_t y);
void popMarker();
void redrawTopMarker();

void drawOption(const Option& o);
void checkOption(Option& o);
void uncheckOption(Option& o);
void showOptionMarker(const Option& o);
void hideOptionMarker();

// bg -1 = transparent.
void drawTextCentered(int16_t cx, int16_t y, const char* text, FontHandle font, int16_t fg,
                      int16_t bg);
void putIcon(int16_t x, int16_t y, const Icon& icon);
void drawThickHLine(int16_t x1, int16_t x2, int16_t y, int16_t colour);
void drawThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour);
// Only the part of the segment whose y lies between ya and yb (either order).
void drawClippedLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ya, int16_t yb,
                     int16_t colour);
void drawClippedThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ya, int16_t yb,
                          int16_t colour);
