// The window presenter: a streaming 32-bit texture filled from the 4-bit
// framebuffer, scaled by an integer factor with the aspect kept, and the
// keyboard events.

#include "platform/host_sdl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/host_internal.h"
#include "platform/kamenicky.h"
#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/video.h"

namespace {

// Shows the 4-bit framebuffer in an SDL window and turns SDL events into keyboard input.
// sdlPresenterOpen creates the one WindowState behind win, and the other presenter calls do
// nothing or give an empty answer while win is null. Pixels pass from the framebuffer to the
// shadow, then to the texture and the window, and two flags spare sdlPresenterRefresh needless
// uploads and drawing. Events go through handleEvent to sdlMapEvent, where SdlKeyState links a
// key-down with the text event that follows it.
constexpr uint64_t PRESENT_INTERVAL_MS = 16;

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool fullscreen = false;
  bool coveredByItself = false;  // full screen without a window manager
  bool framed = false;           // a window manager framed the window
  SDL_Rect restore{};          // where the window was before full screen
  uint32_t seenGeneration = 0;
  bool compareAll = true;  // rows marked before the window opened are not known
  bool textureStale = true;  // the shadow holds pixels not yet uploaded
  bool staleRow[VIDEO_HEIGHT] = {};  // those rows; none marked: all
  // The software renderer keeps the window's picture between presents, so
  // only the rows uploaded since the last drawing are drawn again; anything
  // else (exposed, resized, another renderer) draws the whole picture.
  bool keepsPicture = false;
  bool drawWhole = true;
  bool drawRow[VIDEO_HEIGHT] = {};
  // The columns [drawLeft, drawRight) of a row to draw that changed.
  int16_t drawLeft[VIDEO_HEIGHT] = {};
  int16_t drawRight[VIDEO_HEIGHT] = {};
  int drawnW = 0, drawnH = 0;  // output size of the last drawing
  bool needShow = true;      // the window needs drawing (new pixels, exposed, resized)
  uint64_t lastShowMs = 0;
  // One byte per pixel; the low four bits index shadowArgb.
  uint8_t shadow[VIDEO_WIDTH * VIDEO_HEIGHT] = {};
  uint32_t shadowArgb[16] = {};
  SdlKeyState keys;
};

WindowState* win = nullptr;

void markAllStale() {
  std::fill(std::begin(win->staleRow), std::end(win->staleRow), true);
}

// Adds the columns [left, right) of row y to what the next drawing draws.
void widenDrawing(int y, int left, int right) {
  if (!win->drawRow[y]) {
    win->drawRow[y] = true;
    win->drawLeft[y] = static_cast<int16_t>(left);
    win->drawRight[y] = static_cast<int16_t>(right);
    return;
  }
  win->drawLeft[y] = static_cast<int16_t>(std::min<int>(win->drawLeft[y], left));
  win->drawRight[y] = static_cast<int16_t>(std::max<int>(win->drawRight[y], right));
}

HostKey key(SdlKeyState& state, uint8_t character, uint8_t scan, uint8_t flags) {
  // The key is delivered here, so the text event that SDL may send for the same press must be
  // dropped by mapText, or the character would be typed twice.
  state.suppressText = true;
  return HostKey{HostKeyAction::KEY, KeyStroke{character, scan}, flags};
}

HostKey action(SdlKeyState& state, HostKeyAction what) {
  state.suppressText = true;
  return HostKey{what, KeyStroke{0, 0}, 0};
}

// Keys of the grey block and of the keypad without NumLock.
bool navigationScan(SDL_Scancode sc, bool numLock, uint8_t& scan) {
  switch (sc) {
    case SDL_SCANCODE_HOME:
      scan = 0x47;
      return true;
    case SDL_SCANCODE_UP:
      scan = 0x48;
      return true;
    case SDL_SCANCODE_PAGEUP:
      scan = 0x49;
      return true;
    case SDL_SCANCODE_LEFT:
      scan = 0x4B;
      return true;
    case SDL_SCANCODE_RIGHT:
      scan = 0x4D;
      return true;
    case SDL_SCANCODE_END:
      scan = 0x4F;
      return true;
    case SDL_SCANCODE_DOWN:
      scan = 0x50;
      return true;
    case SDL_SCANCODE_PAGEDOWN:
      scan = 0x51;
      return true;
    case SDL_SCANCODE_INSERT:
      scan = 0x52;
      return true;
    case SDL_SCANCODE_DELETE:
      scan = 0x53;
      return true;
    default:
      break;
  }
  // With NumLock on, the keypad digits are left to the text event, which types them as characters.
  if (numLock) return false;
  switch (sc) {
    case SDL_SCANCODE_KP_7:
      scan = 0x47;
      return true;
    case SDL_SCANCODE_KP_8:
      scan = 0x48;
      return true;
    case SDL_SCANCODE_KP_9:
      scan = 0x49;
      return true;
    case SDL_SCANCODE_KP_4:
      scan = 0x4B;
      return true;
    case SDL_SCANCODE_KP_6:
      scan = 0x4D;
      return true;
    case SDL_SCANCODE_KP_1:
      scan = 0x4F;
      return true;
    case SDL_SCANCODE_KP_2:
      scan = 0x50;
      return true;
    case SDL_SCANCODE_KP_3:
      scan = 0x51;
      return true;
    case SDL_SCANCODE_KP_0:
      scan = 0x52;
      return true;
    case SDL_SCANCODE_KP_PERIOD:
      scan = 0x53;
      return true;
    default:
      return false;
  }
}

// The BIOS codes of navigation keys with Ctrl held.
uint8_t ctrlNavigationScan(uint8_t scan) {
  // Ctrl+Left turns 0x4B into 0x73, for example. Up, Down, Ins and Del have no entry and keep
  // their plain codes.
  switch (scan) {
    case 0x47:
      return 0x77;
    case 0x49:
      return 0x84;
    case 0x4B:
      return 0x73;
    case 0x4D:
      return 0x74;
    case 0x4F:
      return 0x75;
    case 0x51:
      return 0x76;
    default:
      return scan;
  }
}

// Returns 1 when the key is settled here, or 0 when it is left to a text event. In that case
// lastScan and shiftFlags wait in the state for mapText.
int mapKeyDown(const SDL_KeyboardEvent& e, SdlKeyState& state, HostKey* out) {
  const uint16_t mod = e.keysym.mod;
  const SDL_Scancode sc = e.keysym.scancode;
  const bool ctrl = mod & KMOD_CTRL;
  const bool shift = mod & KMOD_SHIFT;
  const bool alt = mod & KMOD_ALT;
  const uint8_t flags = sdlShiftFlags(mod);
  state.shiftFlags = flags;
  // Clears a flag left by a key that no text event followed, such as F1; otherwise the next letter
  // would be lost.
  state.suppressText = false;
  state.lastScan = sdlBiosScan(sc);
  uint8_t scan = 0;
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      // Alt+Enter is tested before the plain key, so it switches full screen and the program gets
      // no Enter.
      if (alt) return out[0] = action(state, HostKeyAction::TOGGLE_FULLSCREEN), 1;
      return out[0] = key(state, ctrl ? 10 : 13, 0x1C, flags), 1;
    case SDL_SCANCODE_ESCAPE:
      return out[0] = key(state, 27, 0x01, flags), 1;
    case SDL_SCANCODE_BACKSPACE:
      return out[0] = key(state, 8, 0x0E, flags), 1;
    case SDL_SCANCODE_TAB:
      // Shift+Tab has character 0 and is told by its scan code, the same pair as ShiftTab in
      // scripts.
      return out[0] = key(state, shift ? 0 : 9, 0x0F, flags), 1;
    case SDL_SCANCODE_PRINTSCREEN:
      return out[0] = action(state, HostKeyAction::PRINT_SCREEN), 1;
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_CANCEL:
      // Nothing is fed for these keys, as handleEvent ignores SWALLOW.
      return out[0] = action(state, HostKeyAction::SWALLOW), 1;
    default:
      break;
  }
  // Relies on SDL numbering F1 to F10 in sequence: F5 gives 0x3B + 4 = 0x3F.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
    return out[0] = key(state, 0, static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1)), flags), 1;
  if (navigationScan(sc, mod & KMOD_NUM, scan))
    return out[0] = key(state, 0, ctrl ? ctrlNavigationScan(scan) : scan, flags), 1;
  // The letter comes from the keycode, which follows the user's layout, while the scan code
  // follows the physical key.
  const SDL_Keycode sym = e.keysym.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) {
    // Ctrl+C gives 3 - its place in the alphabet. Ctrl together with Alt is left out because
    // Windows reports AltGr that way, and AltGr must still type.
    if (ctrl && !alt)
      return out[0] = key(state, static_cast<uint8_t>(sym - SDLK_a + 1), state.lastScan, flags), 1;
    // Left Alt with a letter gives no character; AltGr (right Alt) still types.
    if ((mod & KMOD_LALT) && !ctrl) return out[0] = key(state, 0, state.lastScan, flags), 1;
  }
  // Digits, punctuation and unmodified letters arrive through mapText, which knows the character
  // that the layout gives.
  return 0;
}

int mapText(const SDL_TextInputEvent& e, SdlKeyState& state, HostKey* out) {
  // The flag covers one text event only, the one that belongs to the key already delivered.
  if (state.suppressText) {
    state.suppressText = false;
    return 0;
  }
  int n = 0;
  size_t length = strnlen(e.text, sizeof e.text);
  uint8_t scan = state.lastScan;
  // decodeUtf8 moves i on, so the loop has no step of its own. Characters beyond
  // SDL_MAX_KEYS_PER_EVENT are dropped.
  for (size_t i = 0; i < length && n < SDL_MAX_KEYS_PER_EVENT;) {
    char32_t c = kam::decodeUtf8(e.text, length, i);
    int code = c == 0xFFFFFFFF ? -1 : kam::fromUnicode(c);
    if (code < 32 || code == 127) continue;  // no Kamenický code, or a control
    HostKey k = hostKeyOfCharacter(static_cast<uint8_t>(code));
    // The pressed key's scan code replaces the US-layout guess. On a German keyboard the key that
    // types z sits where US has y, so it gets 0x15 and not 0x2C.
    if (scan != 0) k.key.scan = scan;
    // The modifiers really held replace the Shift that hostKeyOfCharacter assumes for a US
    // keyboard.
    k.shiftFlags = state.shiftFlags;
    out[n++] = k;
    // Only the first character belongs to the pressed key; later ones keep their US-layout scan
    // codes.
    scan = 0;
  }
  // Text that arrives without a new key-down, as from an input method, must not get the scan code
  // of an old key.
  state.lastScan = 0;
  return n;
}

// How long a window manager may take to answer a full-screen request.
constexpr uint32_t FULLSCREEN_ANSWER_MS = 1000;

// Pumps the window's events until it has the size, or the time is over.
bool waitForWindowSize(SDL_Window* w, int width, int height, uint32_t timeout_ms) {
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    SDL_PumpEvents();
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w, &cw, &ch);
    if (cw == width && ch == height) return true;
    if (SDL_GetTicks() - start >= timeout_ms) return false;
    SDL_Delay(5);
  }
}

