/*
 * Writes the graph area of the emulated screen to a 16-colour BMP on a temporary drive C and
 * checks the bytes, the picture and the failure paths. The fixture fills the screen with a known
 * pattern, so the colour expected at a file pixel can be computed from patternColour, then
 * bmpColourRemap. File and screen positions differ by a fixed shift: file column = screen x + 75,
 * file row = screen y - 5. Tests that paint their own pixels do so before calling writeGraphBmp,
 * because the picture is taken from the screen at that moment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "gfx/gfx.h"
#include "support/bmp_file.h"
#include "graph/graph_bmp.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "support/screen.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace {

namespace fs = std::filesystem;

// The far memory limit and the DOS file state are global, so they are put back both before and
// after a test; a test that stops early while a limit is set would otherwise upset the next one.
class GraphBmp : public ::testing::Test {
 protected:
  void SetUp() override {
    drive.mount('C');
    farSetLimit(0);
    fillPattern();
  }
  void TearDown() override {
    farSetLimit(0);
    dosResetFiles();
  }
  std::vector<std::string> driveFiles() const {
    std::vector<std::string> names;
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a list.
    for (const auto& e : fs::directory_iterator(drive)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  TempDrive drive;
};

TEST_F(GraphBmp, HeaderAndSize) {
  ASSERT_EQ(writeGraphBmp("C:\\", "GRAF.BMP"), BMP_WRITTEN);
  const auto f = readBytes(drive / "GRAF.BMP");
  // 640 pixels at 4 bits take 320 bytes, so 480 rows give 153600, and the header and palette add
  // 118. The check is fatal because the lines below index into the bytes.
  ASSERT_EQ(f.size(), 153718u);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  const struct {
    size_t offset, size;
    uint32_t value;
  } fields[] = {{2, 4, 153718}, {6, 4, 0},     {10, 4, 118}, {14, 4, 40},     {18, 4, 640},
                {22, 4, 480},   {26, 2, 1},    {28, 2, 4},   {30, 4, 0},      {34, 4, 153600},
                {38, 4, 3790},  {42, 4, 3800}, {46, 4, 0},   {50, 4, 0}};
  for (const auto& field : fields) {
    const uint32_t v = field.size == 2 ? (f[field.offset] | f[field.offset + 1] << 8)
                                       : le32(f, field.offset);
    EXPECT_EQ(v, field.value) << "offset " << field.offset;
  }
  const uint8_t rgb[16][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
                              {0, 0, 128},     {128, 0, 128},   {0, 128, 128}, {192, 192, 192},
                              {128, 128, 128}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                              {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 16; ++i) {
    // The palette follows the 14-byte file header and the 40-byte info header, four bytes per
    // colour: colour 9 starts at 54 + 36 = 90.
    const size_t at = 54 + 4 * i;
    EXPECT_EQ(f[at], rgb[i][2]) << i;  // stored blue, green, red, 0
    EXPECT_EQ(f[at + 1], rgb[i][1]) << i;
    EXPECT_EQ(f[at + 2], rgb[i][0]) << i;
    EXPECT_EQ(f[at + 3], 0) << i;
  }
  // The exact list also shows that no temporary file stays behind after a successful write.
  EXPECT_EQ(driveFiles(), std::vector<std::string>{"GRAF.BMP"});
}

// Black becomes file colour 15, which is white in the palette, and White becomes 0, which is
// black, so the picture prints dark on a light ground. Light and dark shades of a colour share one
// entry, for example Blue and LightBlue both give 12.
TEST_F(GraphBmp, ScreenColoursBecomePrintableOnes) {
  const struct {
    uint8_t screen, file;
  } cases[] = {{Black, 15},     {DarkGrey, 15}, {Grey, 0},      {LightGrey, 0},
               {PaleGrey, 0},   {Blue, 12},     {LightBlue, 12}, {Green, 10},
               {LightGreen, 10}, {Red, 9},      {LightRed, 9},  {Ochre, 11},
               {Yellow, 11},    {Magenta, 13},  {Brown, 13},    {White, 0}};
  // One screen column per case, in the middle of the graph area.
  for (int i = 0; i < 16; ++i)
    for (int y = 30; y <= 452; ++y) videoPixels()[y * VIDEO_WIDTH + 100 + i] = cases[i].screen;
  ASSERT_EQ(writeGraphBmp("C:\\", "REMAP.BMP"), BMP_WRITTEN);
  const auto f = readBytes(drive / "REMAP.BMP");
  ASSERT_EQ(f.size(), 153718u);
  for (int i = 0; i < 16; ++i)
    for (int row : {25, 200, 447})
      EXPECT_EQ(bmpPixel(f, 175 + i, row), cases[i].file)
          << "screen colour " << int(cases[i].screen) << ", file row " << row;
}

TEST_F(GraphBmp, GraphAreaPlacement) {
  ASSERT_EQ(writeGraphBmp("C:\\", "PLACE.BMP"), BMP_WRITTEN);
  const auto f = readBytes(drive / "PLACE.BMP");
  ASSERT_EQ(f.size(), 153718u);
  // A negative x marks a file pixel outside the copied area; the y beside it is then not used.
  const int white = -1;
  const struct {
    int col, row;
    int x, y;  // the screen pixel shown, or white
  } cases[] = {
      {337, 35, 262, 40},      // the title's centre and top
      {80, 25, 5, 30},         // first pixel of the area
      {543, 447, 468, 452},    // last pixel
      {79, 100, white, 0},     // screen column 4, the frame's inside edge
      {544, 100, white, 0},    // screen column 469
      {300, 24, white, 0},     // screen row 29
      {300, 448, white, 0},    // screen row 453
      {300, 427, 225, 432},    // the time labels are copied whole
      {300, 438, 225, 443},
      {0, 0, white, 0},        {639, 479, white, 0},
  };
  for (const auto& c : cases) {
    // The shift can be followed in the first case: screen (262, 40) lands at file column 262 + 75
    // = 337 and row 40 - 5 = 35.
    const int expected = c.x == white ? 15 : bmpColourRemap[patternColour(c.x, c.y)];
    EXPECT_EQ(bmpPixel(f, c.col, c.row), expected) << "file " << c.col << "," << c.row;
  }
  // Whole white stripes: rows 0..24 and 448..479, columns 0..79 and 544..639.
  int notWhite = 0;
  for (int row = 0; row < 480; ++row)
    for (int col = 0; col < 640; ++col)
      if (row < 25 || row > 447 || col < 80 || col > 543) notWhite += bmpPixel(f, col, row) != 15;
  EXPECT_EQ(notWhite, 0);
  int16_t x, y;
  EXPECT_TRUE(bmpScreenPixelOf(337, 35, x, y));
  EXPECT_EQ(x, 262);
  EXPECT_EQ(y, 40);
}

TEST_F(GraphBmp, AnotherReaderSeesTheSamePicture) {
  ASSERT_EQ(writeGraphBmp("C:\\", "CHECK.BMP"), BMP_WRITTEN);
  const ForeignReading r = readWithPillow(drive / "CHECK.BMP");
  // The file has been written and asserted by now, so only the comparison with the second reader
  // is skipped.
  if (!r.available) GTEST_SKIP() << "python3 with Pillow is not installed";
  EXPECT_EQ(r.size, "640x480 P");
  const int rgb[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  ASSERT_EQ(r.palette.size(), 48u);
  // Pillow returns the palette as red, green, blue, so the columns are compared in order, unlike
  // the raw file bytes, where blue comes first.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.palette[3 * i + c], rgb[i][c]) << i;
  ASSERT_EQ(r.pixels.size(), 640u * 480u);
  // Mismatches are counted and checked once, since a separate expectation for 307200 pixels could
  // flood the output.
  int wrong = 0;
  for (int row = 0; row < 480; ++row)
    for (int col = 0; col < 640; ++col) {
      int16_t x, y;
      const int expected =
          bmpScreenPixelOf(static_cast<int16_t>(col), static_cast<int16_t>(row), x, y)
              ? bmpColourRemap[patternColour(x, y)]
              : 15;
      wrong += r.pixels[row * 640 + col] != expected;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(GraphBmp, FullDiskLeavesNoFileAndKeepsAnEarlierPicture) {
  const std::string earlier(5000, 'e');
  std::ofstream(drive / "OLD.BMP", std::ios::binary) << earlier;
  FileSizeLimit full;
  // 100000 bytes is less than the 153718 needed, so the write fails part way, after data has
  // already gone out.
  ASSERT_NO_FATAL_FAILURE(full.set(100000));  // the disk fills in the fourth band
  const int16_t overwrite = writeGraphBmp("C:\\", "OLD.BMP");
  const int16_t fresh = writeGraphBmp("C:\\", "NEW.BMP");
  // The limit must be lifted before the second write of OLD.BMP below, which needs the full size.
  full.lift();
  EXPECT_EQ(overwrite, BMP_FILE_ERROR);
  EXPECT_EQ(fresh, BMP_FILE_ERROR);
  EXPECT_EQ(driveFiles(), std::vector<std::string>{"OLD.BMP"});
  const auto kept = readBytes(drive / "OLD.BMP");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), earlier);
  EXPECT_EQ(criticalErrorCode, 0);
  // With room again the picture replaces the earlier file.
  ASSERT_EQ(writeGraphBmp("C:\\", "OLD.BMP"), BMP_WRITTEN);
  EXPECT_EQ(fs::file_size(drive / "OLD.BMP"), 153718u);
  EXPECT_EQ(driveFiles(), std::vector<std::string>{"OLD.BMP"});
}

TEST_F(GraphBmp, FailuresBeforeWriting) {
  const uint32_t base = farInUse();
  // The writer needs 32768 bytes of far memory: one byte less gives BMP_NO_MEMORY, exactly that
  // much succeeds. The limit counts from what is already in use, hence the base.
  farSetLimit(base + 32767);
  EXPECT_EQ(writeGraphBmp("C:\\", "MEM.BMP"), BMP_NO_MEMORY);
  farSetLimit(base + 32768);
  EXPECT_EQ(writeGraphBmp("C:\\", "MEM.BMP"), BMP_WRITTEN);
  farSetLimit(0);
  EXPECT_EQ(farInUse(), base);
  // The successful write left a file, which has to go so that the drive can be expected empty at
  // the end.
  fs::remove(drive / "MEM.BMP");
  EXPECT_EQ(writeGraphBmp("C:\\NONE\\", "X.BMP"), BMP_FILE_ERROR);  // no such directory
  EXPECT_EQ(writeGraphBmp("Q:\\", "X.BMP"), BMP_FILE_ERROR);        // no such drive
  EXPECT_EQ(criticalErrorCode, 0);
  EXPECT_TRUE(driveFiles().empty());
  EXPECT_EQ(farInUse(), base);
}

}  // namespace
