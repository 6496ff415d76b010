// The screen as a 4-bit palette PNG, for screenshots. It lives in the window
// host because it needs libpng; a headless program links it, the tools do not.

#include "platform/video_png.h"

#include <png.h>

#include <cstdio>

#include "platform/video.h"

bool videoWritePng(const char* hostPath) {
  std::FILE* file = std::fopen(hostPath, "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  // Rows are packed before setjmp so that nothing with a destructor lives
  // across the longjmp of an error.
  static uint8_t rows[VIDEO_HEIGHT][VIDEO_WIDTH / 2];
  for (int y = 0; y < VIDEO_HEIGHT; ++y) {
    const uint8_t* src = videoPixels() + y * VIDEO_WIDTH;
    for (int x = 0; x < VIDEO_WIDTH; x += 2)
      rows[y][x / 2] = static_cast<uint8_t>((src[x] & 15) << 4 | (src[x + 1] & 15));
  }
  png_color palette[16];
  for (int k = 0; k < 16; ++k) {
    uint32_t argb = videoShownArgb(k);
    palette[k].red = static_cast<png_byte>(argb >> 16);
    palette[k].green = static_cast<png_byte>(argb >> 8);
    palette[k].blue = static_cast<png_byte>(argb);
  }
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, VIDEO_WIDTH, VIDEO_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < VIDEO_HEIGHT; ++y) png_write_row(png, rows[y]);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  bool closed = std::fclose(file) == 0;
  return ok && closed;
}
