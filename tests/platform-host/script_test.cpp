// The script language, the runner, and whole scripted runs.

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/files.h"
#include "platform/host_options.h"
#include "platform/presenter.h"
#include "platform/window_host.h"
#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* script;
  bool ok;
  // Counts the steps after repeats and text are expanded, not the script lines.
  size_t steps;   // when ok
  int errorLine;  // when not ok
};

const ParseCase PARSE_CASES[] = {
    {"", true, 0, 0},
    {"# only a comment\n\n   \n", true, 0, 0},
    {"key Enter\n", true, 1, 0},
    {"key Down 3\nkey F10", true, 4, 0},
    {"text \"ař\"\n", true, 2, 0},
    {"text \"a\\\"b\\\\\"\n", true, 4, 0},
    {"wait 250\nshot out.png\n", true, 2, 0},
    {"key a\nkey ř\nkey 5 2\n", true, 4, 0},
    {"key Enter\r\nkey Esc\r\n", true, 2, 0},
    {"key Enter\nkey Bogus\n", false, 0, 2},
    {"\n\njump 3\n", false, 0, 3},
    {"key Down 0\n", false, 0, 1},
    {"key Down x\n", false, 0, 1},
    {"key\n", false, 0, 1},
    {"text ab\n", false, 0, 1},
    {"text \"€\"\n", false, 0, 1},
    {"wait\n", false, 0, 1},
    {"wait -5\n", false, 0, 1},
    {"shot\n", false, 0, 1},
};

TEST(ScriptParse, Table) {
  for (const ParseCase& c : PARSE_CASES) {
    SCOPED_TRACE(c.script);
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_EQ(scriptParse(c.script, steps, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(steps.size(), c.steps);
    } else {
      EXPECT_NE(error.find("line " + std::to_string(c.errorLine) + ":"), std::string::npos)
          << error;
    }
  }
}

TEST(ScriptParse, KeysAndTextBecomeBiosKeys) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(
      scriptParse("key CtrlEsc\nkey ShiftTab\ntext \"Ař\"\nkey PrintScreen\nwait 7\n"
                  "shot a b.png\n",
                  steps, error))
      << error;
  // Six lines give seven steps, because the text line makes one for each of its two characters.
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[0].key.key.character, 27);
  EXPECT_EQ(steps[0].key.shiftFlags & SHIFT_CTRL, SHIFT_CTRL);
  // A key without a character has 0 here and is told apart by its scan code alone.
  EXPECT_EQ(steps[1].key.key.character, 0);
  EXPECT_EQ(steps[1].key.key.scan, 0x0F);
  EXPECT_EQ(steps[2].key.key.character, 'A');
  EXPECT_EQ(steps[2].key.key.scan, 0x1E);
  // The letter becomes the single byte 0xA9 that the program reads, however many bytes it takes in
  // the script.
  EXPECT_EQ(steps[3].key.key.character, 0xA9);
  // Print Screen is carried as an action, in line with the keyboard, where it calls a handler and
  // never enters the buffer.
  EXPECT_EQ(steps[4].key.action, HostKeyAction::PRINT_SCREEN);
  EXPECT_EQ(steps[5].op, ScriptOp::WAIT);
  EXPECT_EQ(steps[5].wait_ms, 7u);
  EXPECT_EQ(steps[6].op, ScriptOp::SHOT);
  // The file name runs to the end of the line, spaces included, and needs no quotes.
  EXPECT_EQ(steps[6].file, "a b.png");
  EXPECT_EQ(steps[6].line, 6);
}

TEST(HostOptionsParse, Table) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  // A value may follow as the next argument or after an equals sign, but a plain switch such as
  // --headless refuses one. The refused cases lie outside the accepted ranges or have a malformed
  // value.
  const Case cases[] = {
      {{}, true},
      {{"--headless", "--virtual-time", "--scale", "3"}, true},
      {{"--drive", "a=/tmp", "--drive=C=/x", "--com", "2=/dev/ttyUSB0"}, true},
      {{"--ems-pages", "0", "--memory-limit", "200000", "--script", "s.txt"}, true},
      {{"--help"}, true},
      {{"--frobnicate"}, false},
      {{"--scale", "0"}, false},
      {{"--scale", "9"}, false},
      {{"--scale"}, false},
      {{"--drive", "CC=/tmp"}, false},
      {{"--drive", "C"}, false},
      {{"--com", "5=/dev/x"}, false},
      {{"--ems-pages", "4000"}, false},
      {{"--memory-limit", "99999999999"}, false},
      {{"--headless=yes"}, false},
  };
  for (const Case& c : cases) {
    // The casts only fit the argv type. The strings are literals, so hostParseOptions must not
    // write into them.
    std::vector<char*> argv{const_cast<char*>("kvor")};
    std::string joined;
    for (const char* a : c.args) {
      argv.push_back(const_cast<char*>(a));
      joined += std::string(a) + " ";
    }
    SCOPED_TRACE(joined);
    HostOptions o;
    std::string error;
    EXPECT_EQ(hostParseOptions(static_cast<int>(argv.size()), argv.data(), o, error), c.ok)
        << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
  std::vector<char*> argv{const_cast<char*>("kvor"), const_cast<char*>("--drive=a=/tmp"),
                          const_cast<char*>("--com"), const_cast<char*>("2=/dev/ttyUSB0"),
                          const_cast<char*>("--ems-pages=7")};
  HostOptions o;
  std::string error;
  ASSERT_TRUE(hostParseOptions(static_cast<int>(argv.size()), argv.data(), o, error));
  ASSERT_EQ(o.drives.size(), 1u);
  // The drive letter was given in lower case and is stored in upper case.
  EXPECT_EQ(o.drives[0].letter, 'A');
  EXPECT_EQ(o.drives[0].directory, "/tmp");
  ASSERT_EQ(o.coms.size(), 1u);
  EXPECT_EQ(o.coms[0].port, 2);
  EXPECT_EQ(o.emsPages, 7);
  EXPECT_EQ(o.scale, 0);  // not given: the default, fitted without a word
  EXPECT_FALSE(o.headless);
}

