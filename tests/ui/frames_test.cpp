/*
 * Checks frames, panels, buttons, options, hand markers and lines pixel by pixel. Most tests draw
 * one element on a known background and compare chosen pixels, or compare the screen with an
 * earlier copy to show that hiding or releasing restores it. Markers share one stack counted by
 * markerCount, so they have to be removed in the reverse order of showing. The line tests build
 * their expected pixels from plain drawLine calls, which makes thick and clipped lines depend on
 * drawLine being right.
 */
#include <gtest/gtest.h>

#include "ui_test_util.h"

namespace {

using FramesTest = UiTest;

struct PixelCase {
  int x, y, colour;
};

// Reads the current screen, so it has to be called before anything else is drawn over the place.
void expectPixels(const std::vector<PixelCase>& cases, const char* what) {
  for (const PixelCase& c : cases)
    EXPECT_EQ(getPixel(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y)), c.colour)
        << what << " at (" << c.x << ", " << c.y << ")";
}

TEST_F(FramesTest, FramesAndPanels) {
  // Both end coordinates belong to the frame. White owns the corners it shares with the dark edge,
  // (50, 20) and (10, 40), and the inside is left as it was.
  drawRaisedFrame(10, 20, 50, 40);
  expectPixels({{10, 20, White},
                {50, 20, White},
                {10, 40, White},
                {30, 20, White},
                {10, 30, White},
                {11, 40, DarkGrey},
                {50, 21, DarkGrey},
                {50, 40, DarkGrey},
                {30, 30, Blue},
                {9, 20, Blue},
                {51, 40, Blue}},
               "raised frame");
  // The reverse of the raised look: here dark grey owns the shared corners, and white starts one
  // pixel in.
  drawSunkenPanel(100, 20, 140, 40, Black);
  expectPixels({{100, 20, DarkGrey},
                {140, 20, DarkGrey},
                {100, 40, DarkGrey},
                {101, 40, White},
                {140, 21, White},
                {101, 21, Black},
                {139, 39, Black},
                {141, 30, Blue}},
               "sunken panel");
  drawRaisedPanel(200, 20, 240, 40, Grey);
  expectPixels({{200, 20, White}, {240, 40, DarkGrey}, {201, 21, Grey}, {239, 39, Grey}},
               "raised panel");
  // Two nested rings of the raised look, so the fill starts two pixels inside the edge.
  drawRaisedPanel2(300, 20, 340, 40, LightGrey);
  expectPixels({{300, 20, White},
                {301, 21, White},
                {301, 39, White},
                {339, 21, White},
                {302, 39, DarkGrey},
                {339, 22, DarkGrey},
                {340, 40, DarkGrey},
                {302, 22, LightGrey},
                {338, 38, LightGrey}},
               "double panel");
}

// The fields are given by position: 60 and 20 are width and height, and the 0 is pressed. The
// right and bottom edges lie at x + 60 and y + 20 and belong to the button.
Button okButton(int16_t x, int16_t y, int16_t enabled = 1) {
  return Button{x, y, 60, 20, 0, enabled, "OK"};
}

TEST_F(FramesTest, ButtonCoversItsRectangleWithoutCorners) {
  const Button b = okButton(0, 0);
  drawButton(b);
  for (int y = 0; y <= 21; ++y)
    for (int x = 0; x <= 61; ++x) {
      // The four corner pixels stay in the background colour, which gives the button its rounded
      // look; the column at 61 and the row at 21 lie just outside.
      const bool corner = (x == 0 || x == 60) && (y == 0 || y == 20);
      const bool outside = x == 61 || y == 21;
      if (corner || outside) {
        EXPECT_EQ(getPixel(x, y), Blue) << x << ", " << y;
      } else {
        EXPECT_NE(getPixel(x, y), Blue) << x << ", " << y;
      }
    }
}

