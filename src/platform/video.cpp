// The emulated adapter: framebuffer, DAC, pixel mask and mode.

#include "platform/video.h"

#include <algorithm>
#include <cstring>

namespace {

struct VideoState {
  uint8_t pixels[VIDEO_WIDTH * VIDEO_HEIGHT];
  DacEntry dac[256];
  uint8_t pixelMask = 0xFF;
  uint8_t mode = VIDEO_MODE_TEXT;
  bool refuseMode = false;
  uint32_t generation = 1;
  int markedTop = 0;  // rows [markedTop, markedBottom) marked since the last take
  int markedBottom = VIDEO_HEIGHT;
};

VideoState video;

// The default attribute map is not the identity: colour 6 uses register 20 and colours 8..15 use
// 56..63.
constexpr uint8_t DAC_REGISTER_OF_COLOUR[16] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                56, 57, 58, 59, 60, 61, 62, 63};

// The DAC contents after a mode set: the 64 colours of the EGA-compatible map
// (bits rgbRGB of the register number), the rest black.
void loadDefaultDac() {
  for (int i = 0; i < 256; ++i) {
    if (i >= 64) {
      video.dac[i] = DacEntry{0, 0, 0};
      continue;
    }
    // high and low are bit numbers worth 42 and 21: register 20 (binary 010100) gives red 42,
    // green 21 and blue 0, which is brown.
    auto level = [i](int high, int low) {
      return static_cast<uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
    };
    video.dac[i] = DacEntry{level(2, 5), level(1, 4), level(0, 3)};
  }
}

// Its constructor fills the DAC before any mode set; it stands after video because objects of one
// file are built in order.
struct DefaultDacLoader {
  DefaultDacLoader() { loadDefaultDac(); }
} defaultDacLoader;

void changed() {
  ++video.generation;
}

// Repeats the top two bits at the bottom so that 63 becomes 255 and not 252; 42 becomes 168 | 2 =
// 170.
uint8_t scale6To8(uint8_t level) {
  level &= 63;
  return static_cast<uint8_t>((level << 2) | (level >> 4));
}

}  // namespace

uint8_t* videoPixels() {
  return video.pixels;
}

void videoMarkDirty() {
  videoMarkRows(0, VIDEO_HEIGHT - 1);
}

void videoMarkRows(int top, int bottom) {
  if (top > bottom) std::swap(top, bottom);
  top = std::max(top, 0);
  bottom = std::min(bottom + 1, VIDEO_HEIGHT);
  // Counted even when nothing is left after clipping, as with rows 480..490.
  changed();
  if (top >= bottom) return;
  // An empty mark is replaced, not merged: min with its 0 would stretch the range to the top row.
  if (video.markedTop >= video.markedBottom) {
    video.markedTop = top;
    video.markedBottom = bottom;
    return;
  }
  // One range covers both: rows 10..19 and then 300..309 leave [10, 310).
  video.markedTop = std::min(video.markedTop, top);
  video.markedBottom = std::max(video.markedBottom, bottom);
}

void videoTakeMarkedRows(int& top, int& bottom) {
  top = video.markedTop;
  bottom = std::max(video.markedTop, video.markedBottom);
  video.markedTop = video.markedBottom = 0;
}

uint8_t videoDacRegisterOfColour(int colour) {
  return DAC_REGISTER_OF_COLOUR[colour & 15];
}

uint8_t videoGetMode() {
  return video.mode;
}

void videoSetMode(uint8_t mode) {
  // A refused mode set returns before the clearing, so pixels, DAC and mask stay too.
  if (mode == VIDEO_MODE_VGA12 && video.refuseMode) return;
  // A BIOS mode set clears the screen, reloads the DAC and shows the pixels.
  video.mode = mode;
  std::memset(video.pixels, 0, sizeof video.pixels);
  loadDefaultDac();
  video.pixelMask = 0xFF;
  videoMarkDirty();
}

void videoSetRefuseMode(bool refuse) {
  video.refuseMode = refuse;
}

DacEntry videoReadDac(int reg) {
  return video.dac[reg & 255];
}

void videoWriteDac(int reg, DacEntry entry) {
  video.dac[reg & 255] =
      DacEntry{static_cast<uint8_t>(entry.red & 63), static_cast<uint8_t>(entry.green & 63),
               static_cast<uint8_t>(entry.blue & 63)};
  changed();
}

void videoSetPixelMask(uint8_t mask) {
  video.pixelMask = mask;
  changed();
}

uint8_t videoPixelMask() {
  return video.pixelMask;
}

uint32_t videoGeneration() {
  return video.generation;
}

uint32_t videoShownArgb(int colour) {
  if (video.mode != VIDEO_MODE_VGA12 || video.pixelMask == 0) return 0xFF000000u;
  // The mask works on the register number, not on the colour index: colour 15 is register 63, and
  // a mask of 0x07 shows register 7 instead.
  const DacEntry& e = video.dac[DAC_REGISTER_OF_COLOUR[colour & 15] & video.pixelMask];
  return 0xFF000000u | uint32_t{scale6To8(e.red)} << 16 | uint32_t{scale6To8(e.green)} << 8 |
         scale6To8(e.blue);
}
