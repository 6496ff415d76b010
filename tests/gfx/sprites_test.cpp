/*
 * Checks the hand sprite, the message icons and the glyph sheet by drawing them and reading the
 * screen back. Shape rules are tested on the art data and on the drawn pixels, and a hash of the
 * drawn rectangle then catches any other change in the art. Each drawing test fills the screen
 * first with a colour that lets drawn pixels be told from untouched ones. A deliberate change to
 * the art needs new hash values here.
 */
#include "gfx/sprites.h"

#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "gfx/sheet.h"
#include "screen_test_util.h"

namespace {

// FNV-1a over the colour indices of a screen rectangle.
uint32_t hashRect(int x, int y, int width, int height) {
  // Pixels are fed row by row from the top left, one colour per step, so the result depends on
  // their order as well as on their values.
  uint32_t h = 2166136261u;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      h ^=
          static_cast<uint32_t>(getPixel(static_cast<int16_t>(x + c), static_cast<int16_t>(y + r)));
      h *= 16777619u;
    }
  return h;
}

using SpriteTest = ScreenTest;

TEST_F(SpriteTest, HandSpriteShape) {
  EXPECT_EQ(handSprite.width, HAND_WIDTH);
  EXPECT_EQ(handSprite.height, HAND_HEIGHT);
  EXPECT_EQ(HAND_WIDTH, 16);
  EXPECT_EQ(HAND_HEIGHT, 21);
  // The tables have 32 rows and two halves, but this sprite is 16 wide and 21 high, so the right
  // half and the rows from 21 on must be zero or they would be drawn as well.
  for (int r = 0; r < 32; ++r) {
    EXPECT_EQ(handSprite.right[r].mask | handSprite.right[r].image, 0) << r;
    if (r >= HAND_HEIGHT) {
      EXPECT_EQ(handSprite.left[r].mask | handSprite.left[r].image, 0) << r;
    }
    // White only inside the black outline.
    EXPECT_EQ(handSprite.left[r].image & ~handSprite.left[r].mask, 0) << r;
  }
  // The fingertip is on the top row, left of the middle.
  EXPECT_NE(handSprite.left[0].mask & 0xFF00, 0);
  // The high byte holds the left eight columns, so the top row may have ink only there.
  EXPECT_EQ(handSprite.left[0].mask & 0x00FF, 0);

  // Neither colour of the hand is Blue, so white and black pixels can come only from the sprite.
  fillScreen(Blue);
  drawSprite(100, 100, handSprite);
  const PixelSet white = pixelsOfColour(White), black = pixelsOfColour(Black);
  EXPECT_GT(white.size(), 100u);
  EXPECT_GT(black.size(), 50u);
  for (const auto& set : {white, black})
    for (const auto& [x, y] : set) {
      EXPECT_GE(x, 100);
      EXPECT_LT(x, 116);
      EXPECT_GE(y, 100);
      EXPECT_LT(y, 121);
    }
  EXPECT_EQ(getPixel(100, 100), Blue);  // a corner outside the hand
  // The rectangle includes Blue background around the hand, so another fill colour would change
  // this value too.
  EXPECT_EQ(hashRect(100, 100, 16, 21), 1813679489u) << "hand art changed";
}

// The hash belongs to the icon as drawn on the screen, not to its stored pixels.
struct IconCase {
  const char* name;
  const Icon* icon;
  uint32_t hash;
};

TEST_F(SpriteTest, IconsAreOpaqueRectanglesOfTheirSize) {
  const IconCase cases[] = {
      {"question", &iconQuestion, 1491406213u}, {"warning", &iconWarning, 3121258062u},
      {"wait", &iconWait, 806662993u},          {"critical", &iconCritical, 1993761297u},
      {"error", &iconError, 362392861u},
  };
  for (const IconCase& c : cases) {
    EXPECT_EQ(c.icon->width, 48) << c.name;
    EXPECT_GE(c.icon->height, 35) << c.name;
    EXPECT_LE(c.icon->height, 40) << c.name;
    fillScreen(Magenta);
    drawIcon(200, 150, *c.icon);
    // The icon art uses no Magenta, so exactly the rectangle changed.
    const uint8_t* p = videoPixels();
    // The whole screen is scanned, so this finds both a hole in the icon and a pixel drawn outside
    // it.
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
      for (int x = 0; x < VIDEO_WIDTH; ++x) {
        const bool inside = x >= 200 && x < 248 && y >= 150 && y < 150 + c.icon->height;
        ASSERT_EQ(p[y * VIDEO_WIDTH + x] != Magenta, inside) << c.name << " " << x << "," << y;
      }
    // The corners are the box's LightGrey, so the icon sits on a message box.
    EXPECT_EQ(getPixel(200, 150), LightGrey) << c.name;
    EXPECT_EQ(getPixel(247, 150 + c.icon->height - 1), LightGrey) << c.name;
    EXPECT_EQ(hashRect(200, 150, 48, c.icon->height), c.hash) << c.name << " art changed";
  }
}

TEST_F(SpriteTest, IconsAreCutAtTheScreenEdge) {
  // With the icon at (620, 460) the last screen pixel shows its column 19 and row 19, index 19 *
  // 48 + 19. At (-40, -30) the first screen pixel shows column 40 and row 30.
  drawIcon(620, 460, iconError);
  drawIcon(-40, -30, iconWarning);
  EXPECT_EQ(getPixel(639, 479), iconError.pixels[19 * 48 + 19]);
  EXPECT_EQ(getPixel(0, 0), iconWarning.pixels[30 * 48 + 40]);
}

// Searches by content and not by position, so the sheet may be rearranged as long as no icon is
// cut or covered.
TEST_F(SpriteTest, SheetShowsTheIcons) {
  drawGlyphSheet();
  // Somewhere on the sheet each icon appears whole.
  for (const Icon* icon : {&iconQuestion, &iconWarning, &iconWait, &iconCritical, &iconError}) {
    bool found = false;
    // The limits keep the whole icon on the screen, and found ends both loops at the first match.
    for (int y = 0; y + icon->height <= VIDEO_HEIGHT && !found; ++y)
      for (int x = 0; x + icon->width <= VIDEO_WIDTH && !found; ++x) {
        // Cleared by the first pixel that differs, which also stops the comparison; without that,
        // each of the many positions would cost a full icon.
        bool same = true;
        for (int r = 0; r < icon->height && same; ++r)
          for (int c = 0; c < icon->width && same; ++c)
            same = getPixel(static_cast<int16_t>(x + c), static_cast<int16_t>(y + r)) ==
                   icon->pixels[r * icon->width + c];
        found = same;
      }
    EXPECT_TRUE(found);
  }
}

}  // namespace
