// The emulated adapter and its PNG screenshots.

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/video_png.h"
#include "support/temp_drive.h"

namespace {

// Reads a PNG back as 0xAARRGGBB pixels; empty on failure.
std::vector<uint32_t> readPng(const std::string& path, int& width, int& height) {
  std::vector<uint32_t> out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // A failure here leaves width and height as the caller set them, which is why the callers start
  // them at 0.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: a little-endian 0xAARRGGBB
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  out.resize(static_cast<size_t>(width) * height);
  // A read that breaks off can leave part of the picture in the buffer, so it is dropped to keep
  // empty as the one sign of failure.
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) out.clear();
  return out;
}

std::string tempPng(const char* name) {
  // The process id keeps test processes that run at the same time from writing to each other's
  // files.
  return testing::TempDir() + "kvor_" + std::to_string(getpid()) + "_" + name + ".png";
}

class VideoTest : public HostTest {
 protected:
  // Mode 0x12, a palette with distinct levels, and a pattern of all 16 colours.
  void drawPattern() {
    // The mode comes first because setting it clears the pixels.
    videoSetMode(VIDEO_MODE_VGA12);
    // Levels run from 0 to 63. Red alone, at k * 4, already tells the sixteen colours apart, and
    // colour 15 becomes 60, 48, 63. Colour 0 is made bright green on purpose visible, not black.
    for (int k = 0; k < 16; ++k)
      videoWriteDac(videoDacRegisterOfColour(k),
                    DacEntry{static_cast<uint8_t>(k * 4), static_cast<uint8_t>(63 - k),
                             static_cast<uint8_t>(k == 15 ? 63 : k)});
    uint8_t* p = videoPixels();
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
      for (int x = 0; x < VIDEO_WIDTH; ++x)
        p[y * VIDEO_WIDTH + x] = static_cast<uint8_t>((x + y) & 15);
    videoMarkDirty();
  }
};

TEST_F(VideoTest, ColoursUseTheModeTwelveAttributeMap) {
  // Colours 0 to 7 keep their own number except 6, which uses register 20, and 8 to 15 use 56 to
  // 63. Code that sets a colour must therefore go through this map and not write to the register
  // of the colour's number.
  const uint8_t expected[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(videoDacRegisterOfColour(k), expected[k]) << k;
}

TEST_F(VideoTest, ModeSetClearsAndRefusalKeepsTheMode) {
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
  videoSetRefuseMode(true);
  videoSetMode(VIDEO_MODE_VGA12);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_TEXT);
  videoSetRefuseMode(false);
  // Written while still in text mode, so the 0 read below shows that the mode set cleared it.
  videoPixels()[100] = 7;
  videoSetMode(VIDEO_MODE_VGA12);
  EXPECT_EQ(videoGetMode(), VIDEO_MODE_VGA12);
  EXPECT_EQ(videoPixels()[100], 0);
  EXPECT_EQ(videoPixelMask(), 0xFF);
  // The default colour 6 is brown (DAC register 20).
  EXPECT_EQ(videoShownArgb(6), 0xFFAA5500u);
  EXPECT_EQ(videoShownArgb(15), 0xFFFFFFFFu);
}

TEST_F(VideoTest, EveryChangeCountsAGeneration) {
  uint32_t g = videoGeneration();
  videoMarkDirty();
  // Compared for being different, not greater, which also holds when an unsigned counter wraps.
  EXPECT_NE(videoGeneration(), g);
  g = videoGeneration();
  videoWriteDac(3, DacEntry{1, 2, 3});
  EXPECT_NE(videoGeneration(), g);
  g = videoGeneration();
  videoSetPixelMask(0);
  EXPECT_NE(videoGeneration(), g);
  // The mask is 0 at this point, yet the register reads back in full: the mask changes what is
  // shown, not what is stored.
  DacEntry e = videoReadDac(3);
  EXPECT_EQ(e.red, 1);
  EXPECT_EQ(e.green, 2);
  EXPECT_EQ(e.blue, 3);
}

TEST_F(VideoTest, ShownColoursFollowDacMaskAndMode) {
  videoSetMode(VIDEO_MODE_VGA12);
  videoWriteDac(videoDacRegisterOfColour(9), DacEntry{63, 32, 1});
  // Each level v widens to v * 4 + v / 16: 63 gives 255, 32 gives 128 + 2 = 0x82, and 1 gives 4.
  EXPECT_EQ(videoShownArgb(9), 0xFFFF8204u);
  videoSetPixelMask(0);
  EXPECT_EQ(videoShownArgb(9), 0xFF000000u);
  // The full mask is put back first, so the black that follows can only come from text mode.
  videoSetPixelMask(0xFF);
  videoSetMode(VIDEO_MODE_TEXT);
  EXPECT_EQ(videoShownArgb(9), 0xFF000000u);
}

TEST_F(VideoTest, PngShowsThePaletteColours) {
  drawPattern();
  std::string path = tempPng("pattern");
  ASSERT_TRUE(videoWritePng(path.c_str()));
  int w = 0, h = 0;
  std::vector<uint32_t> px = readPng(path, w, h);
  // Removed before the assertions, which would leave the function on failure and keep the file
  // behind.
  std::remove(path.c_str());
  ASSERT_EQ(w, VIDEO_WIDTH);
  ASSERT_EQ(h, VIDEO_HEIGHT);
  ASSERT_EQ(px.size(), size_t{VIDEO_WIDTH * VIDEO_HEIGHT});
  const int probes[][2] = {{0, 0}, {1, 0}, {15, 0}, {639, 0}, {0, 479}, {638, 479}, {321, 123}};
  for (const auto& p : probes) {
    int colour = (p[0] + p[1]) & 15;
    EXPECT_EQ(px[p[1] * VIDEO_WIDTH + p[0]], videoShownArgb(colour)) << p[0] << "," << p[1];
  }
  // The probes compare two results of the same video code, so this one is held against fixed
  // numbers: 60 gives 240 + 3 = 0xF3, 48 gives 192 + 3 = 0xC3 and 63 gives 0xFF.
  EXPECT_EQ(px[15], 0xFFF3C3FFu);  // colour 15: levels 60, 48, 63
}

TEST_F(VideoTest, PngOfABlankedOrTextScreenIsBlack) {
  // The pattern makes colour 0 green, so an all-black picture shows that mask 0 blanks the screen
  // and does not just show every pixel in colour 0.
  drawPattern();
  for (int blankedBy = 0; blankedBy < 2; ++blankedBy) {
    SCOPED_TRACE(blankedBy == 0 ? "pixel mask 0" : "text mode");
    if (blankedBy == 0)
      videoSetPixelMask(0);
    else {
      videoSetPixelMask(0xFF);
      videoSetMode(VIDEO_MODE_TEXT);
    }
    std::string path = tempPng("black");
    ASSERT_TRUE(videoWritePng(path.c_str()));
    int w = 0, h = 0;
    std::vector<uint32_t> px = readPng(path, w, h);
    std::remove(path.c_str());
    ASSERT_EQ(px.size(), size_t{VIDEO_WIDTH * VIDEO_HEIGHT});
    size_t nonBlack = 0;
    // Counted first and checked once, so a wrong picture gives one failure and not one for each of
    // its 307200 pixels.
    for (uint32_t c : px) nonBlack += c != 0xFF000000u;
    EXPECT_EQ(nonBlack, 0u);
  }
}

TEST_F(VideoTest, PngToAnUnwritablePathFails) {
  const TestDirectory dir;
  EXPECT_FALSE(videoWritePng(dir.missing("x.png").c_str()));
}

}  // namespace
