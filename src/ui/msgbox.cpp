/*
 * Draws boxes over the current screen and puts back what was underneath. A message box first
 * offers itself to the hook, then splits its text into lines, derives its size from them, saves
 * the screen area, draws, waits for a key and restores the area before returning the answer.
 * Status boxes and panel windows use the same steps but return the saved area as a handle, which
 * the caller owns until it closes the box. The save must come before any drawing, and it includes
 * the shadow. The out-of-memory box stands apart: its coordinates are fixed and it saves nothing.
 */
#include "ui/msgbox.h"

#include "gfx/text.h"
#include "platform/clock.h"
#include "platform/kamenicky.h"
#include "platform/memory.h"
#include "ui/keys.h"

namespace {

// Placement code uses half of this as a literal: a single button starts at mid - 30.
constexpr int16_t BUTTON_WIDTH = 60;
constexpr int16_t BUTTON_HEIGHT = 20;
constexpr int16_t LINE_PITCH = 14;
// The shadow sticks out this far to the right and below, so saveBoxArea must add it or a strip
// would stay on the screen after closing.
constexpr int16_t SHADOW = 10;
constexpr uint32_t PRESS_PAUSE_MS = 250;

// The four buttons are templates without a position; each box copies one and sets x and y in the
// copy.
const Button BUTTON_OK{.width = BUTTON_WIDTH, .height = BUTTON_HEIGHT, .enabled = 1, .label = "OK"};
const Button BUTTON_YES{
    .width = BUTTON_WIDTH, .height = BUTTON_HEIGHT, .enabled = 1, .label = "ANO"};
const Button BUTTON_NO{.width = BUTTON_WIDTH, .height = BUTTON_HEIGHT, .enabled = 1, .label = "NE"};
const Button BUTTON_STOP{
    .width = BUTTON_WIDTH, .height = BUTTON_HEIGHT, .enabled = 1, .label = "STOP"};

using LineBuffer = char[MB_MAX_LINES][MB_MAX_LINE_CHARS + 1];

// A far block freed when the scope ends.
struct FarBlock {
  void* block = nullptr;
  // The block is null when the allocation fails, so callers test it before use.
  explicit FarBlock(uint32_t bytes) : block(farAlloc(bytes)) {}
  ~FarBlock() {
    if (block != nullptr) farFree(block);
  }
  // A copy would free the same block twice.
  FarBlock(const FarBlock&) = delete;
  FarBlock& operator=(const FarBlock&) = delete;
};

// The text pointer is borrowed from a FarBlock and must be set before splitMessage runs; the lines
// are valid only while that block lives.
struct MessageLines {
  LineBuffer* text = nullptr;
  bool centred[MB_MAX_LINES] = {};
  int16_t count = 0;
  int16_t widest = 0;  // pixels in fontNormal
};

// False when the text passes the line, length or size limits.
bool splitMessage(const char* message, MessageLines& lines) {
  LineBuffer& out = *lines.text;
  int16_t line = 0, column = 0;
  lines.centred[0] = false;
  if (message == nullptr) message = "";
  for (int i = 0;; ++i) {
    const char c = message[i];
    if (c == 0) break;
    // Counts "\r", "\n" and "^" too. The NUL is tested first, so a text of exactly 1023 bytes
    // still passes.
    if (i >= MB_MAX_TEXT_BYTES) return false;
    if (c == '\n') continue;
    // Marks the current line and takes up no column, so the mark is neither drawn nor measured.
    if (c == '^') {
      lines.centred[line] = true;
      continue;
    }
    // Ends the line even when nothing follows: "A\r" gives two lines, the second empty and still
    // adding to the box height. A 16th "\r" fails, as it would open a 17th line.
    if (c == '\r') {
      out[line][column] = 0;
      if (++line >= MB_MAX_LINES) return false;
      column = 0;
      lines.centred[line] = false;
      continue;
    }
    // Column 63 is the last byte of the row and is kept for the NUL.
    if (column >= MB_MAX_LINE_CHARS) return false;
    out[line][column++] = c;
  }
  out[line][column] = 0;
  // An empty or null message still counts as one empty line.
  lines.count = static_cast<int16_t>(line + 1);
  lines.widest = 0;
  for (int16_t k = 0; k < lines.count; ++k) {
    // Measured in the font drawLines uses; another font here would let text run over the edge.
    const int16_t w = textWidth(out[k], fontNormal);
    if (w > lines.widest) lines.widest = w;
  }
  return true;
}

bool hasTitle(const char* title) {
  return title != nullptr && title[0] != 0;
}

struct BoxRect {
  int16_t left, top, right, bottom;
};

// Adding the full width to left keeps odd sizes exact: width 161 around 320 gives 240..401.
BoxRect centredRect(int16_t cx, int16_t cy, int16_t width, int16_t height) {
  const auto left = static_cast<int16_t>(cx - width / 2);
  const auto top = static_cast<int16_t>(cy - height / 2);
  return {left, top, static_cast<int16_t>(left + width), static_cast<int16_t>(top + height)};
}

// The box with its shadow; nullptr when there is no memory for it.
BoxHandle saveBoxArea(const BoxRect& r) {
  const auto right = static_cast<int16_t>(r.right + SHADOW);
  const auto bottom = static_cast<int16_t>(r.bottom + SHADOW);
  auto* area = static_cast<SavedImage*>(farAlloc(savedImageSize(r.left, r.top, right, bottom)));
  if (area != nullptr) saveImage(r.left, r.top, right, bottom, area);
  return area;
}

// Accepts null, so closing a box that was never opened does nothing. The image is read from the
// block, so it is restored before the block is freed.
void restoreBoxArea(BoxHandle area) {
  if (area == nullptr) return;
  restoreImage(area);
  farFree(area);
}

void drawBox(const BoxRect& r, const char* title, int16_t titleCx) {
  drawRaisedPanel(r.left, r.top, r.right, r.bottom, LightGrey);
  // Two strips form the shadow. The right one stops at r.bottom and the lower one starts a pixel
  // below it, so they meet at the corner without overlapping.
  fillRectHalftone(static_cast<int16_t>(r.right + 1), static_cast<int16_t>(r.top + SHADOW),
                   static_cast<int16_t>(r.right + SHADOW), r.bottom, DarkGrey);
  fillRectHalftone(static_cast<int16_t>(r.left + SHADOW), static_cast<int16_t>(r.bottom + 1),
                   static_cast<int16_t>(r.right + SHADOW), static_cast<int16_t>(r.bottom + SHADOW),
                   DarkGrey);
  if (!hasTitle(title)) return;
  fillRect(static_cast<int16_t>(r.left + 4), static_cast<int16_t>(r.top + 4),
           static_cast<int16_t>(r.right - 4), static_cast<int16_t>(r.top + 18), Black);
  drawTextCentered(titleCx, static_cast<int16_t>(r.top + 5), title, fontBold, Ochre, -1);
}

// Centred lines are placed around centreX, the others start at startX; the caller shifts both when
// an icon needs room.
void drawLines(const MessageLines& lines, int16_t y, int16_t centreX, int16_t startX) {
  for (int16_t k = 0; k < lines.count; ++k, y = static_cast<int16_t>(y + LINE_PITCH)) {
    if (lines.centred[k]) {
      drawTextCentered(centreX, y, (*lines.text)[k], fontNormal, Black, -1);
    } else {
      drawText(startX, y, (*lines.text)[k], fontNormal, Black, -1);
    }
  }
}

void idlePass() {
  if (idleHook != nullptr) idleHook();
}

bool isFocusMoveKey(int16_t key) {
  return key == KEY_TAB || key == KEY_SHIFT_TAB || key == KEY_LEFT || key == KEY_RIGHT;
}

// Waits for the answer of a box whose buttons are drawn and whose focused
// button carries the marker.
int16_t waitForAnswer(int16_t kind, Button* buttons, int16_t buttonCount, int16_t focus) {
  const bool twoButtons = buttonCount == 2;
  // A box with one button always accepts Esc; a yes/no box does so only in its two Esc kinds.
  const bool escAnswers = !twoButtons || kind == MB_YESNO_ESC || kind == MB_YESNO_NO_ESC;
  for (;;) {
    // getKey returns at once, so this loop keeps turning and the idle hook runs on every pass.
    idlePass();
    const int16_t key = getKey();
    if (key == KEY_NONE) continue;
    // Tested before Esc: any key ends an MB_STOP box with 0, even Esc, while Esc on an OK box
    // gives MB_ANSWER_ESC.
    if (kind == MB_STOP || key == KEY_ENTER) {
      hideFocusMarker();
      pressButton(buttons[focus]);
      // Keeps the pressed button visible for a moment; it is not released because the caller then
      // restores the whole area.
      pauseMs(PRESS_PAUSE_MS);
      // "ANO" answers 1, "NE", "OK" and "STOP" answer 0.
      return twoButtons && focus == 0 ? 1 : 0;
    }
    if (key == KEY_ESC && escAnswers) {
      hideFocusMarker();
      return MB_ANSWER_ESC;
    }
    if (!twoButtons) continue;
    if (isFocusMoveKey(key)) {
      hideFocusMarker();
      // With two buttons every focus key means the other one, so Left on the left button moves
      // right.
      focus = static_cast<int16_t>(1 - focus);
      showFocusMarker(buttons[focus]);
    } else {
      flushKeys();
    }
  }
}

}  // namespace

