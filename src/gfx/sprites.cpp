// The pointing-hand sprite and the message-box icons, kept as text art that is
// turned into bitmaps at compile time.

#include "gfx/sprites.h"

#include <array>
#include <cstddef>

#include "gfx/gfx.h"
#include "platform/video.h"

namespace {

// Hand legend: '.' leaves the screen, '#' Black, 'o' White.
// clang-format off
constexpr const char* HAND_ART[HAND_HEIGHT] = {
    ".....##.........",
    "....#oo#........",
    "....#oo#........",
    "....#oo#........",
    "....#oo#........",
    "....#oo###......",
    "....#oo#oo###...",
    "....#oo#oo#oo##.",
    ".##.#oo#oo#oo#o#",
    "#oo##oo#oo#oo#o#",
    "#ooo#oooooooooo#",
    ".#oo#oooooooooo#",
    "..#oooooooooooo#",
    "..#oooooooooooo#",
    "...#ooooooooooo#",
    "...#oooooooooo#.",
    "....#ooooooooo#.",
    "....#ooooooooo#.",
    ".....##########.",
    ".....#oooooooo#.",
    ".....##########.",
};
// clang-format on

template <size_t H>
consteval Sprite spriteFromArt(const char* const (&art)[H], int width) {
  // The height comes from the array type, so it can be tested by static_assert. The limit of 32 is
  // the length of the left and right arrays in Sprite, which row index r must stay inside.
  static_assert(H >= 1 && H <= 32);
  // A function parameter is no constant expression even in a consteval function, so the width
  // cannot go into the static_assert. A throw reached during constant evaluation stops the build;
  // nothing is thrown at run time. The limit of 32 is two strips of 16 columns.
  if (width < 1 || width > 32) throw "sprite width out of range";
  // All masks and images start at zero. Rows below the art and, for widths up to 16, the whole
  // right half therefore stay transparent without being written.
  Sprite s{};
  s.width = static_cast<uint16_t>(width);
  s.height = static_cast<uint16_t>(H);
  for (size_t r = 0; r < H; ++r) {
    // Declared outside the inner loop because its final value is the length of the row, which is
    // tested after the loop.
    int c = 0;
    // Runs to the NUL and not to width, so that a row of the wrong length is noticed instead of
    // being cut or padded.
    for (; art[r][c] != '\0'; ++c) {
      // Must come before the strip is chosen: in a 16-wide sprite a 17th character would otherwise
      // land in the right half, and column 32 would wrap round to the bit of column 16.
      if (c >= width) throw "sprite row too long";
      // Columns 0 to 15 go to the left strip and 16 to 31 to the right one, the same split that
      // drawSprite makes when it reads them.
      SpriteStrip& strip = c < 16 ? s.left[r] : s.right[r];
      // The leftmost column of a strip is bit 15. Column 5 gives 0x0400 in the left strip; column
      // 20 is column 4 of the right strip and gives 0x0800.
      const uint16_t bit = static_cast<uint16_t>(0x8000u >> (c & 15));
      switch (art[r][c]) {
        // With both bits clear drawSprite plots nothing, so the screen shows through.
        case '.':
          break;
        // Mask without image is what drawSprite paints Black. The hand's top row has '#' in
        // columns 5 and 6, which makes mask 0x0600 and image 0.
        case '#':
          strip.mask |= bit;
          break;
        // White pixels set the mask as well, so the mask covers every opaque pixel. The hand's
        // second row, \"#oo#\" from column 4, gives mask 0x0F00 and image 0x0600.
        case 'o':
          strip.mask |= bit;
          strip.image |= bit;
          break;
        // A mistyped character stops the build instead of leaving a hole in the sprite.
        default:
          throw "unknown sprite art character";
      }
    }
    // Together with the test for long rows this forces each row to exactly width characters. A
    // comma forgotten between two rows joins their literals and is caught as a row too long.
    if (c != width) throw "sprite row too short";
  }
  return s;
}

// Icon legend, one character per pixel:
//   K Black      D DarkGrey   G Grey       . LightGrey  P PaleGrey
//   B Blue       b LightBlue  g Green      h LightGreen R Red
//   r LightRed   O Ochre      Y Yellow     M Magenta    N Brown
//   W White
consteval uint8_t colourOfArt(char ch) {
  // Upper and lower case are different colours, for example 'B' Blue and 'b' LightBlue, or 'G'
  // Grey and 'g' Green. A new letter needs a case here and a line in the legend above.
  switch (ch) {
    case 'K':
      return Black;
    case 'D':
      return DarkGrey;
    case 'G':
      return Grey;
    // Unlike in the hand art, '.' is a painted colour here and not a transparent pixel. The area
    // round an icon's shape therefore covers the screen with LightGrey.
    case '.':
      return LightGrey;
    case 'P':
      return PaleGrey;
    case 'B':
      return Blue;
    case 'b':
      return LightBlue;
    case 'g':
      return Green;
    case 'h':
      return LightGreen;
    case 'R':
      return Red;
    case 'r':
      return LightRed;
    case 'O':
      return Ochre;
    case 'Y':
      return Yellow;
    case 'M':
      return Magenta;
    case 'N':
      return Brown;
    case 'W':
      return White;
    // Reached only during compilation, where the throw makes the build fail at the picture that
    // holds the unknown letter.
    default:
      throw "unknown icon art character";
  }
}

// Shared by the row length check, the row stride of the pixel arrays and the width field of the
// five icons. After a change the build fails until the art rows have the new length.
constexpr int ICON_WIDTH = 48;

// The height is deduced from the art, so pictures may differ in height: the question mark has 38
// rows and becomes 48 * 38 = 1824 bytes, the hourglass has 40 rows and becomes 1920.
template <size_t H>
consteval std::array<uint8_t, ICON_WIDTH * H> iconFromArt(const char* const (&art)[H]) {
  // The zeros are only a starting value. The two length checks below guarantee that each of the H
  // rows overwrites its 48 pixels.
  std::array<uint8_t, ICON_WIDTH * H> pixels{};
  for (size_t r = 0; r < H; ++r) {
    int c = 0;
    for (; art[r][c] != '\0'; ++c) {
      // Must come before the store: column 48 of a row has the index of the first pixel of the
      // next row, and in the last row it lies outside the array.
      if (c >= ICON_WIDTH) throw "icon row too long";
      // Row after row without padding, the layout that drawIcon reads back. Row 2, column 5 is
      // element 2 * 48 + 5 = 101.
      pixels[r * ICON_WIDTH + c] = colourOfArt(art[r][c]);
    }
    // A short row would otherwise keep zero pixels at its right end, which drawIcon would paint
    // like any other colour.
    if (c != ICON_WIDTH) throw "icon row too short";
  }
  // Returned by value into a constexpr variable at namespace scope. That variable has static
  // storage, so the icons below can keep a pointer to its data.
  return pixels;
}

// A blue disc with a white question mark.
// clang-format off
constexpr const char* QUESTION_ART[] = {
    "................................................",
    "..................KKKKKKKKKKKK..................",
    "................KKBBBBBBBBBBBBKK................",
    "..............KKBBBBBBBBBBBBBBBBKK..............",
    ".............KKBBBBBBBBBBBBBBBBBBKK.............",
    "............KBBBBBBBBBBBBBBBBBBBBBBK............",
    "...........KBBBBBBBBBBBBBBBBBBBBBBBBK...........",
    "..........KBBBBBBBBBBBBBBBBBBBBBBBBBBK..........",
    ".........KKBBBBBBBBBBBBBBBBBBBBBBBBBBKK.........",
    ".........KBBBBBBBBBBBBBBBBBBBBBBBBBBBBK.........",
    "........KBBBBBBBBBBBBWWWWWWBBBBBBBBBBBBK........",
    "........KBBBBBBBBBBWWWWWWWWWWBBBBBBBBBBKD.......",
    ".......KBBBBBBBBBBWWWWBBBBWWWWBBBBBBBBBBK.......",
    ".......KBBBBBBBBBBWWWBBBBBBWWWBBBBBBBBBBKD......",
    ".......KBBBBBBBBBBWWWBBBBBBWWWBBBBBBBBBBKD......",
    ".......KBBBBBBBBBBBBBBBBBBBWWWBBBBBBBBBBKD......",
    ".......KBBBBBBBBBBBBBBBBBBWWWWBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBBBWWWWBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBBWWWWBBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBWWWWBBBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBWWWBBBBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBWWWBBBBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBKDD.....",
    ".......KBBBBBBBBBBBBBBBWWWBBBBBBBBBBBBBBKDD.....",
    "........KBBBBBBBBBBBBBBWWWBBBBBBBBBBBBBKDD......",
    "........KBBBBBBBBBBBBBBWWWBBBBBBBBBBBBBKDD......",
    ".........KBBBBBBBBBBBBBBBBBBBBBBBBBBBBKDDD......",
    ".........KKBBBBBBBBBBBBBBBBBBBBBBBBBBKKDD.......",
    "..........KBBBBBBBBBBBBBBBBBBBBBBBBBBKDDD.......",
    "...........KBBBBBBBBBBBBBBBBBBBBBBBBKDDD........",
    "............KBBBBBBBBBBBBBBBBBBBBBBKDDD.........",
    ".............KKBBBBBBBBBBBBBBBBBBKKDDDD.........",
    "..............KKBBBBBBBBBBBBBBBBKKDDDD..........",
    "................KKBBBBBBBBBBBBKKDDDD............",
    ".................DKKKKKKKKKKKKDDDDD.............",
    "...................DDDDDDDDDDDDDD...............",
    "......................DDDDDDDD..................",
    "................................................",
};
// clang-format on
constexpr auto QUESTION_PIXELS = iconFromArt(QUESTION_ART);

// A yellow triangle with an exclamation mark.
// clang-format off
constexpr const char* WARNING_ART[] = {
    ".......................K........................",
    ".......................K........................",
    "......................KKKD......................",
    ".....................KKYKK......................",
    ".....................KKYKKD.....................",
    "....................KKYYYKKD....................",
    "...................KKYYYYYKK....................",
    "...................KKYYYYYKKD...................",
    "..................KKYYYYYYYKKD..................",
    ".................KKKYYYYYYYKKK..................",
    ".................KKYYYYYYYYYKKD.................",
    "................KKYYYYYYYYYYYKKD................",
    "...............KKKYYYYYYYYYYYKKK................",
    "...............KKYYYYYYYYYYYYYKKD...............",
    "..............KKYYYYYYYKKKYYYYYKK...............",
    "..............KKYYYYYYKKKKKYYYYKKD..............",
    ".............KKYYYYYYYKKKKKYYYYYKKD.............",
    "............KKYYYYYYYYYKKKYYYYYYYKK.............",
    "............KKYYYYYYYYYKKKYYYYYYYKKD............",
    "...........KKYYYYYYYYYYKKKYYYYYYYYKKD...........",
    "..........KKKYYYYYYYYYYKKKYYYYYYYYKKK...........",
    "..........KKYYYYYYYYYYYKKKYYYYYYYYYKKD..........",
    ".........KKYYYYYYYYYYYYYKYYYYYYYYYYYKK..........",
    "........KKKYYYYYYYYYYYYYKYYYYYYYYYYYKKK.........",
    "........KKYYYYYYYYYYYYYYYYYYYYYYYYYYYKKD........",
    ".......KKYYYYYYYYYYYYYYKKKYYYYYYYYYYYYKK........",
    "......KKKYYYYYYYYYYYYYYKKKYYYYYYYYYYYYKKK.......",
    "......KKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKKD......",
    ".....KKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKK......",
    ".....KKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKKD.....",
    "....KKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKKD....",
    "...KKKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKKK....",
    "...KKYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYKKD...",
    "..KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK...",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK..",
    "....DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD.",
    "................................................",
    "................................................",
};
// clang-format on
constexpr auto WARNING_PIXELS = iconFromArt(WARNING_ART);

// An hourglass with ochre sand.
// clang-format off
constexpr const char* WAIT_ART[] = {
    "................................................",
    "........KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK........",
    "........KNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNK........",
    "........KNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNK........",
    "........KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK........",
    ".........KNNKWWWWWWWWWWWWWWWWWWWWWWKNNK.........",
    ".........KNNKWWWWWWWWWWWWWWWWWWWWWWKNNK.........",
    ".........KNNKWWWWWWWWWWWWWWWWWWWWWWKNNK.........",
    ".........KNNKWWWWWWWWWWWWWWWWWWWWWWKNNK.........",
    ".........KNNKKWWWWWWWWWWWWWWWWWWWWKKNNK.........",
    ".........KNNK.KWWWWWWWWWWWWWWWWWWK.KNNK.........",
    ".........KNNK.KWWWWWWWWWWWWWWWWWWK.KNNK.........",
    ".........KNNK..KOOOOOOOOOOOOOOOOK..KNNK.........",
    ".........KNNK...KOOOOOOOOOOOOOOK...KNNK.........",
    ".........KNNK....KOOOOOOOOOOOOK....KNNK.........",
    ".........KNNK....KOOOOOOOOOOOOK....KNNK.........",
    ".........KNNK.....KOOOOOOOOOOK.....KNNK.........",
    ".........KNNK......KOOOOOOOOK......KNNK.........",
    ".........KNNK.......KWWWWWWK.......KNNK.........",
    ".........KNNK........KWOOWK........KNNK.........",
    ".........KNNK........KWOOWK........KNNK.........",
    ".........KNNK.......KWWOOWWK.......KNNK.........",
    ".........KNNK......KWWWOOWWWK......KNNK.........",
    ".........KNNK.....KWWWWOOWWWWK.....KNNK.........",
    ".........KNNK....KWWWWWOOWWWWWK....KNNK.........",
    ".........KNNK....KWWWWWOOWWWWWK....KNNK.........",
    ".........KNNK...KWWWWWWOOWWWWWWK...KNNK.........",
    ".........KNNK..KOOOOOOOOOOOOOOOOK..KNNK.........",
    ".........KNNK.KOOOOOOOOOOOOOOOOOOK.KNNK.........",
    ".........KNNK.KOOOOOOOOOOOOOOOOOOK.KNNK.........",
    ".........KNNKKOOOOOOOOOOOOOOOOOOOOKKNNK.........",
    ".........KNNKOOOOOOOOOOOOOOOOOOOOOOKNNK.........",
    ".........KNNKOOOOOOOOOOOOOOOOOOOOOOKNNK.........",
    ".........KNNKOOOOOOOOOOOOOOOOOOOOOOKNNK.........",
    ".........KNNKOOOOOOOOOOOOOOOOOOOOOOKNNK.........",
    "........KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK........",
    "........KNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNK........",
    "........KNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNK........",
    "........KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK........",
    "................................................",
};
// clang-format on
constexpr auto WAIT_PIXELS = iconFromArt(WAIT_ART);

// A red octagon with a white ring and bar.
// clang-format off
constexpr const char* CRITICAL_ART[] = {
    "................KKKKKKKKKKKKKKKK................",
    "...............KWWWWWWWWWWWWWWWWK...............",
    "..............KWWWWWWWWWWWWWWWWWWK..............",
    ".............KWWWRRRRRRRRRRRRRRWWWK.............",
    "............KWWWRRRRRRRRRRRRRRRRWWWK............",
    "...........KWWWRRRRRRRRRRRRRRRRRRWWWK...........",
    "..........KWWWRRRRRRRRRRRRRRRRRRRRWWWK..........",
    ".........KWWWRRRRRRRRRRRRRRRRRRRRRRWWWK.........",
    "........KWWWRRRRRRRRRRRRRRRRRRRRRRRRWWWK........",
    ".......KWWWRRRRRRRRRRRRRRRRRRRRRRRRRRWWWK.......",
    "......KWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWWK......",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKD.....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRWWWWWWWWWWWWWWWWWWWWWWWWRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWKDD....",
    "......KWWWRRRRRRRRRRRRRRRRRRRRRRRRRRRRWWWKDD....",
    ".......KWWWRRRRRRRRRRRRRRRRRRRRRRRRRRWWWKDDD....",
    "........KWWWRRRRRRRRRRRRRRRRRRRRRRRRWWWKDDDD....",
    ".........KWWWRRRRRRRRRRRRRRRRRRRRRRWWWKDDDD.....",
    "..........KWWWRRRRRRRRRRRRRRRRRRRRWWWKDDDD......",
    "...........KWWWRRRRRRRRRRRRRRRRRRWWWKDDDD.......",
    "............KWWWRRRRRRRRRRRRRRRRWWWKDDDD........",
    ".............KWWWRRRRRRRRRRRRRRWWWKDDDD.........",
    "..............KWWWWWWWWWWWWWWWWWWKDDDD..........",
    "...............KWWWWWWWWWWWWWWWWKDDDD...........",
    "................KKKKKKKKKKKKKKKKDDDD............",
    ".................DDDDDDDDDDDDDDDDDD.............",
    "..................DDDDDDDDDDDDDDDD..............",
};
// clang-format on
constexpr auto CRITICAL_PIXELS = iconFromArt(CRITICAL_ART);

// A red disc with a white cross.
// clang-format off
constexpr const char* ERROR_ART[] = {
    "................................................",
    "..................KKKKKKKKKKKK..................",
    "................KKRRRRRRRRRRRRKK................",
    "..............KKRRRRRRRRRRRRRRRRKK..............",
    ".............KKRRRRRRRRRRRRRRRRRRKK.............",
    "............KRRRRRRRRRRRRRRRRRRRRRRK............",
    "...........KRRRRRRRRRRRRRRRRRRRRRRRRK...........",
    "..........KRRRRRRRRRRRRRRRRRRRRRRRRRRK..........",
    ".........KKRRRWWWRRRRRRRRRRRRRRWWWRRRKK.........",
    ".........KRRRRWWWWRRRRRRRRRRRRWWWWRRRRK.........",
    "........KRRRRRWWWWWRRRRRRRRRRWWWWWRRRRRK........",
    "........KRRRRRRWWWWWRRRRRRRRWWWWWRRRRRRKD.......",
    ".......KRRRRRRRRWWWWWRRRRRRWWWWWRRRRRRRRK.......",
    ".......KRRRRRRRRRWWWWWRRRRWWWWWRRRRRRRRRKD......",
    ".......KRRRRRRRRRRWWWWWRRWWWWWRRRRRRRRRRKD......",
    ".......KRRRRRRRRRRRWWWWWWWWWWRRRRRRRRRRRKD......",
    ".......KRRRRRRRRRRRRWWWWWWWWRRRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRRRRRWWWWWWRRRRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRRRRRWWWWWWRRRRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRRRRWWWWWWWWRRRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRRRWWWWWWWWWWRRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRRWWWWWRRWWWWWRRRRRRRRRRKDD.....",
    ".......KRRRRRRRRRWWWWWRRRRWWWWWRRRRRRRRRKDD.....",
    ".......KRRRRRRRRWWWWWRRRRRRWWWWWRRRRRRRRKDD.....",
    "........KRRRRRRWWWWWRRRRRRRRWWWWWRRRRRRKDD......",
    "........KRRRRRWWWWWRRRRRRRRRRWWWWWRRRRRKDD......",
    ".........KRRRRWWWWRRRRRRRRRRRRWWWWRRRRKDDD......",
    ".........KKRRRWWWRRRRRRRRRRRRRRWWWRRRKKDD.......",
    "..........KRRRRRRRRRRRRRRRRRRRRRRRRRRKDDD.......",
    "...........KRRRRRRRRRRRRRRRRRRRRRRRRKDDD........",
    "............KRRRRRRRRRRRRRRRRRRRRRRKDDD.........",
    ".............KKRRRRRRRRRRRRRRRRRRKKDDDD.........",
    "..............KKRRRRRRRRRRRRRRRRKKDDDD..........",
    "................KKRRRRRRRRRRRRKKDDDD............",
    ".................DKKKKKKKKKKKKDDDDD.............",
    "...................DDDDDDDDDDDDDD...............",
    "......................DDDDDDDD..................",
    "................................................",
};
// clang-format on
constexpr auto ERROR_PIXELS = iconFromArt(ERROR_ART);

}  // namespace