TEST_F(FramesTest, ReleasedAndPressedLooks) {
  Button b = okButton(100, 100);
  drawButton(b);
  expectPixels({{101, 100, Black},
                {159, 120, Black},
                {100, 101, Black},
                {160, 119, Black},
                {101, 101, White},
                {158, 101, White},
                {159, 101, DarkGrey},
                {101, 118, White},
                {101, 119, DarkGrey},
                {159, 119, DarkGrey},
                {102, 102, White},
                {157, 102, White},
                {158, 102, DarkGrey},
                {102, 117, White},
                {102, 118, DarkGrey},
                {103, 103, LightGrey},
                {157, 117, LightGrey}},
               "released");
  const Screen released = screenCopy();
  // The button's centre is (130, 110). The released label is centred one pixel to the left of it.
  EXPECT_TRUE(textShownAt(released, 130 - 1 - textWidth("OK", fontBold) / 2 + 1, 110 - 6, "OK",
                          fontBold, Black));

  b.pressed = 1;
  drawButton(b);
  expectPixels({{101, 100, Black},
                {101, 101, DarkGrey},
                {159, 101, DarkGrey},
                {101, 119, DarkGrey},
                {102, 119, PaleGrey},
                {159, 119, PaleGrey},
                {159, 102, PaleGrey},
                {102, 102, DarkGrey},
                {158, 102, DarkGrey},
                {102, 118, DarkGrey},
                {103, 103, LightGrey},
                {158, 118, LightGrey}},
               "pressed");
  // When drawButton draws the pressed state, the label is two pixels right of and one below its
  // released place. pressButton, tested further down, instead shifts the picture that is there by
  // one pixel each way.
  EXPECT_TRUE(textShownAt(screenCopy(), 130 + 1 - textWidth("OK", fontBold) / 2 + 1, 110 - 5, "OK",
                          fontBold, Black));
}

TEST_F(FramesTest, DisabledLabelIsEngraved) {
  drawButton(okButton(100, 100, 0));
  const Screen s = screenCopy();
  const int16_t x = static_cast<int16_t>(130 - textWidth("OK", fontBold) / 2 + 1);
  // A disabled label is drawn in grey, and the loops below look for pale grey beside it and for
  // the absence of black. They look just inside the button's edges, because the outline itself is
  // black.
  EXPECT_TRUE(textShownAt(s, static_cast<int16_t>(x - 1), 104, "OK", fontBold, Grey));
  for (int y = 103; y <= 117; ++y)
    for (int px = 103; px <= 157; ++px) EXPECT_NE(pixelOf(s, px, y), Black) << px << ", " << y;
  int pale = 0;
  for (int y = 103; y <= 117; ++y)
    for (int px = 103; px <= 157; ++px) pale += pixelOf(s, px, y) == PaleGrey;
  EXPECT_GT(pale, 0);
}

TEST_F(FramesTest, PressMovesTheFaceAndReleaseRestoresIt) {
  // A pattern behind the button shows a wrong restore that a plain background would hide, above
  // all at the corners.
  fillPattern();
  Button b = okButton(200, 200);
  drawButton(b);
  const Screen released = screenCopy();

  pressButton(b);
  EXPECT_EQ(b.pressed, 1);
  const Screen pressed = screenCopy();
  // Each face pixel has to turn up one pixel to the right and below. The range ends where the
  // shifted copy would run into the border.
  for (int y = 203; y <= 216; ++y)
    for (int x = 203; x <= 256; ++x)
      EXPECT_EQ(pixelOf(pressed, x + 1, y + 1), pixelOf(released, x, y)) << x << ", " << y;
  expectPixels({{201, 201, DarkGrey},
                {202, 219, PaleGrey},
                {259, 202, PaleGrey},
                {202, 202, DarkGrey},
                {203, 218, LightGrey},
                {258, 203, LightGrey},
                {200, 200, pixelOf(released, 200, 200)}},
               "pressed by pressButton");

  // A second press must not shift the face once more; likewise a second release below must not
  // shift it back too far.
  pressButton(b);  // already pressed: nothing changes
  EXPECT_TRUE(changedPixels(pressed).empty());

  releaseButton(b);
  EXPECT_EQ(b.pressed, 0);
  EXPECT_TRUE(changedPixels(released).empty());
  releaseButton(b);
  EXPECT_TRUE(changedPixels(released).empty());
}

TEST_F(FramesTest, ButtonTooBigToMoveKeepsItsDrawing) {
  // The face of a button this large is not shifted, but pressed still changes, so code that reads
  // the state works the same for all sizes.
  Button b{.x = 10, .y = 10, .width = 400, .height = 200, .enabled = 1, .label = "VELKÉ"};
  drawButton(b);
  const Screen before = screenCopy();
  pressButton(b);
  EXPECT_EQ(b.pressed, 1);
  EXPECT_TRUE(changedPixels(before).empty());
  releaseButton(b);
  EXPECT_EQ(b.pressed, 0);
  EXPECT_TRUE(changedPixels(before).empty());
}