// ---- whole runs ------------------------------------------------------------

struct SeenKey {
  KeyStroke key;
  uint8_t shiftFlags;
  // Read after the key was taken, on the virtual clock that the run asks for.
  uint64_t at_ms;
};
// The programs are plain function pointers and cannot capture anything, so what they see goes into
// globals that SetUp clears for each test.
std::vector<SeenKey> seenKeys;
int printScreens = 0;
void notePrintScreen() {
  ++printScreens;
}

// A small program that records what it is typed.
int recordingProgram() {
  keyboardSetPrintScreenHandler(notePrintScreen);
  videoSetMode(VIDEO_MODE_VGA12);
  // Colour 5 becomes pure blue at level 53 and then fills every pixel, so the screenshot test can
  // check its first pixel against a known value.
  videoWriteDac(videoDacRegisterOfColour(5), DacEntry{0, 0, 53});
  uint8_t* p = videoPixels();
  for (int i = 0; i < VIDEO_WIDTH * VIDEO_HEIGHT; ++i) p[i] = 5;
  videoMarkDirty();
  while (!platformCloseRequested()) {
    // An empty poll moves the virtual clock on by a tick, which is what lets a scripted wait run
    // out while this loop has nothing to read.
    if (!keyboardCheck()) continue;
    // The flags belong to the oldest waiting key, so they must be read before keyboardRead removes
    // it; afterwards they would be those of the next key, or 0.
    uint8_t flags = keyboardShiftFlags();
    KeyStroke k = keyboardRead();
    seenKeys.push_back(SeenKey{k, flags, clockNowMs()});
  }
  platformClearCloseRequest();
  return 7;
}

// Reads keys but never honours the close request.
int stubbornProgram() {
  // This never returns, so a test may only run it in a child process, as EXPECT_EXIT does.
  for (;;)
    if (keyboardCheck()) keyboardRead();
}

class ScriptRunTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    fs::create_directories(dir / "c");
    seenKeys.clear();
    printScreens = 0;
  }
  void TearDown() override {
    // A drive mapped by a run is still mapped after platformMain returns, so the file state is
    // reset here, before the directory member is destroyed.
    dosResetFiles();
    HostTest::TearDown();
  }
  // Each call writes the same run.txt, so a new script replaces the previous one and the path must
  // be used before the next call.
  std::string writeScript(const std::string& text) {
    std::string path = (dir / "run.txt").string();
    std::ofstream(path) << text;
    return path;
  }
  int run(const std::string& script, int (*program)(), std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "kvor",     "--headless", "--virtual-time", "--drive", "C=" + (dir / "c").string(),
        "--script", script};
    // The extra options go in before any pointer is taken, because a growing vector moves its
    // strings.
    for (auto& e : extra) args.push_back(e);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return platformMain(static_cast<int>(argv.size()), argv.data(), program, windowHost());
  }
  TestDirectory dir;
};