int16_t messageBox(const char* text, const char* title, int16_t kind, const Icon& icon) {
  return messageBoxAt(320, 240, text, title, kind, icon);
}

int16_t messageBoxAt(int16_t cx, int16_t cy, const char* text, const char* title, int16_t kind,
                     const Icon& icon) {
  // Asked before the memory and length checks, so the hook also gets texts that the box would
  // refuse.
  if (messageBoxHook != nullptr) {
    const int16_t answer = messageBoxHook({text, title, kind, &icon});
    if (answer != MB_SHOW) return answer;
  }
  FarBlock lineBuffer(sizeof(LineBuffer));
  if (lineBuffer.block == nullptr) return MB_NOT_SHOWN;
  MessageLines lines;
  lines.text = static_cast<LineBuffer*>(lineBuffer.block);
  if (!splitMessage(text, lines)) return MB_NOT_SHOWN;

  const bool titled = hasTitle(title);
  const bool twoButtons = kind >= MB_YESNO && kind <= MB_YESNO_NO_ESC;
  // Two buttons span 140 pixels around the middle: a narrower box would leave
  // "ANO" outside the saved area and on the screen after the box closes.
  const int16_t minimumWidth = twoButtons ? MB_MIN_WIDTH_TWO_BUTTONS : MB_MIN_WIDTH;
  // Text starts 64 pixels in, clear of the icon, and keeps 16 free on the right: a widest line of
  // 100 gives 180.
  int16_t width = static_cast<int16_t>(lines.widest + 80);
  if (width < minimumWidth) width = minimumWidth;
  // Leaves 11 pixels between text and button. Two lines with a title give 102: the text ends at 56
  // and the button starts at 102 - 35 = 67.
  const auto height = static_cast<int16_t>(LINE_PITCH * lines.count + (titled ? 74 : 58));
  const BoxRect r = centredRect(cx, cy, width, height);
  const auto mid = static_cast<int16_t>((r.left + r.right) / 2);

  BoxHandle area = saveBoxArea(r);
  if (area == nullptr) return MB_NOT_SHOWN;
  drawBox(r, title, mid);
  putIcon(static_cast<int16_t>(r.left + 14), static_cast<int16_t>(r.top + (titled ? 30 : 14)),
          icon);
  // The centre for centred lines lies 24 pixels right of the box's middle, to balance the icon on
  // the left.
  drawLines(lines, static_cast<int16_t>(r.top + (titled ? 28 : 12)),
            static_cast<int16_t>((r.left + r.right + 48) / 2), static_cast<int16_t>(r.left + 64));

  Button buttons[2];
  int16_t buttonCount = 1, focus = 0;
  const auto buttonY = static_cast<int16_t>(r.bottom - 35);
  if (twoButtons) {
    buttons[0] = BUTTON_YES;
    // The buttons cover mid - 70 to mid - 10 and mid + 10 to mid + 70.
    buttons[0].x = static_cast<int16_t>(mid - 70);
    buttons[1] = BUTTON_NO;
    buttons[1].x = static_cast<int16_t>(mid + 10);
    buttonCount = 2;
    focus = kind == MB_YESNO_NO || kind == MB_YESNO_NO_ESC ? 1 : 0;
  } else {
    buttons[0] = kind == MB_STOP ? BUTTON_STOP : BUTTON_OK;
    buttons[0].x = static_cast<int16_t>(mid - 30);
  }
  for (int16_t k = 0; k < buttonCount; ++k) {
    buttons[k].y = buttonY;
    drawButton(buttons[k]);
  }
  showFocusMarker(buttons[focus]);
  // Drops keys typed before the box appeared, so that they cannot answer it.
  flushKeys();

  const int16_t answer = waitForAnswer(kind, buttons, buttonCount, focus);
  restoreBoxArea(area);
  return answer;
}

