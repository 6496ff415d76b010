// Drawing primitives on the 640 x 480 framebuffer of colour indices.

#include "gfx/gfx.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/video.h"

namespace {

// Colour indices do not map straight to DAC registers: as in the default VGA 16-colour setup,
// colour 6 is shown from register 20 and colours 8 to 15 from 56 to 63. Reads and writes of the
// palette must both go through this table.
constexpr int DAC_REGISTER_OF_COLOUR[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                            56, 57, 58, 59, 60, 61, 62, 63};
constexpr uint32_t OPEN_PAUSE_MS = 400;
constexpr uint32_t PALETTE_PAUSE_MS = 200;

// Filled by gfxOpen and used by gfxClose to put back the video mode and the 16 DAC entries.
struct GraphicsState {
  uint8_t previousMode = VIDEO_MODE_TEXT;
  DacEntry previousDac[16] = {};
  bool dacSaved = false;  // previousDac holds what gfxOpen found
};
GraphicsState graphicsState;

// A saved image in this framebuffer form: the header, then the rectangle's
// pixels row by row, two to a byte (high nibble first). It always fits in
// savedImageSize bytes.
struct SavedHeader {
  int16_t x, y;
  uint16_t width, height;
};
// The header takes 8 bytes; saveImage sets byte 8 to zero, and the pixels follow it.
constexpr uint32_t SAVED_PIXELS_OFFSET = 9;

inline int16_t minOf(int16_t a, int16_t b) {
  return a < b ? a : b;
}
inline int16_t maxOf(int16_t a, int16_t b) {
  return a > b ? a : b;
}
inline bool onScreen(int x, int y) {
  return x >= 0 && x < VIDEO_WIDTH && y >= 0 && y < VIDEO_HEIGHT;
}

// Writes the framebuffer without reporting the change; callers mark the touched rows themselves.
// The mask keeps each stored pixel within 0..15.
inline void plot(int x, int y, int16_t colour) {
  if (onScreen(x, y)) videoPixels()[y * VIDEO_WIDTH + x] = static_cast<uint8_t>(colour & 15);
}

// The part of x1..x2 (x1 <= x2) that lies on the screen; false when none does.
bool clipSpan(int& x1, int& x2) {
  // A span wholly off one side ends up reversed and so fails the test: 700..710 becomes 700..639,
  // and -10..-5 becomes 0..-5.
  if (x1 < 0) x1 = 0;
  if (x2 >= VIDEO_WIDTH) x2 = VIDEO_WIDTH - 1;
  return x1 <= x2;
}

void span(int x1, int x2, int y, int16_t colour) {
  if (y < 0 || y >= VIDEO_HEIGHT || !clipSpan(x1, x2)) return;
  // One byte holds one pixel, so the length is the pixel count; clipSpan has made sure it is at
  // least 1.
  std::memset(videoPixels() + y * VIDEO_WIDTH + x1, colour & 15, x2 - x1 + 1);
}

void writePalette(const Palette& palette) {
  for (int k = 0; k < 16; ++k) {
    const PaletteEntry& e = palette.entries[k];
    videoWriteDac(DAC_REGISTER_OF_COLOUR[k], DacEntry{e.red, e.green, e.blue});
  }
}

// Copying the header keeps this valid for a byte buffer of any alignment.
void loadHeader(const SavedImage* buf, SavedHeader& h) {
  std::memcpy(&h, buf, sizeof h);
}
void storeHeader(SavedImage* buf, const SavedHeader& h) {
  std::memcpy(buf, &h, sizeof h);
}

}  // namespace

namespace {

// COLOR, MONO and LCD COLOR share one palette; LCD MONO is its rough inverse.
constexpr Palette STANDARD_PALETTE = {{{0, 0, 0},
                                       {23, 23, 23},
                                       {33, 33, 33},
                                       {43, 43, 43},
                                       {56, 56, 56},
                                       {0, 0, 53},
                                       {23, 23, 63},
                                       {0, 42, 0},
                                       {23, 53, 23},
                                       {53, 0, 0},
                                       {63, 23, 23},
                                       {52, 48, 16},
                                       {63, 63, 23},
                                       {56, 0, 56},
                                       {36, 21, 0},
                                       {63, 63, 63}}};

}  // namespace

