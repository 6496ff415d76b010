#pragma once
// Helpers shared by the graphics tests: a fixture that resets the screen and
// the clock, and pixel-set comparisons.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/video.h"

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of the given colour on the whole screen.
inline PixelSet pixelsOfColour(int16_t colour) {
  PixelSet s;
  const uint8_t* p = videoPixels();
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int x = 0; x < VIDEO_WIDTH; ++x)
      if (p[y * VIDEO_WIDTH + x] == colour) s.insert({x, y});
  return s;
}

inline size_t countColour(int16_t colour) {
  size_t n = 0;
  const uint8_t* p = videoPixels();
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i) n += p[i] == colour;
  return n;
}

inline PixelSet rectPixels(int x1, int y1, int x2, int y2) {
  PixelSet s;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s.insert({x, y});
  return s;
}

inline std::vector<uint8_t> screenCopy() {
  return std::vector<uint8_t>(videoPixels(), videoPixels() + VIDEO_WIDTH * VIDEO_HEIGHT);
}

inline void fillScreen(uint8_t colour) {
  uint8_t* p = videoPixels();
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i) p[i] = colour;
}

// A pattern in which neighbouring pixels differ, so shifted copies show.
inline uint8_t patternColour(int x, int y) {
  return static_cast<uint8_t>((x * 7 + y * 3 + x / 5) & 15);
}

inline void fillPattern() {
  uint8_t* p = videoPixels();
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int x = 0; x < VIDEO_WIDTH; ++x) p[y * VIDEO_WIDTH + x] = patternColour(x, y);
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clockUseVirtual(true);
    videoSetRefuseMode(false);
    fillScreen(0);
  }
  void TearDown() override {
    fillScreen(0);
    videoSetRefuseMode(false);
  }
};