TEST_F(FramesTest, FocusMarkerPlacement) {
  struct Case {
    Button button;
    int16_t x, y;
  } cases[] = {
      {okButton(100, 100), 146, 114},
      {okButton(579, 459), 624, 459},  // bottom right corner of the screen
      {okButton(579, 300), 624, 314},  // right + 2 > 640
      {okButton(577, 300), 623, 314},
      {okButton(100, 446), 146, 459},  // bottom >= 466
      {okButton(100, 445), 146, 459},
  };
  for (const Case& c : cases) {
    fillPattern();
    drawButton(c.button);
    const Screen before = screenCopy();
    showFocusMarker(c.button);
    EXPECT_EQ(markerCount, 1);
    EXPECT_TRUE(handShownAt(screenCopy(), c.x, c.y)) << c.button.x << ", " << c.button.y;
    EXPECT_FALSE(changedPixels(before).empty());
    // The marker keeps the pixels it covers, so hiding it must bring back both the button and the
    // pattern.
    hideFocusMarker();
    EXPECT_TRUE(changedPixels(before).empty()) << c.button.x << ", " << c.button.y;
  }
}

TEST_F(FramesTest, MarkerStackHoldsEight) {
  fillPattern();
  const Screen start = screenCopy();
  std::vector<Screen> steps;
  for (int k = 0; k < 9; ++k) {
    // steps[k] is the screen just before marker k is pushed, and so the one that popping marker k
    // has to restore.
    steps.push_back(screenCopy());
    pushMarker(static_cast<int16_t>(10 + 5 * k), static_cast<int16_t>(10 + 3 * k));
  }
  EXPECT_EQ(markerCount, 8);
  // The ninth push is ignored: the count stays at 8 and the screen equals the one taken after
  // eight pushes.
  EXPECT_TRUE(changedPixels(steps[8]).empty()) << "a ninth marker is not drawn";
  for (int k = 7; k >= 0; --k) {
    popMarker();
    EXPECT_TRUE(changedPixels(steps[k]).empty()) << "after popping marker " << k;
  }
  EXPECT_EQ(markerCount, 0);
  // Popping an empty stack does nothing and must not take the count below zero.
  popMarker();
  EXPECT_EQ(markerCount, 0);
  EXPECT_TRUE(changedPixels(start).empty());
}

TEST_F(FramesTest, RedrawTopMarkerDrawsOverNewBackground) {
  pushMarker(300, 200);
  // The fill wipes out the hand, so the one found afterwards can come just from redrawTopMarker.
  fillRect(280, 180, 340, 240, Green);
  redrawTopMarker();
  EXPECT_TRUE(handShownAt(screenCopy(), 300, 200));
  // Makes sure that the sprite leaves pixels on green at all; with an empty sprite the check above
  // would prove nothing.
  const PixelSet drawn = pixelsDrawnBy([] { drawSprite(300, 200, handSprite); }, Green);
  EXPECT_FALSE(drawn.empty());
  popMarker();
}

TEST_F(FramesTest, OptionMarks) {
  fillScreen(LightGrey);
  Option o{.x = 100, .y = 100, .chosen = 1, .enabled = 1, .label = "Volba"};
  drawOption(o);
  // The mark is a square from x - 6 to x + 7 and likewise in y; its inside is lit green when
  // chosen. The label starts at x + 13.
  expectPixels({{94, 94, Black},
                {107, 107, Black},
                {107, 94, Black},
                {95, 95, LightGreen},
                {106, 106, LightGreen}},
               "chosen");
  EXPECT_TRUE(textShownAt(screenCopy(), 113, 94, "Volba", fontNormal, Black));

  uncheckOption(o);
  EXPECT_EQ(o.chosen, 0);
  // Unlit, the inside gets a raised edge. Unlike the frames above, dark grey owns the two shared
  // corners here.
  expectPixels({{95, 95, White},
                {105, 95, White},
                {95, 105, White},
                {106, 95, DarkGrey},
                {95, 106, DarkGrey},
                {106, 106, DarkGrey},
                {96, 96, LightGrey},
                {105, 105, LightGrey},
                {94, 94, Black}},
               "unlit");

  checkOption(o);
  EXPECT_EQ(o.chosen, 1);
  expectPixels({{95, 95, LightGreen}, {106, 106, LightGreen}}, "checked again");

  // Enabled is left at 0. Such an option is drawn unlit even though chosen is 1.
  Option off{.x = 200, .y = 100, .chosen = 1, .label = "Nelze"};
  drawOption(off);
  expectPixels({{194, 94, DarkGrey}, {207, 107, DarkGrey}, {195, 95, White}, {196, 96, LightGrey}},
               "chosen but disabled");
  EXPECT_TRUE(textShownAt(screenCopy(), 213, 94, "Nelze", fontNormal, Grey));
  off.chosen = 0;
  // Checking a disabled option changes neither its state nor its picture.
  checkOption(off);
  EXPECT_EQ(off.chosen, 0);
  EXPECT_EQ(getPixel(196, 96), LightGrey);
}

