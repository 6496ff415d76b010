// The SDL2 window, for real: needs a display (tools/run-tests gives it Xvfb).

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host_fixture.h"
#include "platform/host_sdl.h"
#include "platform/presenter.h"

namespace {

// Drives the SDL2 presenter with a real window at scale 2 and checks its output from both sides.
// On the drawing side, tests write colour numbers into the framebuffer, set DAC registers, mark
// what changed, render, and compare the pixels read back from the renderer. On the input side,
// they push made-up SDL events and look at the close request, the keyboard buffer or the
// full-screen state that results. The presenter is a single global shared by the tests, so the
// fixture creates and installs it before each one and uninstalls and destroys it afterwards.
// Without a display the test bodies are skipped.
class WindowTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ignoreHostLibraryLeaks(true);
    std::string error;
    // A skip in SetUp keeps the test body from running, but googletest still calls TearDown, so
    // destroy() also runs after a create() that failed.
    if (!SDL_WINDOW_PRESENTER.create(2, error)) GTEST_SKIP() << "no display: " << error;
    presenterUse(&SDL_WINDOW_PRESENTER);
  }
  void TearDown() override {
    // The presenter is uninstalled before it is destroyed, so nothing can present through it once
    // its window is gone.
    presenterUse(nullptr);
    SDL_WINDOW_PRESENTER.destroy();
    ignoreHostLibraryLeaks(false);
    HostTest::TearDown();
  }

  // Reads what the renderer holds, in output pixels.
  std::vector<uint32_t> readBack(int& w, int& h) {
    SDL_Renderer* r = sdlPresenterRenderer();
    SDL_GetRendererOutputSize(r, &w, &h);
    // Rows are packed without padding, which matches the pitch of w * 4 bytes given below; pixel
    // (x, y) is therefore at y * w + x.
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    // A failed read gives an empty vector, so callers must check for that before they index it.
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) != 0)
      px.clear();
    return px;
  }
};

TEST_F(WindowTest, ShowsTheFramebufferInThePaletteColoursScaledByTwo) {
  videoSetMode(VIDEO_MODE_VGA12);
  // DAC components have six bits, 0 to 63, so a full 63 must come out as 0xFF in the window.
  videoWriteDac(videoDacRegisterOfColour(1), DacEntry{63, 0, 0});
  videoWriteDac(videoDacRegisterOfColour(6), DacEntry{0, 63, 0});
  videoWriteDac(videoDacRegisterOfColour(15), DacEntry{10, 20, 63});
  uint8_t* p = videoPixels();
  p[0] = 1;                         // top-left
  // Column 20, row 10 in the framebuffer becomes the 2 by 2 block starting at (40, 20) in the
  // window.
  p[10 * VIDEO_WIDTH + 20] = 6;     // uses DAC register 20
  p[479 * VIDEO_WIDTH + 639] = 15;  // bottom-right
  videoMarkDirty();
  platformPresent();  // pumps the window's first events
  sdlPresenterRender();
  int w = 0, h = 0;
  std::vector<uint32_t> px = readBack(w, h);
  ASSERT_FALSE(px.empty()) << SDL_GetError();
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 960);
  // The mask drops the alpha byte. px and w are captured by reference, so the same lambda reads
  // the newer picture after each later readBack.
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      EXPECT_EQ(at(dx, dy), 0xFF0000u);
      EXPECT_EQ(at(40 + dx, 20 + dy), 0x00FF00u);
      // The 10 and 20 of this colour are not full scale, so the expected value comes from
      // videoShownArgb instead of a literal.
      EXPECT_EQ(at(1278 + dx, 958 + dy), videoShownArgb(15) & 0xFFFFFF);
    }
  // One window pixel past each block belongs to the next framebuffer pixel, which is still 0; a
  // colour here would mean the scaling smears or is too wide.
  EXPECT_EQ(at(2, 0), 0u);
  EXPECT_EQ(at(42, 20), 0u);

  // A palette change alone shows up too, and blanking shows black.
  videoWriteDac(videoDacRegisterOfColour(1), DacEntry{0, 0, 63});
  sdlPresenterRender();
  px = readBack(w, h);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(at(1, 1), 0x0000FFu);
  // The mask is ANDed with the colour's register number, so 0 sends each pixel to register 0,
  // which is black here.
  videoSetPixelMask(0);
  sdlPresenterRender();
  px = readBack(w, h);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(at(1, 1), 0u);
  EXPECT_EQ(at(40, 20), 0u);
  videoSetPixelMask(0xFF);
}

// Only the rows that changed go up again; the rest keep what they showed.
TEST_F(WindowTest, ChangedRowsReachTheWindowAndTheOthersStay) {
  videoSetMode(VIDEO_MODE_VGA12);
  uint8_t* p = videoPixels();
  p[5 * VIDEO_WIDTH + 5] = 14;
  videoMarkDirty();
  sdlPresenterRender();
  // Two rows far apart change while row 5 does not, so the later check of colour 14 shows that the
  // first drawing survived.
  p[200 * VIDEO_WIDTH + 100] = 12;
  p[300 * VIDEO_WIDTH + 639] = 9;
  videoMarkDirty();
  sdlPresenterRender();
  int w = 0, h = 0;
  std::vector<uint32_t> px = readBack(w, h);
  ASSERT_FALSE(px.empty()) << SDL_GetError();
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 10), videoShownArgb(14) & 0xFFFFFF);
  EXPECT_EQ(at(201, 401), videoShownArgb(12) & 0xFFFFFF);
  // These odd coordinates are the far corner of a block: 639 * 2 + 1 = 1279 and 300 * 2 + 1 = 601.
  EXPECT_EQ(at(1279, 601), videoShownArgb(9) & 0xFFFFFF);
  EXPECT_EQ(at(203, 401), videoShownArgb(0) & 0xFFFFFF);
  // A row drawn back to what it was shows that too.
  p[200 * VIDEO_WIDTH + 100] = 0;
  videoMarkDirty();
  sdlPresenterRender();
  px = readBack(w, h);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(at(201, 401), videoShownArgb(0) & 0xFFFFFF);
  EXPECT_EQ(at(1279, 601), videoShownArgb(9) & 0xFFFFFF);
  EXPECT_EQ(at(10, 10), videoShownArgb(14) & 0xFFFFFF);
}

// Random areas changed and marked by their rows, now and then a colour of
// the palette: after every drawing the window shows exactly the framebuffer.
TEST_F(WindowTest, DrawnAreasAlwaysShowTheWholeFramebuffer) {
  videoSetMode(VIDEO_MODE_VGA12);
  // A fixed seed repeats the same sequence on a given C library, so a failing round can be run
  // again.
  std::srand(11);
  uint8_t* p = videoPixels();
  for (int round = 0; round < 40; ++round) {
    // Counting down to 0 inclusive gives one to four areas a round, never none.
    for (int area = std::rand() % 4; area >= 0; --area) {
      const int x = std::rand() % VIDEO_WIDTH, y = std::rand() % VIDEO_HEIGHT;
      const int w = 1 + std::rand() % (VIDEO_WIDTH - x), h = 1 + std::rand() % 40;
      // An area may reach past the last row: y = 470 with h = 40 would end at 510 and is cut to
      // 480. The width needs no cut, as w is at most VIDEO_WIDTH - x.
      const int bottom = std::min(y + h, VIDEO_HEIGHT);
      const auto colour = static_cast<uint8_t>(std::rand() % 16);
      for (int r = y; r < bottom; ++r) std::memset(p + r * VIDEO_WIDTH + x, colour, w);
      // Both row numbers are inclusive, hence bottom - 1.
      videoMarkRows(y, bottom - 1);
    }
    // Rounds 8, 17, 26 and 35 also change a palette entry, which can recolour pixels outside the
    // marked rows.
    if (round % 9 == 8)
      videoWriteDac(videoDacRegisterOfColour(std::rand() % 16),
                    DacEntry{uint8_t(std::rand() % 64), uint8_t(std::rand() % 64), 0});
    sdlPresenterRender();
    int w = 0, h = 0;
    std::vector<uint32_t> px = readBack(w, h);
    ASSERT_FALSE(px.empty()) << SDL_GetError();
    ASSERT_EQ(w, 2 * VIDEO_WIDTH);
    for (int y = 0; y < VIDEO_HEIGHT; ++y)
      for (int x = 0; x < VIDEO_WIDTH; ++x) {
        const uint32_t want = videoShownArgb(p[y * VIDEO_WIDTH + x]) & 0xFFFFFF;
        // Samples the lower right pixel of each 2 by 2 block, so a block drawn only in its first
        // row or column is noticed.
        const uint32_t shown = px[static_cast<size_t>(2 * y + 1) * w + 2 * x + 1] & 0xFFFFFF;
        ASSERT_EQ(shown, want) << "round " << round << " at " << x << "," << y;
      }
  }
}