const Palette monitorPalettes[4] = {
    STANDARD_PALETTE,
    STANDARD_PALETTE,
    STANDARD_PALETTE,
    // LCD MONO
    // LCD MONO
    {{{63, 63, 63},
      {40, 40, 40},
      {30, 30, 30},
      {20, 20, 20},
      {7, 7, 7},
      {63, 63, 10},
      {40, 40, 0},
      {63, 19, 63},
      {28, 5, 28},
      {10, 63, 63},
      {0, 28, 28},
      {11, 15, 47},
      {0, 0, 40},
      {7, 63, 7},
      {27, 42, 63},
      {0, 0, 0}}},
};

// Switches to the graphics mode and loads the palette, returning 0, or 1 after going back to the
// old mode. The pixel mask of 0 keeps the screen dark meanwhile. It is set again after each mode
// change, so the blanking does not depend on the mask surviving that change.
int16_t gfxOpen(const Palette& palette) {
  videoSetPixelMask(0);
  graphicsState.previousMode = videoGetMode();
  videoSetMode(VIDEO_MODE_VGA12);
  videoSetPixelMask(0);
  // The mode is read back, since this is how a refused switch shows.
  if (videoGetMode() != VIDEO_MODE_VGA12) {
    graphicsState.dacSaved = false;
    videoSetMode(graphicsState.previousMode);
    videoSetPixelMask(0);
    pauseMs(OPEN_PAUSE_MS);
    videoSetPixelMask(0xFF);
    return 1;
  }
  // These must be read before writePalette overwrites the same registers.
  for (int k = 0; k < 16; ++k)
    graphicsState.previousDac[k] = videoReadDac(DAC_REGISTER_OF_COLOUR[k]);
  graphicsState.dacSaved = true;
  writePalette(palette);
  pauseMs(OPEN_PAUSE_MS);
  videoSetPixelMask(0xFF);
  return 0;
}

// Undoes gfxOpen behind the same blanked screen. The DAC entries are written after the mode
// change, so that the change cannot replace them.
void gfxClose() {
  clearScreen();
  videoSetPixelMask(0);
  videoSetMode(graphicsState.previousMode);
  videoSetPixelMask(0);
  // Without a successful gfxOpen there is nothing to give back; zeros would
  // leave the text screen black.
  if (graphicsState.dacSaved)
    for (int k = 0; k < 16; ++k)
      videoWriteDac(DAC_REGISTER_OF_COLOUR[k], graphicsState.previousDac[k]);
  pauseMs(OPEN_PAUSE_MS);
  videoSetPixelMask(0xFF);
}

void gfxSetPalette(const Palette& palette) {
  videoSetPixelMask(0);
  writePalette(palette);
  pauseMs(PALETTE_PAUSE_MS);
  videoSetPixelMask(0xFF);
}

// Fills with index 0, whose look depends on the palette: the LCD MONO palette shows it at full
// brightness.
void clearScreen() {
  std::memset(videoPixels(), 0, VIDEO_WIDTH * VIDEO_HEIGHT);
  videoMarkDirty();
}

void putPixel(int16_t x, int16_t y, int16_t colour) {
  plot(x, y, colour);
  videoMarkRows(y, y);
}

// A pixel off the screen reads as 0, the same as Black, which lets saveImage take rectangles that
// cross the edge.
int16_t getPixel(int16_t x, int16_t y) {
  if (!onScreen(x, y)) return 0;
  return videoPixels()[y * VIDEO_WIDTH + x] & 15;
}

void drawVLine(int16_t x, int16_t y1, int16_t y2, int16_t colour) {
  for (int y = minOf(y1, y2); y <= maxOf(y1, y2); ++y) plot(x, y, colour);
  videoMarkRows(y1, y2);
}

