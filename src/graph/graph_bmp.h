#pragma once
// The graph picture file: a 640 x 480, 16-colour BMP of the graph area on
// white, with the screen's colours turned into printable ones.

#include <cstdint>

constexpr uint32_t BMP_HEADER_BYTES = 118;
constexpr uint32_t BMP_PIXEL_BYTES = 153600;
constexpr uint32_t BMP_FILE_BYTES = BMP_HEADER_BYTES + BMP_PIXEL_BYTES;  // 153718
constexpr int16_t BMP_WIDTH = 640;
constexpr int16_t BMP_HEIGHT = 480;
constexpr int16_t BMP_ROW_BYTES = 320;
constexpr int16_t BMP_BAND_ROWS = 80;
constexpr uint32_t BMP_BAND_BYTES = BMP_BAND_ROWS * BMP_ROW_BYTES;  // 25600
constexpr uint32_t BMP_BUFFER_BYTES = 32768;
constexpr uint8_t BMP_WHITE = 15;

constexpr int16_t BMP_WRITTEN = 0;
constexpr int16_t BMP_FILE_ERROR = 1;
constexpr int16_t BMP_NO_MEMORY = 2;

/// File colour of each screen colour.
extern const uint8_t bmpColourRemap[16];

/// The 118 bytes before the pixels: file and information headers, colour table.
void buildBmpHeader(uint8_t* header);

/// The screen pixel shown by file pixel (col, row counted from the top);
/// false when the file pixel lies outside the graph area and is white.
bool bmpScreenPixelOf(int16_t col, int16_t row, int16_t& x, int16_t& y);

/// Writes the picture of the screen's graph area into directory + name.
/// The file appears only when it was written whole; an earlier file of the
/// same name stays as it was on any failure.
int16_t writeGraphBmp(const char* directory, const char* name);