// constinit makes the compiler refuse any initialisation at run time, so the sprite can be used by
// other static initialisers regardless of their order. The hand is 16 columns wide, hence its
// right strips are all zero.
constinit const Sprite handSprite = spriteFromArt(HAND_ART, HAND_WIDTH);

// The icon holds only a pointer; the pixels stay in QUESTION_PIXELS, which lives as long as the
// program. The height is counted from the art, so a row added there changes the array and the icon
// together.
constinit const Icon iconQuestion{ICON_WIDTH, static_cast<uint16_t>(std::size(QUESTION_ART)),
                                  QUESTION_PIXELS.data()};
// The art counted for the height and the pixel array must belong to the same picture, since
// nothing in Icon records how many pixels there are.
constinit const Icon iconWarning{ICON_WIDTH, static_cast<uint16_t>(std::size(WARNING_ART)),
                                 WARNING_PIXELS.data()};
// This picture has 40 rows and the other four have 38. Its height combined with one of their pixel
// arrays would make drawIcon read 96 bytes past the end.
constinit const Icon iconWait{ICON_WIDTH, static_cast<uint16_t>(std::size(WAIT_ART)),
                              WAIT_PIXELS.data()};
// The art fills its top and bottom rows, without the blank margin row that the question mark,
// hourglass and error pictures have at both ends.
constinit const Icon iconCritical{ICON_WIDTH, static_cast<uint16_t>(std::size(CRITICAL_ART)),
                                  CRITICAL_PIXELS.data()};
