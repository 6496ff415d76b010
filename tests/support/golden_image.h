/*
 * Compares the live screen with a reference picture pixel by pixel, in RGB rather than palette
 * indexes. The screen is first written out as a PNG and then read back through the same decoder as
 * the reference, so both sides go through the same conversion. In update mode the screen is
 * written straight over the reference and nothing is compared. Whatever should be judged must
 * therefore be on the live screen at the time of the call.
 */
#pragma once
// Whole-screen comparisons with stored pictures
// (tests/support/golden/NAME.png) for the screens we design ourselves. To store them anew after a deliberate
// change: KVOR_UPDATE_GOLDEN=1 ctest -R Screenshot (then look at them).

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video.h"
#include "platform/video_png.h"

namespace golden_detail {

// Decodes into three bytes per pixel whatever colour type the file has. On true, rgb holds exactly
// VIDEO_WIDTH * VIDEO_HEIGHT * 3 bytes, which lets the caller index two results with one counter.
inline bool readRgb(const std::string& path, std::vector<uint8_t>& rgb, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  if (image.width != VIDEO_WIDTH || image.height != VIDEO_HEIGHT) {
    // The image was opened but will not be finished, so its libpng state has to be freed here; a
    // failing png_image_finish_read frees it by itself.
    png_image_free(&image);
    error = path + " is not 640 x 480";
    return false;
  }
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = "cannot decode " + path;
    return false;
  }
  return true;
}

}  // namespace golden_detail

/// The screen in the palette's colours equals tests/support/golden/NAME.png. On a
/// difference the actual picture is kept in the test's temporary directory.
inline ::testing::AssertionResult screenMatchesGolden(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path golden = fs::path(KVOR_SOURCE_DIR) / "tests" / "support" / "golden" / (name + ".png");
  const char* update = std::getenv("KVOR_UPDATE_GOLDEN");
  // Unset, empty and "0" all mean compare.
  if (update && *update && std::string(update) != "0") {
    fs::create_directories(golden.parent_path());
    if (!videoWritePng(golden.string().c_str()))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  const fs::path actual =
      fs::path(testing::TempDir()) / ("kvor-" + std::to_string(getpid()) + "-" + name + ".png");
  if (!videoWritePng(actual.string().c_str()))
    return ::testing::AssertionFailure() << "cannot write " << actual;
  std::vector<uint8_t> want, got;
  std::string error;
  if (!golden_detail::readRgb(golden.string(), want, error) ||
      !golden_detail::readRgb(actual.string(), got, error)) {
    return ::testing::AssertionFailure() << error;
  }
  size_t differing = 0;
  int firstX = -1, firstY = -1;
  for (size_t i = 0; i + 2 < want.size(); i += 3) {
    if (want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2]) {
      if (differing++ == 0) {
        // Each pixel takes three bytes: i = 3855 is pixel 1285, which at 640 a row is x = 5, y =
        // 2.
        firstX = static_cast<int>((i / 3) % VIDEO_WIDTH);
        firstY = static_cast<int>((i / 3) / VIDEO_WIDTH);
      }
    }
  }
  if (differing == 0) {
    fs::remove(actual);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << differing << " pixels differ from " << golden << ", the first at (" << firstX << ", "
         << firstY << "); the screen is in " << actual;
}
