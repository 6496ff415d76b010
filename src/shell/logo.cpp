// The intro logo: block letters with a drop shadow over a measured curve.

#include "shell/logo.h"
#include "gfx/gfx.h"

namespace {

// Paints the picture from back to front, every position relative to the caller's corner: grey
// shadow letters, the same letters in blue, then a base line and a red curve. The letters are
// character grids whose marked cells become filled squares.
constexpr int LETTER_ROWS = 9;
constexpr int LETTER_COLUMNS = 7;
constexpr int CELL = 6;  // pixels per art cell

// Each row must hold seven characters, since drawLetters reads columns 0 to 6 without looking for
// the end of the string.
constexpr const char* LETTERS[4][LETTER_ROWS] = {
    {"##...##", "##..##.", "##.##..", "####...", "###....", "####...", "##.##..", "##..##.",
     "##...##"},
    {"##...##", "##...##", "##...##", "##...##", ".##.##.", ".##.##.", ".##.##.", "..###..",
     "...#..."},
    {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##",
     ".#####."},
    {"######.", "##...##", "##...##", "##...##", "######.", "####...", "##.##..", "##..##.",
     "##...##"},
};

void drawLetters(int16_t x0, int16_t y0, int16_t colour) {
  for (int letter = 0; letter < 4; ++letter) {
    // Letters advance by 8 * 6 + 4 = 52 pixels. Unmarked cells are not painted, which lets the
    // shadow show between the strokes.
    int16_t lx = static_cast<int16_t>(x0 + letter * (LETTER_COLUMNS + 1) * CELL + letter * 4);
    for (int r = 0; r < LETTER_ROWS; ++r)
      for (int c = 0; c < LETTER_COLUMNS; ++c)
        if (LETTERS[letter][r][c] == '#')
          fillRect(static_cast<int16_t>(lx + c * CELL), static_cast<int16_t>(y0 + r * CELL),
                   static_cast<int16_t>(lx + c * CELL + CELL - 1),
                   static_cast<int16_t>(y0 + r * CELL + CELL - 1), colour);
  }
}

}  // namespace

void drawLogo(int16_t x, int16_t y) {
  drawLetters(static_cast<int16_t>(x + 33), static_cast<int16_t>(y + 3), DarkGrey);
  drawLetters(static_cast<int16_t>(x + 30), y, Blue);
  // A short trace under the letters, as on a recorder chart.
  static constexpr int16_t TRACE[] = {8, 6, 9, 4, 2, 5, 3, 7, 5, 6, 2, 1, 4, 3, 6, 8, 7, 5, 6, 4};
  int16_t baseY = static_cast<int16_t>(y + LETTER_ROWS * CELL + 18);
  drawHLine(x, static_cast<int16_t>(x + 300), static_cast<int16_t>(baseY + 10), DarkGrey);
  // Twenty points make 19 segments of 15 pixels, ending at x + 285; the bound on i + 1 keeps the
  // last end point inside the table.
  for (int i = 0; i + 1 < static_cast<int>(sizeof TRACE / sizeof TRACE[0]); ++i)
    drawLine(static_cast<int16_t>(x + i * 15), static_cast<int16_t>(baseY + TRACE[i]),
             static_cast<int16_t>(x + (i + 1) * 15), static_cast<int16_t>(baseY + TRACE[i + 1]),
             Red);
}
