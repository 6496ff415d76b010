#pragma once
// Modal message boxes, status boxes left on the screen during long work, the
// panel window under every dialog, and the fixed out-of-memory box.

#include <cstdint>

#include "gfx/gfx.h"
#include "gfx/sprites.h"
#include "ui/frames.h"

constexpr int16_t MB_OK = 0;
constexpr int16_t MB_STOP = 1;
constexpr int16_t MB_YESNO = 2;
constexpr int16_t MB_YESNO_NO = 3;      // focus starts on "NE"
constexpr int16_t MB_YESNO_ESC = 4;     // Esc answers MB_ANSWER_ESC
constexpr int16_t MB_YESNO_NO_ESC = 5;  // both

// Answers besides the button's: 1 "ANO", 0 "NE", "OK" or "STOP".
constexpr int16_t MB_ANSWER_ESC = 2;
constexpr int16_t MB_NOT_SHOWN = -1;

// Message texts: "\r" ends a line, "\n" is ignored, a "^" anywhere in a line
// centres it; at most 16 lines of 63 characters and 1023 bytes.
constexpr int16_t MB_MAX_LINES = 16;
constexpr int16_t MB_MAX_LINE_CHARS = 63;
constexpr int16_t MB_MAX_TEXT_BYTES = 1023;

// Box widths: the widest line + 80 (message box) or + 32, + 48 with an icon
// (status box), but at least these.
constexpr int16_t MB_MIN_WIDTH = 120;
constexpr int16_t MB_MIN_WIDTH_TWO_BUTTONS = 160;

// The saved screen area under a box; nullptr = none.
using BoxHandle = SavedImage*;

// A seam for tests and for the end on a stop signal, when nobody is there to
// answer: when set, every message box is first given to the hook,
// which answers in its place or returns MB_SHOW to let the box be shown.
constexpr int16_t MB_SHOW = -2;
struct MessageBoxCall {
  const char* text;
  const char* title;
  int16_t kind;
  const Icon* icon;
};
inline MessageBoxHook& messageBoxHook = toolkitState.messageBoxHook;

int16_t messageBox(const char* text, const char* title, int16_t kind, const Icon& icon);
int16_t messageBoxAt(int16_t cx, int16_t cy, const char* text, const char* title, int16_t kind,
                     const Icon& icon);

// Title, icon and button may be null; the button is placed and drawn by the box.
BoxHandle openStatusBox(const char* text, const char* title, const Icon* icon, Button* button);
void closeStatusBox(BoxHandle handle);

BoxHandle openPanelWindow(int16_t cx, int16_t cy, int16_t width, int16_t height, const char* title);
// Returns nullptr so that callers can clear their handle with the result.
BoxHandle closePanelWindow(BoxHandle handle);
void drawPanelWindow(int16_t cx, int16_t cy, int16_t width, int16_t height, const char* title);

/// A panel window for a scope: the screen under it comes back when it goes,
/// or earlier with close() (before a box that must not sit on the panel).
class PanelWindow {
 public:
  PanelWindow(int16_t cx, int16_t cy, int16_t width, int16_t height, const char* title)
      : handle_(openPanelWindow(cx, cy, width, height, title)) {}
  ~PanelWindow() { close(); }
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;
  /// false when the screen under it could not be saved (nothing was drawn).
  explicit operator bool() const { return handle_ != nullptr; }
  void close() {
    if (handle_ != nullptr) handle_ = closePanelWindow(handle_);
  }

 private:
  BoxHandle handle_;
};

void showOutOfMemoryBox();