// Full screen is asked of the window manager (the desktop full-screen mode),
// which keeps the window's place and size for the way back. Where no manager
// answers (a kiosk X server, Xvfb alone) the window covers the display by
// itself, without borders.
void toggleFullscreen() {
  SDL_Window* w = win->window;
  if (!win->fullscreen) {
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display) != 0) return;
    SDL_GetWindowPosition(w, &win->restore.x, &win->restore.y);
    SDL_GetWindowSize(w, &win->restore.w, &win->restore.h);
    int top = 0, left = 0, bottom = 0, right = 0;
    win->framed = SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0 &&
                  top + left + bottom + right > 0;
    win->coveredByItself =
        SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0 ||
        !waitForWindowSize(w, display.w, display.h, FULLSCREEN_ANSWER_MS);
    if (win->coveredByItself) {
      SDL_SetWindowFullscreen(w, 0);
      SDL_SetWindowBordered(w, SDL_FALSE);
      SDL_SetWindowPosition(w, display.x, display.y);
      SDL_SetWindowSize(w, display.w, display.h);
      SDL_RaiseWindow(w);
    }
    win->fullscreen = true;
  } else {
    if (win->coveredByItself) {
      SDL_SetWindowBordered(w, SDL_TRUE);
    } else {
      SDL_SetWindowFullscreen(w, 0);
      // A manager gives the size back by itself; without one it stays.
      if (win->framed) waitForWindowSize(w, win->restore.w, win->restore.h, FULLSCREEN_ANSWER_MS);
    }
    SDL_SetWindowSize(w, win->restore.w, win->restore.h);
    SDL_SetWindowPosition(w, win->restore.x, win->restore.y);
    win->fullscreen = false;
  }
  win->needShow = true;
}

void handleEvent(const SDL_Event& e) {
  if (e.type == SDL_WINDOWEVENT) {
    switch (e.window.event) {
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        win->needShow = true;
        win->drawWhole = true;
        break;
      default:
        break;
    }
  } else if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
    win->textureStale = win->needShow = win->drawWhole = true;
    markAllStale();
  }
  HostKey keys[SDL_MAX_KEYS_PER_EVENT];
  int n = sdlMapEvent(e, win->keys, keys);
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
    keyboardSetCurrentShiftFlags(win->keys.shiftFlags);
  for (int i = 0; i < n; ++i) {
    switch (keys[i].action) {
      case HostKeyAction::KEY:
        keyboardFeed(keys[i].key, keys[i].shiftFlags);
        break;
      case HostKeyAction::PRINT_SCREEN:
        keyboardPrintScreen();
        break;
      case HostKeyAction::TOGGLE_FULLSCREEN:
        toggleFullscreen();
        break;
      case HostKeyAction::CLOSE:
        hostRequestClose();
        break;
      default:
        break;
    }
  }
}

// Takes the rows of the framebuffer that really differ into the shadow:
// idle routines redraw unchanged pixels on every pass, and a new sample
// changes only the rows its curves cross.
void takeFramebuffer() {
  uint32_t generation = videoGeneration();
  if (generation == win->seenGeneration) return;
  win->seenGeneration = generation;
  uint32_t argb[16];
  for (int k = 0; k < 16; ++k) argb[k] = videoShownArgb(k);
  if (std::memcmp(argb, win->shadowArgb, sizeof argb) != 0) {
    std::memcpy(win->shadowArgb, argb, sizeof argb);
    markAllStale();
    win->textureStale = win->needShow = win->drawWhole = true;
  }
  int top = 0, bottom = VIDEO_HEIGHT;
  videoTakeMarkedRows(top, bottom);
  if (win->compareAll) {
    top = 0;
    bottom = VIDEO_HEIGHT;
    win->compareAll = false;
  }
  const uint8_t* pixels = videoPixels();
  for (int y = top; y < bottom; ++y) {
    const uint8_t* src = pixels + y * VIDEO_WIDTH;
    uint8_t* kept = win->shadow + y * VIDEO_WIDTH;
    if (std::memcmp(src, kept, VIDEO_WIDTH) == 0) continue;
    int left = 0, right = VIDEO_WIDTH;
    while (src[left] == kept[left]) ++left;
    while (src[right - 1] == kept[right - 1]) --right;
    std::memcpy(kept + left, src + left, static_cast<size_t>(right - left));
    widenDrawing(y, left, right);
    win->staleRow[y] = true;
    win->textureStale = win->needShow = true;
  }
}

