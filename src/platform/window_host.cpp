// The presenter table. A new host (a framebuffer, a browser canvas) is one
// presenter file listed in kvor_window and one row here, before headless.

#include "platform/window_host.h"

#include "platform/host_sdl.h"
#include "platform/presenter.h"
#include "platform/video_png.h"

namespace {

const Presenter* const PRESENTERS[] = {
    &SDL_WINDOW_PRESENTER,
    &HEADLESS_PRESENTER,
};

const PlatformHost WINDOW_HOST = {
    .presenters = PRESENTERS,
    .writeScreenshot = videoWritePng,
};

}  // namespace

const PlatformHost& windowHost() {
  return WINDOW_HOST;
}
