// The graph picture file: header, colour remap, placement and the banded
// writer. The file is replaced whole: the old picture or the new one.

#include "graph/graph_bmp.h"

#include <cstring>

#include "base/byte_order.h"
#include "gfx/gfx.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/memory.h"
#include "state/state.h"
#include "ui/system.h"

// Indexed by screen colour. Colours 0 and 1 become 15, the file's white, while 2, 3, 4 and 15
// become 0, its black.
const uint8_t bmpColourRemap[16] = {15, 15, 0, 0, 0, 12, 12, 10, 10, 9, 9, 11, 11, 13, 13, 0};

namespace {

// Graph area of the screen and where it lands in the file.
constexpr int16_t AREA_LEFT = 5;
constexpr int16_t AREA_RIGHT = 468;
constexpr int16_t AREA_TOP = 30;
constexpr int16_t AREA_BOTTOM = 452;
constexpr int16_t COLUMN_SHIFT = 75;  // file column = screen x + 75
constexpr int16_t ROW_SHIFT = 5;      // screen y = file row + 5

constexpr int PATH_CAPACITY = 160;

// The file's colour table as (red, green, blue).
constexpr uint8_t FILE_PALETTE[16][3] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// An operation can fail through either value. Callers clear criticalErrorCode beforehand, or an
// older error would count against the new call.
bool failed(uint16_t dosResult) {
  return dosResult != DOS_OK || criticalErrorCode != 0;
}

bool writeAll(uint16_t handle, const void* data, uint16_t size) {
  uint16_t done = 0;
  criticalErrorCode = 0;
  // A write that reports success but stores fewer bytes is a failure too.
  return !failed(dosWrite(handle, data, size, done)) && done == size;
}

void fillBand(uint8_t* band, int16_t k) {
  // Two white pixels per byte; whatever the loops skip stays white.
  std::memset(band, 0xFF, BMP_BAND_BYTES);
  // A BMP stores its bottom row first. Band 0 starts at file row 479 and goes up to 400; band 5
  // ends at row 0.
  const int16_t firstRow = static_cast<int16_t>(BMP_HEIGHT - 1 - BMP_BAND_ROWS * k);
  for (int16_t j = 0; j < BMP_BAND_ROWS; ++j) {
    const int16_t y = static_cast<int16_t>(firstRow - j + ROW_SHIFT);
    if (y < AREA_TOP || y > AREA_BOTTOM) continue;
    uint8_t* row = band + BMP_ROW_BYTES * j;
    for (int16_t x = AREA_LEFT; x <= AREA_RIGHT; ++x) {
      const int16_t col = static_cast<int16_t>(x + COLUMN_SHIFT);
      const uint8_t c = bmpColourRemap[getPixel(x, y) & 15];
      uint8_t& byte = row[col >> 1];
      // Two pixels share a byte, the even column in the high half. Screen x = 5 is column 80, the
      // high half of byte 40.
      byte = (col & 1) ? static_cast<uint8_t>((byte & 0xF0) | c)
                       : static_cast<uint8_t>((byte & 0x0F) | (c << 4));
    }
  }
}

// Header and six bands, bottom band first; false on any short write.
bool writePicture(uint16_t handle, uint8_t* buffer) {
  // The same buffer serves the header and then each band, so each must be written out before the
  // next is built.
  buildBmpHeader(buffer);
  if (!writeAll(handle, buffer, BMP_HEADER_BYTES)) return false;
  for (int16_t k = 0; k < BMP_HEIGHT / BMP_BAND_ROWS; ++k) {
    fillBand(buffer, k);
    if (!writeAll(handle, buffer, BMP_BAND_BYTES)) return false;
  }
  return true;
}

}  // namespace

void buildBmpHeader(uint8_t* h) {
  // Fields not set below, such as the compression, must be zero.
  std::memset(h, 0, BMP_HEADER_BYTES);
  h[0] = 'B';
  h[1] = 'M';
  writeLe32(h + 2, BMP_FILE_BYTES);
  // The pixels start after 14 + 40 header bytes and 16 * 4 bytes of colour table: 118.
  writeLe32(h + 10, BMP_HEADER_BYTES);
  writeLe32(h + 14, 40);
  writeLe32(h + 18, BMP_WIDTH);
  writeLe32(h + 22, BMP_HEIGHT);
  writeLe16(h + 26, 1);
  writeLe16(h + 28, 4);
  writeLe32(h + 34, BMP_PIXEL_BYTES);
  writeLe32(h + 38, 3790);
  writeLe32(h + 42, 3800);
  for (int i = 0; i < 16; ++i) {
    uint8_t* entry = h + 54 + 4 * i;
    // Table entries are stored blue, green, red and a zero byte.
    entry[0] = FILE_PALETTE[i][2];
    entry[1] = FILE_PALETTE[i][1];
    entry[2] = FILE_PALETTE[i][0];
  }
}

bool bmpScreenPixelOf(int16_t col, int16_t row, int16_t& x, int16_t& y) {
  // The reverse of the shift in fillBand. x and y are set even when the result is false.
  x = static_cast<int16_t>(col - COLUMN_SHIFT);
  y = static_cast<int16_t>(row + ROW_SHIFT);
  return x >= AREA_LEFT && x <= AREA_RIGHT && y >= AREA_TOP && y <= AREA_BOTTOM;
}

int16_t writeGraphBmp(const char* directory, const char* name) {
  // Allocated before the target is opened, so a lack of memory leaves the disk untouched.
  const FarBuffer buffer(BMP_BUFFER_BYTES);
  if (!buffer) return BMP_NO_MEMORY;
  char target[PATH_CAPACITY];
  if (!joinPath(target, sizeof target, directory, name)) return BMP_FILE_ERROR;
  criticalErrorCode = 0;
  prepareDriveForPath(target);
  uint16_t handle = 0;
  if (failed(dosReplaceOpen(target, handle))) {
    criticalErrorCode = 0;
    return BMP_FILE_ERROR;
  }
  bool ok = writePicture(handle, buffer.bytes());
  criticalErrorCode = 0;
  if (ok) {
    // Only a complete picture is committed; after a failed write the handle is just closed.
    ok = !failed(dosReplaceCommit(handle));
  } else {
    dosClose(handle);
  }
  // Clears the shared error code, so a failure here is reported by the result alone.
  criticalErrorCode = 0;
  return ok ? BMP_WRITTEN : BMP_FILE_ERROR;
}