// Calls each(first, count) for every run of marked rows, and clears them.
template <typename Each>
void forEachRun(bool (&rows)[VIDEO_HEIGHT], Each each) {
  for (int y = 0; y < VIDEO_HEIGHT;) {
    if (!rows[y]) {
      ++y;
      continue;
    }
    int end = y;
    while (end < VIDEO_HEIGHT && rows[end]) rows[end++] = false;
    each(y, end - y);
    y = end;
  }
}

// Uploads the runs of rows that changed; with none marked, all of them.
void upload() {
  if (std::find(std::begin(win->staleRow), std::end(win->staleRow), true) ==
      std::end(win->staleRow))
    markAllStale();
  bool someLeft = false;
  forEachRun(win->staleRow, [&someLeft](int first, int count) {
    const SDL_Rect band{0, first, VIDEO_WIDTH, count};
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(win->texture, &band, &target, &pitch) != 0) {
      // Tried again at the next drawing.
      std::fill(win->staleRow + first, win->staleRow + first + count, true);
      someLeft = true;
      return;
    }
    for (int y = first; y < first + count; ++y) {
      auto* row =
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + (y - first) * pitch);
      const uint8_t* src = win->shadow + y * VIDEO_WIDTH;
      for (int x = 0; x < VIDEO_WIDTH; ++x) row[x] = win->shadowArgb[src[x] & 15];
      if (!win->drawRow[y]) widenDrawing(y, 0, VIDEO_WIDTH);
    }
    SDL_UnlockTexture(win->texture);
  });
  win->textureStale = someLeft;
}

void render() {
  if (win->textureStale) upload();
  // Only a window larger than the scaled screen has borders to clear; a
  // software renderer pays for every cleared pixel.
  int outW = 0, outH = 0;
  float scaleX = 1, scaleY = 1;
  SDL_GetRendererOutputSize(win->renderer, &outW, &outH);
  SDL_RenderGetScale(win->renderer, &scaleX, &scaleY);
  const bool bordered = outW != static_cast<int>(VIDEO_WIDTH * scaleX) ||
                        outH != static_cast<int>(VIDEO_HEIGHT * scaleY);
  const bool whole = win->drawWhole || !win->keepsPicture || bordered || outW != win->drawnW ||
                     outH != win->drawnH;
  if (whole) {
    if (bordered) {
      SDL_SetRenderDrawColor(win->renderer, 0, 0, 0, 255);
      SDL_RenderClear(win->renderer);
    }
    SDL_RenderCopy(win->renderer, win->texture, nullptr, nullptr);
    std::fill(std::begin(win->drawRow), std::end(win->drawRow), false);
  } else {
    forEachRun(win->drawRow, [](int first, int count) {
      int left = VIDEO_WIDTH, right = 0;
      for (int y = first; y < first + count; ++y) {
        left = std::min<int>(left, win->drawLeft[y]);
        right = std::max<int>(right, win->drawRight[y]);
      }
      const SDL_Rect area{left, first, right - left, count};
      SDL_RenderCopy(win->renderer, win->texture, &area, &area);
    });
  }
  win->drawWhole = false;
  win->drawnW = outW;
  win->drawnH = outH;
}

}  // namespace

// The two Shift keys keep separate flags, while left and right Ctrl share one, and so do both Alt
// keys.
uint8_t sdlShiftFlags(uint16_t mod) {
  uint8_t flags = 0;
  if (mod & KMOD_RSHIFT) flags |= SHIFT_RIGHT;
  if (mod & KMOD_LSHIFT) flags |= SHIFT_LEFT;
  if (mod & KMOD_CTRL) flags |= SHIFT_CTRL;
  if (mod & KMOD_ALT) flags |= SHIFT_ALT;
  if (mod & KMOD_NUM) flags |= 0x20;
  if (mod & KMOD_CAPS) flags |= 0x40;
  return flags;
}