// Returns nullptr with nothing drawn when memory is short or the text breaks a limit. Otherwise
// the caller must pass the handle to closeStatusBox. The button's position is written into the
// caller's own record.
BoxHandle openStatusBox(const char* text, const char* title, const Icon* icon, Button* button) {
  FarBlock lineBuffer(sizeof(LineBuffer));
  if (lineBuffer.block == nullptr) return nullptr;
  MessageLines lines;
  lines.text = static_cast<LineBuffer*>(lineBuffer.block);
  if (!splitMessage(text, lines)) return nullptr;

  const bool titled = hasTitle(title);
  // 16 pixels on either side of the text; an icon moves the text start from 16 to 64, hence 48
  // more.
  int16_t width = static_cast<int16_t>(lines.widest + 32 + (icon != nullptr ? 48 : 0));
  if (width < MB_MIN_WIDTH) width = MB_MIN_WIDTH;
  const auto height = static_cast<int16_t>(LINE_PITCH * lines.count + 23 + (titled ? 16 : 0) +
                                           (button != nullptr ? 35 : 0));
  const BoxRect r = centredRect(320, 240, width, height);
  const auto mid = static_cast<int16_t>((r.left + r.right) / 2);

  BoxHandle area = saveBoxArea(r);
  if (area == nullptr) return nullptr;
  drawBox(r, title, mid);
  const auto firstLine = static_cast<int16_t>(r.top + (titled ? 28 : 12));
  if (icon != nullptr) {
    putIcon(static_cast<int16_t>(r.left + 14), static_cast<int16_t>(r.top + (titled ? 30 : 14)),
            *icon);
    drawLines(lines, firstLine, static_cast<int16_t>(mid + 24), static_cast<int16_t>(r.left + 64));
  } else {
    drawLines(lines, firstLine, mid, static_cast<int16_t>(r.left + 16));
  }
  if (button != nullptr) {
    button->x = static_cast<int16_t>(mid - 30);
    button->y = static_cast<int16_t>(r.bottom - 35);
    drawButton(*button);
  }
  return area;
}

void closeStatusBox(BoxHandle handle) {
  restoreBoxArea(handle);
}

BoxHandle openPanelWindow(int16_t cx, int16_t cy, int16_t width, int16_t height,
                          const char* title) {
  // Both edges are half a width from cx, so an odd width loses a pixel: 161 gives 240..400.
  const BoxRect r{static_cast<int16_t>(cx - width / 2), static_cast<int16_t>(cy - height / 2),
                  static_cast<int16_t>(cx + width / 2), static_cast<int16_t>(cy + height / 2)};
  BoxHandle area = saveBoxArea(r);
  if (area == nullptr) return nullptr;
  drawBox(r, title, cx);
  return area;
}

BoxHandle closePanelWindow(BoxHandle handle) {
  restoreBoxArea(handle);
  return nullptr;
}

// Saves nothing, so there is no handle and the caller has to repaint the area itself.
void drawPanelWindow(int16_t cx, int16_t cy, int16_t width, int16_t height, const char* title) {
  const BoxRect r{static_cast<int16_t>(cx - width / 2), static_cast<int16_t>(cy - height / 2),
                  static_cast<int16_t>(cx + width / 2), static_cast<int16_t>(cy + height / 2)};
  drawBox(r, title, cx);
}

// Saves no screen area, so the box stays after the return. The numbers match a titled two-line
// message box centred at 320, 240: 102 high, icon at left + 14 and top + 30, text at left + 64,
// button 35 above the bottom.
void showOutOfMemoryBox() {
  drawBox(BoxRect{217, 189, 423, 291}, K("Kritická chyba"), 320);
  putIcon(231, 219, iconCritical);
  drawText(281, 217, K("Nedostatek paměti pro"), fontNormal, Black, -1);
  drawText(281, 231, K("běh programu."), fontNormal, Black, -1);
  Button ok = BUTTON_OK;
  ok.x = 290;
  ok.y = 256;
  drawButton(ok);
  showFocusMarker(ok);
  flushKeys();
  while (true) {
    idlePass();
    // Only Enter ends the wait; other keys are read and dropped.
    if (getKey() == KEY_ENTER) break;
  }
  hideFocusMarker();
  pressButton(ok);
  pauseMs(PRESS_PAUSE_MS);
  // Needed here, unlike in waitForAnswer, because the box remains visible.
  releaseButton(ok);
}
