#pragma once
// The SDL2 window presenter and the mapping of SDL events to BIOS keys.

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/host_script.h"

struct Presenter;
/// The row of the presenter table (platform/window_host.h) for this window.
extern const Presenter SDL_WINDOW_PRESENTER;

/// What the mapping remembers between events.
struct SdlKeyState {
  bool suppressText = false;  // the key down already gave the key
  uint8_t lastScan = 0;       // scan code of the last key down, for its text
  uint8_t shiftFlags = 0;     // as the last key event left them
};

constexpr int SDL_MAX_KEYS_PER_EVENT = 32;

/// BIOS shift flags for SDL modifier state.
uint8_t sdlShiftFlags(uint16_t mod);
/// BIOS scan code (US layout, set 1) of an SDL scan code; 0 when it has none.
uint8_t sdlBiosScan(SDL_Scancode scancode);
/// Maps one SDL event to at most SDL_MAX_KEYS_PER_EVENT host keys; returns how many.
int sdlMapEvent(const SDL_Event& event, SdlKeyState& state, HostKey* out);

/// The largest scale up to wanted (at least 1) whose 640 x 480 window fits
/// an area of width x height pixels.
int sdlFittingScale(int wanted, int width, int height);

/// The scale of a window when none is given.
constexpr int SDL_DEFAULT_SCALE = 2;

/// Opens the window (640 x 480 times scale, reduced to what fits the
/// display, which it then says on stderr; scale 0 is the default, reduced
/// without a word); false with a reason when no display can be opened.
bool sdlPresenterOpen(int scale, std::string& error);
void sdlPresenterClose();
bool sdlPresenterIsOpen();
/// Handles every pending event.
void sdlPresenterPump();
/// Waits up to timeout_ms for an event and handles it (and those after it).
void sdlPresenterWait(uint32_t timeout_ms);
/// Shows the framebuffer when it changed; rateLimited keeps to about 60 Hz.
void sdlPresenterRefresh(bool rateLimited);
/// Real-clock time at which a pending change may be shown, or HOST_NO_DEADLINE.
uint64_t sdlPresenterDueMs();
/// Uploads the framebuffer and renders it without showing it (tests read the
/// renderer back before presenting).
void sdlPresenterRender();
SDL_Renderer* sdlPresenterRenderer();
/// Alt+Enter: full screen, or back to the window as it was. Without a window
/// manager the window covers the display itself, without borders.
void sdlPresenterToggleFullscreen();
bool sdlPresenterIsFullscreen();
SDL_Window* sdlPresenterWindow();
