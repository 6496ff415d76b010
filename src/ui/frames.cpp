/*
 * Draws the raised and sunken look of panels, buttons and options, and keeps the stack of hand
 * markers that show the focus. Buttons and options are first drawn whole; later state changes
 * repaint only the parts that differ, so they rely on the earlier drawing still being in place. A
 * marker saves the pixels beneath it before it is drawn, with markerCount as the stack depth, so
 * markers have to come off in reverse order. Thick and clipped lines are broken down into single
 * strokes.
 */
#include "ui/frames.h"

#include <cstdlib>

#include "gfx/gfx.h"


namespace {

// Largest face that press and release move; bigger buttons keep their drawing.
constexpr uint32_t BUTTON_FACE_BYTES = 1024;

struct MarkerEntry {
  int16_t x, y;
  // Saved 16 x 21 area under the sprite, with room for any alignment.
  SavedImage area[9 + 4 * HAND_HEIGHT * 4];
};
// Entries 0 to markerCount - 1 are on show, the last one on top.
MarkerEntry markers[MARKER_STACK_SIZE];

// The last column belongs to the button: x 10 and width 60 cover columns 10 to 70, which is 61
// pixels. bottomOf counts rows the same way.
int16_t rightOf(const Button& b) {
  return static_cast<int16_t>(b.x + b.width);
}
int16_t bottomOf(const Button& b) {
  return static_cast<int16_t>(b.y + b.height);
}

// This and the next two helpers take int, so callers can write sums of coordinates without a cast
// for each argument.
void hline(int x1, int x2, int y, int16_t colour) {
  drawHLine(static_cast<int16_t>(x1), static_cast<int16_t>(x2), static_cast<int16_t>(y), colour);
}
void vline(int x, int y1, int y2, int16_t colour) {
  drawVLine(static_cast<int16_t>(x), static_cast<int16_t>(y1), static_cast<int16_t>(y2), colour);
}
void fill(int x1, int y1, int x2, int y2, int16_t colour) {
  fillRect(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
           static_cast<int16_t>(y2), colour);
}

// Paints two rings inside the outline, leaving x + 3 to r - 3 and y + 3 to bt - 3 for the face.
void drawReleasedBevels(const Button& b) {
  const int x = b.x, y = b.y, r = rightOf(b), bt = bottomOf(b);
  // Outer highlight and shadow.
  hline(x + 1, r - 2, y + 1, White);
  vline(x + 1, y + 2, bt - 2, White);
  hline(x + 1, r - 1, bt - 1, DarkGrey);
  vline(r - 1, y + 1, bt - 2, DarkGrey);
  // Inner highlight and shadow.
  hline(x + 2, r - 3, y + 2, White);
  vline(x + 2, y + 3, bt - 3, White);
  hline(x + 2, r - 2, bt - 2, DarkGrey);
  vline(r - 2, y + 2, bt - 3, DarkGrey);
}

// The dark edge at the top and left is two pixels thick, the pale one at the bottom and right only
// one. The face therefore reaches one pixel further right and down than on a released button.
void drawPressedBevels(const Button& b) {
  const int x = b.x, y = b.y, r = rightOf(b), bt = bottomOf(b);
  hline(x + 1, r - 1, y + 1, DarkGrey);
  vline(x + 1, y + 2, bt - 1, DarkGrey);
  hline(x + 2, r - 1, bt - 1, PaleGrey);
  vline(r - 1, y + 2, bt - 2, PaleGrey);
  hline(x + 2, r - 2, y + 2, DarkGrey);
  vline(x + 2, y + 2, bt - 2, DarkGrey);
}

// The label at its released place (dx = 0) or pressed place (dx = 2, dy = 1).
void drawButtonLabel(const Button& b, int dx, int dy) {
  if (b.label == nullptr) return;
  const int cx = b.x + b.width / 2 + dx, cy = b.y + b.height / 2 + dy;
  if (b.enabled) {
    drawTextCentered(static_cast<int16_t>(cx - 1), static_cast<int16_t>(cy - 6), b.label, fontBold,
                     Black, -1);
  } else {
    // The pale copy goes first, one pixel right and down. The grey text then covers it except at
    // its edges, which makes the label look engraved; the other order would hide the grey strokes.
    drawTextCentered(static_cast<int16_t>(cx), static_cast<int16_t>(cy - 5), b.label, fontBold,
                     PaleGrey, -1);
    drawTextCentered(static_cast<int16_t>(cx - 1), static_cast<int16_t>(cy - 6), b.label, fontBold,
                     Grey, -1);
  }
}

// Moves the face x1..x2 x y1..y2 by (dx, dy) pixels; false when it is too big.
bool moveFace(int x1, int y1, int x2, int y2, int dx, int dy) {
  const auto sx1 = static_cast<int16_t>(x1), sy1 = static_cast<int16_t>(y1);
  const auto sx2 = static_cast<int16_t>(x2), sy2 = static_cast<int16_t>(y2);
  // Tested before anything is drawn, as the buffer below has a fixed size. On false the screen is
  // unchanged.
  if (savedImageSize(sx1, sy1, sx2, sy2) > BUTTON_FACE_BYTES) return false;
  SavedImage face[BUTTON_FACE_BYTES];
  // The copy is taken before anything is written, so source and target may overlap. The strip that
  // the move uncovers keeps its old pixels, and the caller has to deal with it.
  saveImage(sx1, sy1, sx2, sy2, face);
  moveSavedImage(static_cast<int16_t>(x1 + dx), static_cast<int16_t>(y1 + dy), face);
  restoreImage(face);
  return true;
}

// Covers the same 12 x 12 interior as drawLitMark, from -5 to +6 around the centre, so either mark
// can replace the other without clearing first.
void drawUnlitMark(const Option& o) {
  const int x = o.x, y = o.y;
  hline(x - 5, x + 5, y - 5, White);
  vline(x - 5, y - 4, y + 5, White);
  hline(x - 5, x + 6, y + 6, DarkGrey);
  vline(x + 6, y - 5, y + 5, DarkGrey);
  fill(x - 4, y - 4, x + 5, y + 5, LightGrey);
}

void drawLitMark(const Option& o) {
  fill(o.x - 5, o.y - 5, o.x + 6, o.y + 6, LightGreen);
}

// X of the segment where it crosses the band edge y, rounded to nearest.
int16_t xAtY(int x1, int y1, int x2, int y2, int yEdge) {
  // dy must not be 0. clipToBand keeps to this: it asks for a crossing only when one end is
  // outside the band and the other is not beyond the same edge.
  const int32_t dy = y2 - y1;
  return static_cast<int16_t>(x1 + (static_cast<int32_t>(x2 - x1) * (yEdge - y1) + dy / 2) / dy);
}

using LineRoutine = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t);

