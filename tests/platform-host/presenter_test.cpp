// The presenter table: its rows, and which one a run of the start-up uses.

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"
#include "platform/files.h"
#include "platform/presenter.h"
#include "platform/window_host.h"
#include "support/temp_drive.h"

namespace {

TEST(PresenterTable, EveryRowIsCompleteAndHeadlessIsTheLast) {
  const auto table = windowHost().presenters;
  ASSERT_GE(table.size(), 2u);
  std::set<std::string> names;
  for (const Presenter* row : table) {
    // Asserted before the name is used, because SCOPED_TRACE and the set both read it as a string
    // and a null pointer would crash them.
    ASSERT_NE(row->name, nullptr);
    SCOPED_TRACE(row->name);
    // insert() gives false in second when the name is already in the set, so a repeated name fails
    // here on its second row.
    EXPECT_TRUE(names.insert(row->name).second) << "two rows of one name";
    EXPECT_TRUE(row->available && row->create && row->destroy && row->present && row->pump &&
                row->wait && row->wake && row->dueMs);
  }
  EXPECT_EQ(table.back(), &HEADLESS_PRESENTER);
  EXPECT_TRUE(HEADLESS_PRESENTER.available());
  EXPECT_EQ(HEADLESS_PRESENTER.dueMs(), UINT64_MAX) << "headless never has a picture due";
  EXPECT_NE(windowHost().writeScreenshot, nullptr);
}

// What the program saw of the presenter while it ran.
std::string seenPresenter;
// SDL_WasInit(0) returns a mask of all the SDL subsystems that are running, so 0 means that SDL
// was not started.
uint32_t seenSdlSystems = 0;

int presenterProgram() {
  // This runs inside platformMain, so it sees the presenter in use during the run. The 5 is this
  // program's own exit code: getting it back from run() shows that the start-up reached the
  // program instead of ending with its error code 2.
  seenPresenter = presenterCurrent().name;
  seenSdlSystems = SDL_WasInit(0);
  return 5;
}

class PresenterRun : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    seenPresenter.clear();
    seenSdlSystems = 0;
  }
  void TearDown() override {
    dosResetFiles();
    HostTest::TearDown();
  }
  // The argument list is taken by value and completed before any pointer is collected, because an
  // insert can move the strings. The pointers stay good until platformMain returns.
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), {"kvor", "--virtual-time", "--drive", "C=" + drive.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return platformMain(static_cast<int>(argv.size()), argv.data(), presenterProgram, windowHost());
  }
  TestDirectory drive;
};

TEST_F(PresenterRun, HeadlessTakesTheHeadlessRowAndNeverStartsSdl) {
  // SDL state belongs to the whole process. If an earlier test had left it running, the zero
  // checks below would say nothing about this run.
  ASSERT_EQ(SDL_WasInit(0), 0u);
  EXPECT_EQ(run({"--headless"}), 5);
  EXPECT_EQ(seenPresenter, "headless");
  EXPECT_EQ(seenSdlSystems, 0u);
  EXPECT_EQ(SDL_WasInit(0), 0u);
}

TEST_F(PresenterRun, WithADisplayTheWindowRowOpensAndClosesAtTheEnd) {
  const char* display = std::getenv("DISPLAY");
  // An unset and an empty DISPLAY both count as no display.
  if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
  ignoreHostLibraryLeaks(true);
  EXPECT_EQ(run({}), 5);
  ignoreHostLibraryLeaks(false);
  EXPECT_EQ(seenPresenter, "window");
  // Tested as one bit, because starting SDL video also starts its event subsystem and the mask
  // holds more than video.
  EXPECT_NE(seenSdlSystems & SDL_INIT_VIDEO, 0u);
  EXPECT_STREQ(presenterCurrent().name, "headless");
  EXPECT_EQ(SDL_WasInit(0), 0u) << "the window library is shut down with the program";
}

TEST_F(PresenterRun, AScriptWithoutADisplayRunsOnTheHeadlessRow) {
  std::vector<std::pair<std::string, std::string>> kept;
  // All three have to go: either display variable could let a window open, and SDL_VIDEODRIVER
  // could choose a driver that needs no display. Each value is copied before unsetenv, after which
  // the getenv pointer can no longer be relied on.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
    unsetenv(name);
  }
  const std::string script = (drive.path() / "empty.txt").string();
  // The temporary stream closes at the end of this statement, so the empty script is on disk
  // before the run opens it. An empty script is valid and has no steps.
  std::ofstream(script) << "";
  ignoreHostLibraryLeaks(true);
  EXPECT_EQ(run({"--script", script}), 5);
  ignoreHostLibraryLeaks(false);
  EXPECT_EQ(seenPresenter, "headless");
  EXPECT_EQ(seenSdlSystems, 0u) << "the window row that failed has shut SDL down again";
  // Only variables that were set come back; the others stay unset as before. The checks above are
  // EXPECTs, which do not leave the function, so a failed one still gets here.
  for (const auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace
