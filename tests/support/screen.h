#pragma once
// The screen as the tests see it: copies, fills, pixel sets, and probes that
// tell whether a text stands somewhere on the screen.

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/text.h"
#include "platform/video.h"

using Screen = std::vector<uint8_t>;
using PixelSet = std::set<std::pair<int, int>>;

inline Screen screenCopy() {
  return Screen(videoPixels(), videoPixels() + VIDEO_WIDTH * VIDEO_HEIGHT);
}
inline void screenRestore(const Screen& s) {
  std::memcpy(videoPixels(), s.data(), s.size());
  videoMarkDirty();
}
inline void fillScreen(uint8_t colour) {
  std::memset(videoPixels(), colour, VIDEO_WIDTH * VIDEO_HEIGHT);
  videoMarkDirty();
}

// A pattern in which neighbouring pixels differ, so shifted copies show.
inline uint8_t patternColour(int x, int y) {
  return static_cast<uint8_t>((x * 7 + y * 3 + x / 5) & 15);
}
inline void fillPattern() {
  uint8_t* p = videoPixels();
  for (int y = 0; y < VIDEO_HEIGHT; ++y)
    for (int x = 0; x < VIDEO_WIDTH; ++x) p[y * VIDEO_WIDTH + x] = patternColour(x, y);
  videoMarkDirty();
}

inline int pixelOf(const Screen& s, int x, int y) {
  return s[y * VIDEO_WIDTH + x];
}

// Of rows pitch pixels apart, the first at top, the one whose pixel in
// column x is White (an inverted cursor row in a black list): -1 when none
// is, -2 when more than one is.
inline int16_t whiteRow(const Screen& s, int x, int top, int pitch, int rows) {
  int16_t found = -1;
  for (int16_t r = 0; r < rows; ++r)
    if (pixelOf(s, x, top + pitch * r) == White) {
      if (found >= 0) return -2;
      found = r;
    }
  return found;
}

inline PixelSet changedPixels(const Screen& before) {
  PixelSet out;
  const uint8_t* p = videoPixels();
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i)
    if (p[i] != before[i]) out.insert({i % VIDEO_WIDTH, i / VIDEO_WIDTH});
  return out;
}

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

// The pixels of the given colour in the rectangle, both corners included.
inline int countColourIn(int16_t colour, int x1, int y1, int x2, int y2) {
  int n = 0;
  const uint8_t* p = videoPixels();
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += p[y * VIDEO_WIDTH + x] == colour;
  return n;
}

inline PixelSet rectPixels(int x1, int y1, int x2, int y2) {
  PixelSet s;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) s.insert({x, y});
  return s;
}

// The pixels a drawing routine sets on a screen of one colour.
template <typename Draw>
PixelSet pixelsDrawnBy(Draw draw, uint8_t background = Blue) {
  const Screen saved = screenCopy();
  fillScreen(background);
  const Screen blank = screenCopy();
  draw();
  PixelSet out = changedPixels(blank);
  screenRestore(saved);
  return out;
}

// True when the screen s holds colour at every pixel that drawText would set.
inline bool textShownAt(const Screen& s, int16_t x, int16_t y, const char* text, FontHandle font,
                        int16_t colour) {
  const PixelSet ink =
      pixelsDrawnBy([&] { drawText(x, y, text, font, colour, -1); }, colour == Blue ? Black : Blue);
  if (ink.empty()) return false;
  for (auto [px, py] : ink)
    if (pixelOf(s, px, py) != colour) return false;
  return true;
}

// A text in black as some drawing sets it: shown() holds while the live
// screen has black at every ink pixel and none at the paper pixels (the rest
// of the probed area), so that one text is not taken for another.
struct TextProbe {
  std::string name;
  std::vector<int> ink;    // pixel offsets the text sets
  std::vector<int> paper;  // pixel offsets around them that it leaves
  bool shown() const {
    const uint8_t* p = videoPixels();
    for (int i : ink)
      if (p[i] != Black) return false;
    for (int i : paper)
      if (p[i] == Black) return false;
    return !ink.empty();
  }
};

struct ProbeArea {
  int left, top, right, bottom;  // right and bottom excluded; empty: ink only
};

// The probe of what draw sets in Black on a White screen.
template <typename Draw>
TextProbe probeDrawing(Draw draw, ProbeArea area = {0, 0, 0, 0}, std::string name = {}) {
  const Screen saved = screenCopy();
  std::memset(videoPixels(), White, saved.size());
  draw();
  TextProbe probe{std::move(name), {}, {}};
  const uint8_t* p = videoPixels();
  if (area.right > area.left) {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) {
        const int i = y * VIDEO_WIDTH + x;
        (p[i] == Black ? probe.ink : probe.paper).push_back(i);
      }
  } else {
    for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i)
      if (p[i] == Black) probe.ink.push_back(i);
  }
  std::memcpy(videoPixels(), saved.data(), saved.size());
  return probe;
}

inline TextProbe probeText(int16_t x, int16_t y, const char* text, FontHandle font,
                           std::string name = {}) {
  return probeDrawing([&] { drawText(x, y, text, font, Black, -1); }, {0, 0, 0, 0},
                      std::move(name));
}