TEST_F(WindowTest, ClosingTheWindowBecomesTheCloseRequest) {
  platformClearCloseRequest();
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  // The event carries the window's own ID, as a real one from SDL would.
  close.window.windowID = SDL_GetWindowID(sdlPresenterWindow());
  SDL_PushEvent(&close);
  platformPresent();
  EXPECT_TRUE(platformCloseRequested());
  platformClearCloseRequest();
}

TEST_F(WindowTest, KeyEventsFeedTheBuffer) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.windowID = SDL_GetWindowID(sdlPresenterWindow());
  down.key.keysym.scancode = SDL_SCANCODE_F10;
  down.key.keysym.sym = SDLK_F10;
  SDL_PushEvent(&down);
  down.key.keysym.scancode = SDL_SCANCODE_Q;
  down.key.keysym.sym = SDLK_q;
  SDL_PushEvent(&down);  // a character key gives its key through the text event
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  text.text.windowID = down.key.windowID;
  text.text.text[0] = 'q';
  SDL_PushEvent(&text);
  EXPECT_TRUE(keyboardCheck());
  // Three events make two keystrokes: F10 from its key event alone, Q from its key and text events
  // together.
  ASSERT_EQ(keyboardWaiting(), 2);
  KeyStroke f10 = keyboardRead();
  // A key without a character reads as character 0, and only the scan code tells which key it was.
  EXPECT_EQ(f10.character, 0);
  EXPECT_EQ(f10.scan, 0x44);
  KeyStroke q = keyboardRead();
  EXPECT_EQ(q.character, 'q');
  EXPECT_EQ(q.scan, 0x10);
}

}  // namespace

namespace {

// Alt+Enter covers the display without a window manager (Xvfb has none) and
// a second Alt+Enter gives the window back its size (window_manager_test.cpp
// has the round trip under a manager too).
TEST_F(WindowTest, AltEnterTogglesFullScreenAndRestores) {
  SDL_Window* w = sdlPresenterWindow();
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  SDL_Rect display{};
  ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &display), 0);
  SDL_Event altEnter{};
  altEnter.type = SDL_KEYDOWN;
  altEnter.key.windowID = SDL_GetWindowID(w);
  altEnter.key.keysym.scancode = SDL_SCANCODE_RETURN;
  altEnter.key.keysym.sym = SDLK_RETURN;
  altEnter.key.keysym.mod = KMOD_LALT;

  SDL_PushEvent(&altEnter);
  // Only the pump runs here, so the switch must happen while events are handled, without a frame
  // being drawn.
  sdlPresenterPump();
  EXPECT_TRUE(sdlPresenterIsFullscreen());
  int x = -1, y = -1, fullWidth = 0, fullHeight = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &fullWidth, &fullHeight);
  EXPECT_EQ(x, display.x);
  EXPECT_EQ(y, display.y);
  EXPECT_EQ(fullWidth, display.w);
  EXPECT_EQ(fullHeight, display.h);
  EXPECT_EQ(keyboardWaiting(), 0);  // the key is the host's, not the program's

  SDL_PushEvent(&altEnter);
  sdlPresenterPump();
  EXPECT_FALSE(sdlPresenterIsFullscreen());
  int restoredWidth = 0, restoredHeight = 0;
  SDL_GetWindowSize(w, &restoredWidth, &restoredHeight);
  EXPECT_EQ(restoredWidth, width);
  EXPECT_EQ(restoredHeight, height);
  // The size alone could match while the window is still borderless, so the flags are checked as
  // well.
  EXPECT_FALSE(SDL_GetWindowFlags(w) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

}  // namespace
