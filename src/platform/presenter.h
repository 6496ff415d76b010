#pragma once
// Presenters: the ways the framebuffer is shown and host events come in. The
// window host lists them in its presenter table (platform/window_host.h); the
// headless one lives here, so that everything below the window host runs with
// no display library at all.

#include <cstdint>
#include <span>
#include <string>

/// One presenter. Every routine is set; a presenter with nothing to do in a
/// routine gives one that does nothing. A second host (a framebuffer, a
/// browser canvas) is one more record of this kind and one row of the table.
struct Presenter {
  /// The name the start-up chooses by ("window", "headless").
  const char* name;
  /// Whether this presenter can work on this machine at all; cheap, opens nothing.
  bool (*available)();
  /// Opens it for 640 x 480 times scale; false with a reason when it cannot.
  bool (*create)(int scale, std::string& error);
  /// Closes it and whatever host library it opened.
  void (*destroy)();
  /// Shows the framebuffer when it changed; rateLimited keeps to about 60 Hz.
  void (*present)(bool rateLimited);
  /// Handles every pending host event (keys, a closed window).
  void (*pump)();
  /// Waits up to timeout_ms for a host event or a wake, handling what arrives.
  void (*wait)(uint32_t timeout_ms);
  /// Ends a wait early; may be called from any thread (a key was fed).
  void (*wake)();
  /// Real-clock time at which a pending change may be shown, or HOST_NO_DEADLINE.
  uint64_t (*dueMs)();
};

/// No window: waits sleep until their time or a wake; nothing is shown.
extern const Presenter HEADLESS_PRESENTER;

/// What the window host gives the start-up (platformMain).
struct PlatformHost {
  /// Tried in order when a window is wanted; --headless and a scripted run
  /// without a display take the row named "headless".
  std::span<const Presenter* const> presenters;
  /// Writes the screen to a picture file for the script's shot command.
  bool (*writeScreenshot)(const char* hostPath);
};

/// The presenter the host services use; the headless one until another is made
/// current. presenterUse does not create it (the caller did), and nullptr goes
/// back to the headless one.
const Presenter& presenterCurrent();
void presenterUse(const Presenter* presenter);

/// The row of that name, or nullptr.
const Presenter* presenterByName(std::span<const Presenter* const> table, const char* name);