TEST_F(ScriptRunTest, KeysArriveOneAtATimeAndTheScriptEndsTheProgram) {
  std::string shot = (dir / "shot.png").string();
  // Five keys should reach the program: two from the text, two Enters and Ctrl+Esc. Print Screen
  // goes to the handler, and the wait and the shot send nothing.
  std::string script = writeScript("text \"ař\"\nkey Enter 2\nkey PrintScreen\nwait 500\nshot " +
                                   shot + "\nkey CtrlEsc\n");
  EXPECT_EQ(run(script, recordingProgram), 7);
  ASSERT_EQ(seenKeys.size(), 5u);
  EXPECT_EQ(seenKeys[0].key.character, 'a');
  EXPECT_EQ(seenKeys[1].key.character, 0xA9);
  EXPECT_EQ(seenKeys[2].key.character, 13);
  EXPECT_EQ(seenKeys[3].key.character, 13);
  EXPECT_EQ(seenKeys[4].key.character, 27);
  EXPECT_EQ(seenKeys[4].shiftFlags & SHIFT_CTRL, SHIFT_CTRL);
  EXPECT_EQ(printScreens, 1);
  // The wait of 500 ms lies between the second Enter and Ctrl+Esc. The upper bound leaves 200 ms
  // for polls, each of which can take a tick of up to 55 ms.
  EXPECT_GE(seenKeys[4].at_ms - seenKeys[3].at_ms, 500u);
  EXPECT_LE(seenKeys[4].at_ms - seenKeys[3].at_ms, 700u);
  EXPECT_TRUE(dosDriveMapped('C'));
  png_image image{};
  // libpng's simplified reader wants a zeroed structure with its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  // Set after the header is read, since that call fills in the file's own format; the new value
  // asks for conversion to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(640 * 480 * 3);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 0);
  // The 6-bit level widens to eight bits by repeating its top bits: 53 * 4 + 53 / 16 = 212 + 3 =
  // 215, which is 0xD7.
  EXPECT_EQ(rgb[2], 0xD7);  // level 53
}

TEST_F(ScriptRunTest, ErrorsExitWithCodeTwo) {
  EXPECT_EQ(run(writeScript("key Enter\nkey Nope\n"), recordingProgram), 2);
  EXPECT_TRUE(seenKeys.empty());
  EXPECT_EQ(run((dir / "missing.txt").string(), recordingProgram), 2);
  EXPECT_EQ(run(writeScript(""), recordingProgram, {"--scale", "12"}), 2);
  EXPECT_EQ(run(writeScript(""), recordingProgram, {"--drive", "D=" + dir.missing().string()}), 2);
  // A shot that cannot be written fails the run, which still goes to its end.
  EXPECT_EQ(
      run(writeScript("shot " + dir.missing("x.png").string() + "\nkey Esc\n"), recordingProgram),
      2);
  // The one key is the Esc after the failed shot. It also shows that none of the four refused runs
  // above reached the program's loop with a key.
  EXPECT_EQ(seenKeys.size(), 1u);
}

TEST_F(ScriptRunTest, AProgramThatWillNotCloseIsEndedAfterTheScript) {
  std::string script = writeScript("key Esc\n");
  // EXPECT_EXIT runs the statement in a child process, so ending the program there leaves the
  // tests alive. Having to end it is no error by itself and gives 0; the failed shot below turns
  // that into 2.
  EXPECT_EXIT(run(script, stubbornProgram), testing::ExitedWithCode(0), "did not close");
  script = writeScript("shot " + dir.missing("x.png").string() + "\n");
  EXPECT_EXIT(run(script, stubbornProgram), testing::ExitedWithCode(2), "cannot write");
}

// The kvor program itself, headless, with a script that takes a screenshot.
// In a test a program that outlives its keys is a failure, not a clean end.
TEST(ScriptInTest, AProgramStillWaitingWhenTheKeysRunOutFailsTheTest) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(scriptParse("wait 100\nkey Esc\n", steps, error)) << error;
  // The script is started directly here, without platformMain, and the same kind of loop then dies
  // instead of exiting with 0. The clock and script changes stay in the child process.
  EXPECT_DEATH(
      {
        clockUseVirtual(true);
        scriptStart(std::move(steps));
        for (;;)
          if (keyboardCheck()) keyboardRead();
      },
      "still waits for keys");
}

TEST_F(ScriptRunTest, KvorProgramWritesAScreenshot) {
  const char* binDir = std::getenv("KVOR_BINARY_DIR");
  // The environment variable takes precedence over the directory compiled in under the same name.
  fs::path kvor = fs::path(binDir ? binDir : KVOR_BINARY_DIR) / "kvor";
  if (!fs::exists(kvor)) GTEST_SKIP() << kvor << " is not built";
  std::string shot = (dir / "kvor.png").string();
  std::string script = writeScript("wait 3000\nshot " + shot + "\n");
  std::string command = kvor.string() +
                        " --headless --virtual-time --drive C=" + (dir / "c").string() +
                        " --script " + script + " 2>/dev/null";
  int status = std::system(command.c_str());
  // system() returns a wait status, and WEXITSTATUS means something only when the child exited
  // normally.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(640 * 480);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
  size_t lit = 0;
  for (uint8_t g : grey) lit += g != 0;
  // 640 * 48 is 30720 pixels, a tenth of the 640 x 480 screen, so a few stray pixels do not pass
  // for a drawn one.
  EXPECT_GT(lit, 640u * 48u);  // the program has drawn its screen
}

TEST_F(ScriptRunTest, HelpListsEveryOption) {
  std::string usage = hostUsage();
  // The list is written out by hand, so a new option is checked only once it is added here.
  for (const char* option : {"--drive", "--com", "--headless", "--script", "--scale", "--ems-pages",
                             "--memory-limit", "--virtual-time", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