void clipToBand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ya, int16_t yb,
                int16_t colour, LineRoutine line) {
  const int16_t lo = ya < yb ? ya : yb;
  const int16_t hi = ya < yb ? yb : ya;
  // Both ends beyond the same edge means that nothing is visible. This also removes level lines
  // outside the band before xAtY could divide by zero.
  if ((y1 > hi && y2 > hi) || (y1 < lo && y2 < lo)) return;
  int16_t ax = x1, ay = y1, bx = x2, by = y2;
  // Both crossings are worked out from the original ends, so moving one does not disturb the
  // other. For (0,0) to (100,50) and the band 10 to 20, the stroke runs from (20,10) to (40,20).
  if (y1 > hi) {
    ax = xAtY(x1, y1, x2, y2, hi);
    ay = hi;
  } else if (y1 < lo) {
    ax = xAtY(x1, y1, x2, y2, lo);
    ay = lo;
  }
  if (y2 > hi) {
    bx = xAtY(x1, y1, x2, y2, hi);
    by = hi;
  } else if (y2 < lo) {
    bx = xAtY(x1, y1, x2, y2, lo);
    by = lo;
  }
  line(ax, ay, bx, by, colour);
}

// The three strokes of a thick line: shifted by -1, 0, +1 in x when it is
// vertical or steep, otherwise in y.
template <typename Stroke>
void forEachThickStroke(int16_t x1, int16_t y1, int16_t x2, int16_t y2, Stroke stroke) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  // The integer quotient is at least 1 once dy reaches dx, so a 45 degree line counts as steep.
  // The test for dx 0 comes first to keep the division valid.
  const bool steep = dx == 0 || dy / dx >= 1;
  for (int d = -1; d <= 1; ++d) {
    if (steep) {
      stroke(static_cast<int16_t>(x1 + d), y1, static_cast<int16_t>(x2 + d), y2);
    } else {
      stroke(x1, static_cast<int16_t>(y1 + d), x2, static_cast<int16_t>(y2 + d));
    }
  }
}

}  // namespace

void drawRaisedFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // The bottom and right lines start one pixel in, so the top right and bottom left corners keep
  // the colour of the light edge.
  hline(x1, x2, y1, White);
  vline(x1, y1, y2, White);
  hline(x1 + 1, x2, y2, DarkGrey);
  vline(x2, y1 + 1, y2, DarkGrey);
}

void drawSunkenFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  hline(x1, x2, y1, DarkGrey);
  vline(x1, y1, y2, DarkGrey);
  hline(x1 + 1, x2, y2, White);
  vline(x2, y1 + 1, y2, White);
}

void drawRaisedPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  drawRaisedFrame(x1, y1, x2, y2);
  fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, colour);
}

void drawSunkenPanel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  drawSunkenFrame(x1, y1, x2, y2);
  fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, colour);
}

void drawRaisedPanel2(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  drawRaisedFrame(x1, y1, x2, y2);
  drawRaisedFrame(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1),
                  static_cast<int16_t>(x2 - 1), static_cast<int16_t>(y2 - 1));
  // Two nested frames take two pixels on each side, so the fill starts after both.
  fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, colour);
}

void drawButton(const Button& b) {
  const int x = b.x, y = b.y, r = rightOf(b), bt = bottomOf(b);
  // Black outline; the four corner pixels keep the background.
  hline(x + 1, r - 1, y, Black);
  hline(x + 1, r - 1, bt, Black);
  vline(x, y + 1, bt - 1, Black);
  vline(r, y + 1, bt - 1, Black);
  if (b.pressed) {
    drawPressedBevels(b);
    // Goes one pixel further than the released fill, because the pressed bevel has a single line
    // at the right and bottom.
    fill(x + 3, y + 3, r - 2, bt - 2, LightGrey);
    drawButtonLabel(b, 2, 1);
  } else {
    drawReleasedBevels(b);
    fill(x + 3, y + 3, r - 3, bt - 3, LightGrey);
    drawButtonLabel(b, 0, 0);
  }
}

void pressButton(Button& b) {
  if (b.pressed) return;
  // Set before the size test, so a button too big to move still records its state, and a later
  // drawButton shows it.
  b.pressed = 1;
  const int x = b.x, y = b.y, r = rightOf(b), bt = bottomOf(b);
  // With x 10 and width 60, face columns 13 to 66 move to 14 to 67. The bevels follow the move,
  // since they repaint the edges around the shifted face.
  if (!moveFace(x + 3, y + 3, r - 4, bt - 4, 1, 1)) return;
  drawPressedBevels(b);
  // The released look had its inner shadow in this row and column. The pressed bevels do not reach
  // them, so they are turned into face here.
  hline(x + 3, r - 2, bt - 2, LightGrey);
  vline(r - 2, y + 3, bt - 3, LightGrey);
}

void releaseButton(Button& b) {
  if (!b.pressed) return;
  b.pressed = 0;
  const int x = b.x, y = b.y, r = rightOf(b), bt = bottomOf(b);
  // Takes exactly the area that pressButton moved to and shifts it back. The released bevels then
  // cover the extra face row and column at the bottom and right.
  if (!moveFace(x + 4, y + 4, r - 3, bt - 3, -1, -1)) return;
  drawReleasedBevels(b);
}