// Maps the physical key, whatever the layout. The result is 0 for a key without an entry, which
// mapText reads as no scan code known. Some keys share a code, such as Home and keypad 7 with
// 0x47.
uint8_t sdlBiosScan(SDL_Scancode sc) {
  // Letters in SDL order a..z.
  static const uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  // SDL numbers letters alphabetically, but the BIOS codes follow the keyboard rows, hence a
  // table.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return LETTERS[sc - SDL_SCANCODE_A];
  // SDL puts 0 after 9, as the keyboard does, so 0 gives 0x02 + 9 = 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
    return static_cast<uint8_t>(0x02 + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
    return static_cast<uint8_t>(0x3B + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    case SDL_SCANCODE_ESCAPE:
      return 0x01;
    case SDL_SCANCODE_MINUS:
      return 0x0C;
    case SDL_SCANCODE_EQUALS:
      return 0x0D;
    case SDL_SCANCODE_BACKSPACE:
      return 0x0E;
    case SDL_SCANCODE_TAB:
      return 0x0F;
    case SDL_SCANCODE_LEFTBRACKET:
      return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 0x1B;
    case SDL_SCANCODE_RETURN:
      return 0x1C;
    case SDL_SCANCODE_KP_ENTER:
      return 0x1C;
    case SDL_SCANCODE_LCTRL:
      return 0x1D;
    case SDL_SCANCODE_SEMICOLON:
      return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
      return 0x28;
    case SDL_SCANCODE_GRAVE:
      return 0x29;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_BACKSLASH:
      return 0x2B;
    case SDL_SCANCODE_COMMA:
      return 0x33;
    case SDL_SCANCODE_PERIOD:
      return 0x34;
    case SDL_SCANCODE_SLASH:
      return 0x35;
    case SDL_SCANCODE_KP_DIVIDE:
      return 0x35;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY:
      return 0x37;
    case SDL_SCANCODE_LALT:
      return 0x38;
    case SDL_SCANCODE_SPACE:
      return 0x39;
    case SDL_SCANCODE_CAPSLOCK:
      return 0x3A;
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return 0x45;
    case SDL_SCANCODE_SCROLLLOCK:
      return 0x46;
    case SDL_SCANCODE_KP_7:
      return 0x47;
    case SDL_SCANCODE_KP_8:
      return 0x48;
    case SDL_SCANCODE_KP_9:
      return 0x49;
    case SDL_SCANCODE_KP_MINUS:
      return 0x4A;
    case SDL_SCANCODE_KP_4:
      return 0x4B;
    case SDL_SCANCODE_KP_5:
      return 0x4C;
    case SDL_SCANCODE_KP_6:
      return 0x4D;
    case SDL_SCANCODE_KP_PLUS:
      return 0x4E;
    case SDL_SCANCODE_KP_1:
      return 0x4F;
    case SDL_SCANCODE_KP_2:
      return 0x50;
    case SDL_SCANCODE_KP_3:
      return 0x51;
    case SDL_SCANCODE_KP_0:
      return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
      return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 0x56;
    case SDL_SCANCODE_F11:
      return 0x57;
    case SDL_SCANCODE_F12:
      return 0x58;
    case SDL_SCANCODE_HOME:
      return 0x47;
    case SDL_SCANCODE_UP:
      return 0x48;
    case SDL_SCANCODE_PAGEUP:
      return 0x49;
    case SDL_SCANCODE_LEFT:
      return 0x4B;
    case SDL_SCANCODE_RIGHT:
      return 0x4D;
    case SDL_SCANCODE_END:
      return 0x4F;
    case SDL_SCANCODE_DOWN:
      return 0x50;
    case SDL_SCANCODE_PAGEDOWN:
      return 0x51;
    case SDL_SCANCODE_INSERT:
      return 0x52;
    case SDL_SCANCODE_DELETE:
      return 0x53;
    default:
      return 0;
  }
}

// Works only on the given state and out, so it needs no open window. It returns the number of keys
// written, and out must have room for SDL_MAX_KEYS_PER_EVENT.
int sdlMapEvent(const SDL_Event& event, SdlKeyState& state, HostKey* out) {
  switch (event.type) {
    case SDL_QUIT:
      out[0] = HostKey{HostKeyAction::CLOSE, KeyStroke{0, 0}, 0};
      return 1;
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_CLOSE) return 0;
      out[0] = HostKey{HostKeyAction::CLOSE, KeyStroke{0, 0}, 0};
      return 1;
    case SDL_KEYDOWN:
      return mapKeyDown(event.key, state, out);
    case SDL_KEYUP:
      // A release yields no key but must update the flags, or a released Shift would seem still
      // held.
      state.shiftFlags = sdlShiftFlags(event.key.keysym.mod);
      return 0;
    case SDL_TEXTINPUT:
      return mapText(event.text, state, out);
    default:
      return 0;
  }
}

