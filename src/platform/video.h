#pragma once
// Video service: the 640 x 480 framebuffer of 4-bit colour indices, the DAC, the
// pixel mask and the mode, as an adapter in mode 0x12 would hold them.

#include <cstdint>

constexpr int VIDEO_WIDTH = 640;
constexpr int VIDEO_HEIGHT = 480;
constexpr uint8_t VIDEO_MODE_TEXT = 0x03;
constexpr uint8_t VIDEO_MODE_VGA12 = 0x12;

struct DacEntry {
  uint8_t red, green, blue;  // 6-bit levels 0..63
};

/// Pixels row by row, one colour index 0..15 per byte. Drawing code writes here
/// directly and calls videoMarkDirty() when it has changed something, or
/// videoMarkRows() with the rows it may have changed.
uint8_t* videoPixels();
void videoMarkDirty();
/// Rows top..bottom (either order, clipped to the screen) may have changed.
void videoMarkRows(int top, int bottom);
/// The rows [top, bottom) marked since the last call (empty: top == bottom),
/// for the one presenter that compares its picture; the marks start again.
void videoTakeMarkedRows(int& top, int& bottom);

/// The DAC register that shows colour index k (the default attribute map of
/// mode 0x12: 0..5, 20, 7, 56..63).
uint8_t videoDacRegisterOfColour(int colour);

/// BIOS video mode services. A test adapter may refuse mode 0x12
/// (videoSetRefuseMode): the mode then stays as it was.
uint8_t videoGetMode();
void videoSetMode(uint8_t mode);
void videoSetRefuseMode(bool refuse);

/// DAC registers 0..255.
DacEntry videoReadDac(int reg);
void videoWriteDac(int reg, DacEntry entry);

/// DAC pixel mask: 0 blanks the screen (it shows black), 0xFF shows the pixels.
void videoSetPixelMask(uint8_t mask);
uint8_t videoPixelMask();

/// Counts every change of pixels, DAC, mask or mode; presenters compare it.
uint32_t videoGeneration();

/// The colour (0xAARRGGBB) that a pixel of colour index k shows now, with DAC
/// levels scaled to 8 bits; black while blanked or outside mode 0x12.
uint32_t videoShownArgb(int colour);