void showFocusMarker(const Button& b) {
  const int r = rightOf(b), bt = bottomOf(b);
  // The limits keep the 16 x 21 hand within 640 x 480: from x 624 it ends at column 639, from y
  // 459 at row 479. A bottom edge of 465 still gives 459, while 466 would put the last row at 480.
  const int x = r + 2 > 640 ? 624 : r - 14;
  const int y = bt >= 466 ? 459 : bt - 6;
  pushMarker(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void hideFocusMarker() {
  popMarker();
}

void pushMarker(int16_t x, int16_t y) {
  // With a full stack, or an area too large to save, no marker is drawn and the count stays as it
  // was.
  if (markerCount >= MARKER_STACK_SIZE) return;
  const auto x2 = static_cast<int16_t>(x + HAND_WIDTH - 1);
  const auto y2 = static_cast<int16_t>(y + HAND_HEIGHT - 1);
  MarkerEntry& m = markers[markerCount];
  if (savedImageSize(x, y, x2, y2) > sizeof m.area) return;
  m.x = x;
  m.y = y;
  // The save has to come before the sprite, or popMarker would bring the hand back instead of the
  // background.
  saveImage(x, y, x2, y2, m.area);
  drawSprite(x, y, handSprite);
  ++markerCount;
}

void popMarker() {
  if (markerCount <= 0) return;
  --markerCount;
  // Puts back the pixels as they were at the push, so anything drawn under the marker since then
  // is lost. If markers overlap, the upper one has saved part of the lower one, hence the reverse
  // order.
  restoreImage(markers[markerCount].area);
}

void redrawTopMarker() {
  if (markerCount <= 0) return;
  const MarkerEntry& m = markers[markerCount - 1];
  // Draws the hand again without a new save, so the background kept for popMarker remains the one
  // from the push.
  drawSprite(m.x, m.y, handSprite);
}

void drawOption(const Option& o) {
  const int x = o.x, y = o.y;
  drawRect(static_cast<int16_t>(x - 6), static_cast<int16_t>(y - 6), static_cast<int16_t>(x + 7),
           static_cast<int16_t>(y + 7), o.enabled ? Black : DarkGrey);
  // A disabled option looks unlit even when chosen is set; the flag itself is kept.
  if (o.chosen && o.enabled) {
    drawLitMark(o);
  } else {
    drawUnlitMark(o);
  }
  if (o.label == nullptr) return;
  if (o.enabled) {
    drawText(static_cast<int16_t>(x + 13), static_cast<int16_t>(y - 6), o.label, fontNormal, Black,
             LightGrey);
    // Clears an underline left by an earlier focus.
    hline(x + 14, x + 14 + textWidth(o.label, fontNormal), y + 6, LightGrey);
  } else {
    // The pale text starts one column further right and the grey text has no background, so this
    // column would otherwise keep pixels of an earlier label.
    vline(x + 13, y - 6, y + 6, LightGrey);
    drawText(static_cast<int16_t>(x + 14), static_cast<int16_t>(y - 5), o.label, fontNormal,
             PaleGrey, LightGrey);
    drawText(static_cast<int16_t>(x + 13), static_cast<int16_t>(y - 6), o.label, fontNormal, Grey,
             -1);
  }
}

void checkOption(Option& o) {
  // Other options of a group are not touched, so the caller must uncheck the previous one where
  // only one may be chosen. Unlike uncheckOption, this refuses a disabled option.
  if (o.chosen || !o.enabled) return;
  o.chosen = 1;
  drawLitMark(o);
}

void uncheckOption(Option& o) {
  if (!o.chosen) return;
  o.chosen = 0;
  drawUnlitMark(o);
}

void showOptionMarker(const Option& o) {
  // Same screen limits as in showFocusMarker: a centre at x 628 still gives 624.
  const int x = o.x >= 629 ? 624 : o.x - 4;
  const int y = o.y >= 460 ? 459 : o.y;
  pushMarker(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void hideOptionMarker() {
  popMarker();
}

void drawTextCentered(int16_t cx, int16_t y, const char* text, FontHandle font, int16_t fg,
                      int16_t bg) {
  // A text 30 pixels wide centred on 100 starts at 86.
  drawText(static_cast<int16_t>(cx - textWidth(text, font) / 2 + 1), y, text, font, fg, bg);
}

void putIcon(int16_t x, int16_t y, const Icon& icon) {
  drawIcon(x, y, icon);
}

void drawThickHLine(int16_t x1, int16_t x2, int16_t y, int16_t colour) {
  for (int d = -1; d <= 1; ++d) hline(x1, x2, y + d, colour);
}

void drawThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t colour) {
  forEachThickStroke(x1, y1, x2, y2, [colour](int16_t a, int16_t b, int16_t c, int16_t d) {
    drawLine(a, b, c, d, colour);
  });
}

void drawClippedLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ya, int16_t yb,
                     int16_t colour) {
  clipToBand(x1, y1, x2, y2, ya, yb, colour, drawLine);
}

// Each stroke is clipped by itself: thickening a clipped line would put its
// outer strokes one row beyond the band.
void drawClippedThickLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t ya, int16_t yb,
                          int16_t colour) {
  forEachThickStroke(x1, y1, x2, y2, [=](int16_t a, int16_t b, int16_t c, int16_t d) {
    clipToBand(a, b, c, d, ya, yb, colour, drawLine);
  });
}