// Lowers the scale until both sides fit: 3 wanted on 1366 x 736 fails on width, 2 fails on height
// (960), so the result is 1. It never goes below 1, even if that does not fit either.
int sdlFittingScale(int wanted, int width, int height) {
  int scale = wanted;
  while (scale > 1 && (VIDEO_WIDTH * scale > width || VIDEO_HEIGHT * scale > height)) --scale;
  return scale < 1 ? 1 : scale;
}

void sdlPresenterToggleFullscreen() {
  if (win) toggleFullscreen();
}

bool sdlPresenterIsFullscreen() {
  return win && win->fullscreen;
}

bool sdlPresenterOpen(int scale, std::string& error) {
  if (win) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Without any display SDL falls back to drivers that show nothing; those
  // count as no display unless asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
      !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
    error = std::string("only the ") + driver + " video driver is available";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // An integer-scaled 640 x 480 picture that changes a few times a second is
  // cheap on the CPU. SDL's own software renderer on a plain window surface
  // costs far less than GL does where GL itself runs in software (Xvfb, remote
  // desktops): 2 % of a core idle against 5 %. SDL_RENDER_DRIVER and
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still choose otherwise.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // The usable area leaves out panels; the margin is for the title bar.
  constexpr int TITLE_BAR_MARGIN = 32;
  SDL_Rect usable{};
  const bool scaleGiven = scale != 0;
  if (!scaleGiven) scale = SDL_DEFAULT_SCALE;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    int fitting = sdlFittingScale(scale, usable.w, usable.h - TITLE_BAR_MARGIN);
    if (fitting < scale) {
      // Only the user's own value is worth a word; the default fits quietly.
      if (scaleGiven)
        std::fprintf(stderr, "kvor: --scale %d does not fit the display (%d x %d); using %d\n",
                   scale, usable.w, usable.h, fitting);
      scale = fitting;
    }
  }
  win = new WindowState;
  win->window = SDL_CreateWindow("KVOR", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 VIDEO_WIDTH * scale, VIDEO_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
  if (win->window) {
    win->renderer = SDL_CreateRenderer(win->window, -1, 0);
    if (!win->renderer) win->renderer = SDL_CreateRenderer(win->window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (win->renderer) {
    SDL_RenderSetLogicalSize(win->renderer, VIDEO_WIDTH, VIDEO_HEIGHT);
    SDL_RenderSetIntegerScale(win->renderer, SDL_TRUE);
    // Without alpha, and in the window's own layout where that is one of
    // the two the upload writes, the scaled copy needs no conversion.
    const uint32_t format = SDL_GetWindowPixelFormat(win->window) == SDL_PIXELFORMAT_ARGB8888
                                ? SDL_PIXELFORMAT_ARGB8888
                                : SDL_PIXELFORMAT_RGB888;
    win->texture = SDL_CreateTexture(win->renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                     VIDEO_WIDTH, VIDEO_HEIGHT);
    if (win->texture) SDL_SetTextureBlendMode(win->texture, SDL_BLENDMODE_NONE);
    SDL_RendererInfo info{};
    win->keepsPicture = SDL_GetRendererInfo(win->renderer, &info) == 0 &&
                        (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  if (!win->texture) {
    error = SDL_GetError();
    sdlPresenterClose();
    return false;
  }
  SDL_SetWindowMinimumSize(win->window, VIDEO_WIDTH / 2, VIDEO_HEIGHT / 2);
  SDL_StartTextInput();
  win->seenGeneration = videoGeneration() - 1;
  takeFramebuffer();
  win->textureStale = win->needShow = true;
  return true;
}

// Also serves a failed open, so each object is tested. They go in reverse order of creation,
// because the texture belongs to the renderer and the renderer to the window.
void sdlPresenterClose() {
  if (!win) return;
  if (win->texture) SDL_DestroyTexture(win->texture);
  if (win->renderer) SDL_DestroyRenderer(win->renderer);
  if (win->window) SDL_DestroyWindow(win->window);
  delete win;
  win = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool sdlPresenterIsOpen() {
  return win != nullptr;
}

// win is tested again before each event, so the loop ends if handling one closes the window.
void sdlPresenterPump() {
  if (!win) return;
  SDL_Event e;
  while (win && SDL_PollEvent(&e)) handleEvent(e);
}

void sdlPresenterWait(uint32_t timeout_ms) {
  if (!win) return;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(timeout_ms))) {
    // The wait has already taken this event off the queue, so it is handled before the rest are
    // drained.
    handleEvent(e);
    sdlPresenterPump();
  }
}

void sdlPresenterRefresh(bool rateLimited) {
  if (!win) return;
  takeFramebuffer();
  if (!win->needShow) return;
  uint64_t now = clockRealMs();
  // needShow stays set when a frame is held back, so a later call shows it. sdlPresenterDueMs
  // tells when that may be.
  if (rateLimited && now < win->lastShowMs + PRESENT_INTERVAL_MS) return;
  render();
  SDL_RenderPresent(win->renderer);
  win->needShow = false;
  win->lastShowMs = now;
}

// The time at which a rate-limited refresh would draw, or HOST_NO_DEADLINE when nothing is
// waiting. It may already be past if the window has been still for a while.
uint64_t sdlPresenterDueMs() {
  if (!win) return HOST_NO_DEADLINE;
  takeFramebuffer();
  return win->needShow ? win->lastShowMs + PRESENT_INTERVAL_MS : HOST_NO_DEADLINE;
}

// Draws without presenting and leaves needShow alone, so a picture that is due is still shown by
// the next refresh.
void sdlPresenterRender() {
  if (!win) return;
  takeFramebuffer();
  render();
}

// The presenter keeps ownership; the pointer is valid only until sdlPresenterClose.
SDL_Renderer* sdlPresenterRenderer() {
  return win ? win->renderer : nullptr;
}

SDL_Window* sdlPresenterWindow() {
  return win ? win->window : nullptr;
}

namespace {

bool windowAvailable() {
  return SDL_GetNumVideoDrivers() > 0;
}

bool windowCreate(int scale, std::string& error) {
  // SDL would turn the stop signals into a closed window, which asks first.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdlPresenterOpen(scale, error)) return true;
  SDL_Quit();
  return false;
}

void windowDestroy() {
  sdlPresenterClose();
  SDL_Quit();
}

// Keys reach the window as SDL events, which end its wait by themselves.
void windowWake() {}

}  // namespace

const Presenter SDL_WINDOW_PRESENTER = {
    .name = "window",
    .available = windowAvailable,
    .create = windowCreate,
    .destroy = windowDestroy,
    .present = sdlPresenterRefresh,
    .pump = sdlPresenterPump,
    .wait = sdlPresenterWait,
    .wake = windowWake,
    .dueMs = sdlPresenterDueMs,
};