void drawHLine(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
  span(minOf(x1, x2), maxOf(x1, x2), y, colour);
  videoMarkRows(y, y);
}

// Picks rows by their screen parity, not by distance from the line's start, so dots of
// neighbouring lines fall on the same rows.
void drawDottedVLine(int16_t x, int16_t y1, int16_t y2, int16_t evenRows, int16_t colour) {
  const int wanted = evenRows != 0 ? 0 : 1;
  for (int y = minOf(y1, y2); y <= maxOf(y1, y2); ++y)
    if ((y & 1) == wanted) plot(x, y, colour);
  videoMarkRows(y1, y2);
}

// Lines are drawn as runs along the major axis: one division per line, then
// each run is one pixel longer than the base length where the error term says.
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  // Besides being faster to draw, level and upright lines must leave here because the divisions
  // below need both distances to be nonzero.
  if (y1 == y2) {
    drawHLine(x1, x2, y1, colour);
    return;
  }
  if (x1 == x2) {
    drawVLine(x1, y1, y2, colour);
    return;
  }
  // Always from left to right.
  const bool swap = x2 < x1;
  // Ordering the ends gives the same pixels whichever end the caller names first.
  const int ax = swap ? x2 : x1, ay = swap ? y2 : y1;
  const int bx = swap ? x1 : x2, by = swap ? y1 : y2;
  const int dx = bx - ax;
  const int ady = by > ay ? by - ay : ay - by;
  const int sy = by > ay ? 1 : -1;

  if (dx == ady) {
    for (int i = 0; i <= dx; ++i) plot(ax + i, ay + sy * i, colour);
  } else if (dx > ady) {
    // From (0,0) to (7,2), q is 3, r is 1 and e starts at 0. The first run is about half length, 2
    // pixels on row 0. On row 1 e drops to -1, so the run grows to 4 pixels and e becomes 1. Row 2
    // gets the remaining 2 pixels.
    const int q = dx / ady, r = dx % ady;
    int e = ady / 2 - r;
    int x = ax, y = ay;
    const int first = q / 2 + 1;
    span(x, x + first - 1, y, colour);
    x += first;
    while (x <= bx) {
      y += sy;
      int n = q;
      e -= r;
      if (e < 0) {
        e += ady;
        ++n;
      }
      // The last run is cut at the end point, as a full run could pass it.
      const int last = x + n - 1 < bx ? x + n - 1 : bx;
      span(x, last, y, colour);
      x = last + 1;
    }
  } else {
    // The same scheme with the axes exchanged: runs go down or up a column, and x moves one step
    // between them. Multiplying by sy lets one test serve both directions.
    const int q = ady / dx, r = ady % dx;
    int e = dx / 2 - r;
    int x = ax, y = ay;
    const int first = q / 2 + 1;
    for (int i = 0; i < first; ++i, y += sy) plot(x, y, colour);
    // y now is the next row to draw; the line ends on row by.
    while ((by - y) * sy >= 0) {
      ++x;
      int n = q;
      e -= r;
      if (e < 0) {
        e += dx;
        ++n;
      }
      for (int i = 0; i < n && (by - y) * sy >= 0; ++i, y += sy) plot(x, y, colour);
    }
  }
  videoMarkRows(y1, y2);
}

void drawRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  drawVLine(x1, y1, y2, colour);
  drawVLine(x2, y1, y2, colour);
  drawHLine(x1, x2, y1, colour);
  drawHLine(x1, x2, y2, colour);
}

void fillRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const int left = minOf(x1, x2), right = maxOf(x1, x2);
  for (int y = minOf(y1, y2); y <= maxOf(y1, y2); ++y) span(left, right, y, colour);
  videoMarkRows(y1, y2);
}

// Draws the pixels whose x + y is even and leaves the others as they were. With left 3, row 4
// starts at x = 4 and row 5 at x = 3. The pattern is tied to the screen, so adjoining areas match
// up.
void fillRectHalftone(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  const int left = minOf(x1, x2), right = maxOf(x1, x2);
  for (int y = minOf(y1, y2); y <= maxOf(y1, y2); ++y)
    for (int x = left + ((left + y) & 1); x <= right; x += 2) plot(x, y, colour);
  videoMarkRows(y1, y2);
}