// Like the other icons it uses the common width, so only the row count is taken from the art.
constinit const Icon iconError{ICON_WIDTH, static_cast<uint16_t>(std::size(ERROR_ART)),
                               ERROR_PIXELS.data()};

// Copies the pixels straight into the screen buffer and clips each of them, so the icon may lie
// partly or wholly off the screen. Colour bytes go in as they are, without the masking to four
// bits that plot does for text and sprites.
void drawIcon(int16_t x, int16_t y, const Icon& icon) {
  // Fetched once for the whole icon; the loops below only index into it.
  uint8_t* screen = videoPixels();
  for (int r = 0; r < icon.height; ++r) {
    // The sum is formed in int, so a position near the end of the int16_t range cannot overflow
    // here.
    const int sy = y + r;
    // Skips the row but goes on, because with a negative y later rows can still be visible. At y =
    // -10 rows 0 to 9 are skipped and row 10 lands on screen row 0.
    if (sy < 0 || sy >= VIDEO_HEIGHT) continue;
    for (int c = 0; c < icon.width; ++c) {
      const int sx = x + c;
      // Without this test a column off the side would wrap: sx = -1 addresses the last pixel of
      // the row above, and sx = VIDEO_WIDTH the first pixel of the row below.
      if (sx >= 0 && sx < VIDEO_WIDTH)
        screen[sy * VIDEO_WIDTH + sx] = icon.pixels[r * icon.width + c];
    }
  }
  // Marks the rows after their pixels are written, last row included. The range is passed
  // unclipped: a 38-row icon at y = -10 gives -10 to 27. An icon without rows is left out, as its
  // range would end before it starts.
  if (icon.height > 0) videoMarkRows(y, y + icon.height - 1);
}
