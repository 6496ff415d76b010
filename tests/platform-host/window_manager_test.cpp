// Alt+Enter on an X server of the test's own, without a window manager and
// under one: full screen covers the display, and the way back gives the
// window its size and place again.

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "host_fixture.h"
#include "support/temp_drive.h"
#include "platform/host_sdl.h"

namespace {

bool onPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// An X server on a display number of its own choosing, and a window manager.
class OwnDisplay : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (tools/deps.sh installs xvfb)";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
    // The window library reads DISPLAY when its video starts: other tests of
    // this process may have started it on the outer display.
    SDL_Quit();
    const char* old = std::getenv("DISPLAY");
    if (old) oldDisplay = old;
    setenv("DISPLAY", display.c_str(), 1);
#ifdef __SANITIZE_ADDRESS__
    __lsan_disable();
#endif
  }
  void TearDown() override {
    sdlPresenterClose();
    SDL_Quit();
#ifdef __SANITIZE_ADDRESS__
    __lsan_enable();
#endif
    stop(manager);
    stop(server);
    if (!oldDisplay.empty())
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
    HostTest::TearDown();
  }
  // Starts openbox and waits until it has started: it runs its startup
  // command only then (a window mapped while it still starts up may never
  // be managed, and the window library would wait for it for ever).
  void startOpenbox() {
    if (!onPath("openbox")) GTEST_SKIP() << "openbox is not installed (tools/deps.sh installs it)";
    const std::filesystem::path ready = work.path() / "openbox-ready";
    manager = spawn({"openbox", "--startup", "touch " + ready.string()});
    for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(ready)) << "openbox did not start on " << display;
  }
  // Pumps the window until its place holds what placed() wants.
  template <typename Condition>
  bool pumpUntil(Condition placed) {
    for (int i = 0; i < 2000; ++i) {
      sdlPresenterPump();
      if (placed()) return true;
      SDL_Delay(5);
    }
    return false;
  }
  void roundTrip() {
    std::string error;
    ASSERT_TRUE(sdlPresenterOpen(2, error)) << error;
    SDL_Window* w = sdlPresenterWindow();
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display), 0);
    auto place = [w] {
      SDL_Rect r{};
      SDL_GetWindowPosition(w, &r.x, &r.y);
      SDL_GetWindowSize(w, &r.w, &r.h);
      return r;
    };
    // A manager frames the window once it has mapped it.
    if (manager > 0) {
      ASSERT_TRUE(pumpUntil([w] {
        int top = 0;
        return SDL_GetWindowBordersSize(w, &top, nullptr, nullptr, nullptr) == 0 && top > 0;
      })) << "the manager did not frame the window";
    }
    const SDL_Rect before = place();
    EXPECT_EQ(before.w, 1280);
    EXPECT_EQ(before.h, 960);
    SDL_Event altEnter{};
    altEnter.type = SDL_KEYDOWN;
    altEnter.key.windowID = SDL_GetWindowID(w);
    altEnter.key.keysym.scancode = SDL_SCANCODE_RETURN;
    altEnter.key.keysym.sym = SDLK_RETURN;
    altEnter.key.keysym.mod = KMOD_LALT;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      SDL_PushEvent(&altEnter);
      sdlPresenterPump();
      EXPECT_TRUE(sdlPresenterIsFullscreen());
      EXPECT_TRUE(pumpUntil([&] {
        const SDL_Rect r = place();
        return r.x == display.x && r.y == display.y && r.w == display.w && r.h == display.h;
      })) << "full screen at " << place().x << "," << place().y << " " << place().w << "x"
          << place().h;
      SDL_PushEvent(&altEnter);
      sdlPresenterPump();
      EXPECT_FALSE(sdlPresenterIsFullscreen());
      EXPECT_TRUE(pumpUntil([&] {
        const SDL_Rect r = place();
        return r.x == before.x && r.y == before.y && r.w == before.w && r.h == before.h;
      })) << "back at " << place().x << "," << place().y << " " << place().w << "x" << place().h
          << " instead of " << before.x << "," << before.y << " " << before.w << "x" << before.h;
    }
    EXPECT_EQ(keyboardWaiting(), 0);  // the key is the host's, not the program's
  }
  pid_t server = -1, manager = -1;
  std::string display, oldDisplay;
  TestDirectory work;
};

TEST_F(OwnDisplay, FullScreenWithoutAWindowManager) {
  roundTrip();
}

TEST_F(OwnDisplay, FullScreenUnderOpenbox) {
  startOpenbox();
  roundTrip();
}

}  // namespace