// A second call with the same arguments brings the old pixels back. Because only the low four bits
// are flipped, the results stay valid colour indices.
void xorRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mask) {
  const uint8_t bits = static_cast<uint8_t>(mask & 15);
  int left = minOf(x1, x2), right = maxOf(x1, x2);
  if (clipSpan(left, right)) {
    uint8_t* pixels = videoPixels();
    for (int y = minOf(y1, y2); y <= maxOf(y1, y2); ++y) {
      if (y < 0 || y >= VIDEO_HEIGHT) continue;
      for (int x = left; x <= right; ++x) pixels[y * VIDEO_WIDTH + x] ^= bits;
    }
  }
  videoMarkRows(y1, y2);
}

// The 9 has to agree with SAVED_PIXELS_OFFSET. For 10 by 2 pixels this gives 9 + 4 * 2 * 3 = 33
// bytes, of which saveImage uses 9 + 2 * 5 = 19.
uint32_t savedImageSize(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const uint32_t rows = static_cast<uint32_t>(maxOf(y1, y2) - minOf(y1, y2)) + 1;
  const uint32_t dx = static_cast<uint32_t>(maxOf(x1, x2) - minOf(x1, x2));
  return 9 + 4 * rows * ((dx + 7) / 8 + 1);
}

// Stores the corners in sorted order, then packs the pixels. A row of colours 5, 12, 3 takes two
// bytes, 0x5C and 0x30; an odd width leaves the last low nibble 0.
void saveImage(int16_t x1, int16_t y1, int16_t x2, int16_t y2, SavedImage* buf) {
  SavedHeader h;
  h.x = minOf(x1, x2);
  h.y = minOf(y1, y2);
  h.width = static_cast<uint16_t>(maxOf(x1, x2) - h.x + 1);
  h.height = static_cast<uint16_t>(maxOf(y1, y2) - h.y + 1);
  storeHeader(buf, h);
  buf[8] = 0;
  uint8_t* out = buf + SAVED_PIXELS_OFFSET;
  const uint32_t rowBytes = (h.width + 1u) / 2;
  for (int r = 0; r < h.height; ++r) {
    uint8_t* row = out + r * rowBytes;
    // The nibbles are merged with OR, so the row must start out as zeros.
    std::memset(row, 0, rowBytes);
    for (int c = 0; c < h.width; ++c) {
      const uint8_t p = static_cast<uint8_t>(
          getPixel(static_cast<int16_t>(h.x + c), static_cast<int16_t>(h.y + r)));
      row[c / 2] |= (c & 1) ? p : static_cast<uint8_t>(p << 4);
    }
  }
}

// Draws at the position held in the header, and plot drops what falls off the screen. The buffer
// is not changed, so it can be restored repeatedly.
void restoreImage(const SavedImage* buf) {
  SavedHeader h;
  loadHeader(buf, h);
  const uint8_t* in = buf + SAVED_PIXELS_OFFSET;
  const uint32_t rowBytes = (h.width + 1u) / 2;
  for (int r = 0; r < h.height; ++r) {
    const uint8_t* row = in + r * rowBytes;
    for (int c = 0; c < h.width; ++c) {
      const uint8_t b = row[c / 2];
      plot(h.x + c, h.y + r, (c & 1) ? (b & 15) : (b >> 4));
    }
  }
  // An empty image would otherwise give a last row above the first.
  if (h.height > 0) videoMarkRows(h.y, h.y + h.height - 1);
}

// Changes only the position in the header; the screen stays as it is until restoreImage draws the
// image there.
void moveSavedImage(int16_t x, int16_t y, SavedImage* buf) {
  SavedHeader h;
  loadHeader(buf, h);
  h.x = x;
  h.y = y;
  storeHeader(buf, h);
}