TEST_F(FramesTest, OptionLabelClearsAnOldUnderline) {
  fillScreen(LightGrey);
  Option o{.x = 100, .y = 100, .enabled = 1, .label = "Volba"};
  drawHLine(110, 200, 106, Black);
  drawOption(o);
  const int16_t w = textWidth("Volba", fontNormal);
  for (int x = 114; x <= 114 + w; ++x) EXPECT_EQ(getPixel(x, 106), LightGrey) << x;
}

TEST_F(FramesTest, OptionMarkerPlacement) {
  struct Case {
    int16_t x, y, markerX, markerY;
  } cases[] = {
      {100, 100, 96, 100}, {628, 459, 624, 459}, {629, 100, 624, 100}, {635, 470, 624, 459}};
  for (const Case& c : cases) {
    fillPattern();
    const Screen before = screenCopy();
    Option o{c.x, c.y, 0, 1, nullptr};
    showOptionMarker(o);
    EXPECT_TRUE(handShownAt(screenCopy(), c.markerX, c.markerY)) << c.x << ", " << c.y;
    hideOptionMarker();
    EXPECT_TRUE(changedPixels(before).empty());
  }
}

TEST_F(FramesTest, CentredTextAndIcons) {
  const char* text = "Konfigurace";
  const int16_t w = textWidth(text, fontBold);
  EXPECT_EQ(pixelsDrawnBy([&] { drawTextCentered(200, 50, text, fontBold, Black, -1); }),
            pixelsDrawnBy([&] {
              drawText(static_cast<int16_t>(200 - w / 2 + 1), 50, text, fontBold, Black, -1);
            }));
  EXPECT_EQ(pixelsDrawnBy([] { putIcon(20, 30, iconQuestion); }),
            pixelsDrawnBy([] { drawIcon(20, 30, iconQuestion); }));
}

// Gives the pixels of an ordinary line as the reference for the thick and clipped ones.
PixelSet linePixels(int x1, int y1, int x2, int y2) {
  return pixelsDrawnBy([&] {
    drawLine(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
             static_cast<int16_t>(y2), White);
  });
}

PixelSet unite(std::initializer_list<PixelSet> sets) {
  PixelSet out;
  for (const PixelSet& s : sets) out.insert(s.begin(), s.end());
  return out;
}

TEST_F(FramesTest, ThickLines) {
  // The arguments are the two x values and then y; the line covers the rows 49, 50 and 51.
  EXPECT_EQ(
      pixelsDrawnBy([] { drawThickHLine(10, 20, 50, White); }),
      unite({linePixels(10, 49, 20, 49), linePixels(10, 50, 20, 50), linePixels(10, 51, 20, 51)}));
  struct Case {
    int x1, y1, x2, y2;
    // Steep lines are thickened sideways and flat ones up and down. Equal width and height counts
    // as steep, as in the case from (10, 10) to (40, 40).
    bool steep;
  } cases[] = {{10, 10, 10, 40, true},  {10, 10, 20, 40, true},  {10, 10, 40, 40, true},
               {10, 10, 40, 20, false}, {40, 20, 10, 10, false}, {10, 10, 40, 10, false}};
  for (const Case& c : cases) {
    const int dx = c.steep ? 1 : 0, dy = c.steep ? 0 : 1;
    EXPECT_EQ(pixelsDrawnBy([&] {
                drawThickLine(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1),
                              static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2), White);
              }),
              unite({linePixels(c.x1 - dx, c.y1 - dy, c.x2 - dx, c.y2 - dy),
                     linePixels(c.x1, c.y1, c.x2, c.y2),
                     linePixels(c.x1 + dx, c.y1 + dy, c.x2 + dx, c.y2 + dy)}))
        << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST_F(FramesTest, LinesClippedToABand) {
  struct Case {
    int x1, y1, x2, y2, ya, yb;
    bool drawn;
    // The ends that are left after clipping; not used when drawn is false.
    int ex1, ey1, ex2, ey2;
  } cases[] = {
      {0, 25, 100, 25, 20, 30, true, 0, 25, 100, 25},  // horizontal inside: whole
      {0, 35, 100, 35, 20, 30, false, 0, 0, 0, 0},     // horizontal outside: nothing
      {0, 10, 100, 10, 30, 20, false, 0, 0, 0, 0},     // below the band, band reversed
      {10, 0, 10, 100, 30, 20, true, 10, 20, 10, 30},  // through the band
      {0, 0, 100, 100, 40, 60, true, 40, 40, 60, 60},  // start < lo, end > hi
      {100, 100, 0, 0, 40, 60, true, 61, 60, 41, 40},  // start > hi, end < lo
      {50, 50, 90, 10, 40, 60, true, 50, 50, 60, 40},  // start inside, end < lo
      {50, 50, 10, 90, 40, 60, true, 50, 50, 41, 60},  // start inside, end > hi
      {20, 80, 30, 50, 40, 60, true, 27, 60, 30, 50},  // start > hi, end inside
      {20, 0, 30, 50, 40, 60, true, 28, 40, 30, 50},   // start < lo, end inside
      {0, 0, 10, 3, 1, 2, true, 3, 1, 7, 2},           // rounding to nearest
      {10, 0, 0, 3, 1, 2, true, 7, 1, 4, 2},           // rounding toward zero when falling
  };
  for (const Case& c : cases) {
    const PixelSet got = pixelsDrawnBy([&] {
      drawClippedLine(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1),
                      static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2),
                      static_cast<int16_t>(c.ya), static_cast<int16_t>(c.yb), White);
    });
    // When nothing should be drawn, the expected set is empty.
    const PixelSet want = c.drawn ? linePixels(c.ex1, c.ey1, c.ex2, c.ey2) : PixelSet{};
    EXPECT_EQ(got, want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " band " << c.ya
                         << ".." << c.yb;
  }
}

// Each of the three strokes is clipped by itself, so none reaches a row
// outside the band, and the steepness is the whole segment's.
TEST_F(FramesTest, ThickLinesClippedToABandStayInside) {
  struct Case {
    int x1, y1, x2, y2, ya, yb;
    PixelSet want;
  } cases[] = {
      {0, 60, 100, 60, 40, 60, unite({linePixels(0, 59, 100, 59), linePixels(0, 60, 100, 60)})},
      {0, 40, 100, 40, 60, 40, unite({linePixels(0, 40, 100, 40), linePixels(0, 41, 100, 41)})},
      {0, 30, 100, 30, 40, 60, {}},
      {0, 39, 100, 39, 40, 60, linePixels(0, 40, 100, 40)},
      {0, 0, 100, 100, 40, 60,
       unite({linePixels(39, 40, 59, 60), linePixels(40, 40, 60, 60), linePixels(41, 40, 61, 60)})},
      {0, 100, 300, 0, 40, 60,
       unite({linePixels(117, 60, 177, 40), linePixels(120, 60, 180, 40),
              linePixels(123, 60, 183, 40)})},
  };
  for (const Case& c : cases) {
    const PixelSet got = pixelsDrawnBy([&] {
      drawClippedThickLine(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1),
                           static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2),
                           static_cast<int16_t>(c.ya), static_cast<int16_t>(c.yb), White);
    });
    EXPECT_EQ(got, c.want) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2 << " band "
                           << c.ya << ".." << c.yb;
    // Tests the band itself, apart from the table, so a wrong expected set can't hide a stray row.
    // The band may be given in either order, hence min and max.
    for (const auto& p : got) {
      const int y = p.second;
      EXPECT_TRUE(y >= std::min(c.ya, c.yb) && y <= std::max(c.ya, c.yb)) << y;
    }
  }
}

}  // namespace
