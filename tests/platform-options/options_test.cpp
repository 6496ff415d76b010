// The command-line parser, the instance locks, the fitting of the window scale
// and the checks of serial devices.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_options.h"
#include "platform/host_sdl.h"
#include "platform/lock.h"
#include "platform/options.h"
#include "platform/pty.h"
#include "platform/serial.h"

namespace {

namespace fs = std::filesystem;

// Builds an argc/argv pair from a list of words. The pointers aim into the strings held in words,
// so build it in place: a copy's pointers would still aim at the source's strings.
struct Argv {
  std::vector<std::string> words;
  std::vector<char*> pointers;
  explicit Argv(const std::vector<std::string>& args) : words(args) {
    // The program name has to go in before the pointers are taken, because inserting moves the
    // strings.
    words.insert(words.begin(), "prog");
    for (std::string& w : words) pointers.push_back(w.data());
    // A null pointer ends the array as in a real argv, and argc() leaves it out: {"--name", "a"}
    // gives argc 3 and four pointers.
    pointers.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words.size()); }
  char** argv() { return pointers.data(); }
  std::string joined() const {
    std::string all;
    // Starts at 1 to leave out the program name; the result labels the case in failure messages.
    for (size_t i = 1; i < words.size(); ++i) all.append(words[i]).append(1, ' ');
    return all;
  }
};

TEST(CommandLine, Table) {
  struct Case {
    std::vector<std::string> args;
    CommandLineResult result;
    // An empty string is found in whatever message there is, so rows with "" here don't check the
    // message.
    const char* error;  // part of the message, for errors
    const char* name;   // the value --name got
    int count;          // times --flag was seen
  };
  // Help wins over version even when it comes second. "--name=" does reach the handler, with an
  // empty value, and the handler's "empty" comes back with the option's name in front.
  const Case cases[] = {
      {{}, COMMAND_LINE_RUN, "", "", 0},
      {{"--name", "a"}, COMMAND_LINE_RUN, "", "a", 0},
      {{"--name=b", "--flag", "--flag"}, COMMAND_LINE_RUN, "", "b", 2},
      {{"--name="}, COMMAND_LINE_ERROR, "--name: empty", "", 0},
      {{"-h"}, COMMAND_LINE_HELP, "", "", 0},
      {{"--help"}, COMMAND_LINE_HELP, "", "", 0},
      {{"--version"}, COMMAND_LINE_VERSION, "", "", 0},
      {{"--version", "--help"}, COMMAND_LINE_HELP, "", "", 0},
      {{"--bogus"}, COMMAND_LINE_ERROR, "unknown option --bogus", "", 0},
      {{"--bogus=1"}, COMMAND_LINE_ERROR, "unknown option --bogus", "", 0},
      {{"-x"}, COMMAND_LINE_ERROR, "unknown option -x", "", 0},
      {{"--name"}, COMMAND_LINE_ERROR, "option --name needs a value", "", 0},
      {{"--flag=yes"}, COMMAND_LINE_ERROR, "option --flag takes no value", "", 0},
      {{"--help=1"}, COMMAND_LINE_ERROR, "option --help takes no value", "", 0},
      {{"stray"}, COMMAND_LINE_ERROR, "unexpected argument \"stray\"", "", 0},
      {{"--flag", "stray", "--flag"}, COMMAND_LINE_ERROR, "unexpected argument", "", 1},
  };
  for (const Case& c : cases) {
    Argv a(c.args);
    SCOPED_TRACE(a.joined());
    std::string name;
    int count = 0;
    // A handler returns an empty string to accept its value, or a message that turns the parse
    // into an error. The handlers write to the locals of this pass, so nothing carries over from
    // one case to the next.
    const std::vector<CommandOption> table = {
        {"name", true,
         [&](const char* v) {
           if (!*v) return std::string("empty");
           name = v;
           return std::string();
         }},
        {"flag", false,
         [&](const char* v) {
           // An option declared without a value gets a null pointer, not an empty string.
           EXPECT_EQ(v, nullptr);
           ++count;
           return std::string();
         }},
    };
    std::string error;
    EXPECT_EQ(parseCommandLine(a.argc(), a.argv(), table, error), c.result);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // Name and count are compared for runs alone; what the handlers saw before an error or a help
    // request is left open.
    if (c.result == COMMAND_LINE_RUN) {
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(count, c.count);
    }
  }
}

TEST(CommandLine, ShortNamesAndOperands) {
  struct Case {
    std::vector<std::string> args;
    CommandLineResult result;
    std::string output;                  // the value -o / --output got
    std::vector<std::string> operands;   // the arguments that are not options
    const char* error;
  };
  // "-ox" carries its value in the same word. After "--" a word is an operand even if it starts
  // with a dash, so "-a" is not reported as an unknown option.
  const Case cases[] = {
      {{"a", "-o", "x", "b"}, COMMAND_LINE_RUN, "x", {"a", "b"}, ""},
      {{"--output=y", "a"}, COMMAND_LINE_RUN, "y", {"a"}, ""},
      {{"-ox", "--", "-a"}, COMMAND_LINE_RUN, "x", {"-a"}, ""},
      {{"a", "-o"}, COMMAND_LINE_ERROR, "", {}, "option -o needs a value"},
      {{"-q", "a"}, COMMAND_LINE_ERROR, "", {}, "unknown option -q"},
      {{"-h", "a"}, COMMAND_LINE_HELP, "", {"a"}, ""},
  };
  for (const Case& c : cases) {
    Argv a(c.args);
    SCOPED_TRACE(a.joined());
    std::string output;
    const std::vector<CommandOption> table = {{"output", true,
                                               [&](const char* v) {
                                                 output = v;
                                                 return std::string();
                                               },
                                               'o'}};
    std::string error;
    std::vector<std::string> operands;
    // Passing a vector for the operands is what allows plain words. The table test above leaves it
    // out, and there "stray" is an error.
    EXPECT_EQ(parseCommandLine(a.argc(), a.argv(), table, error, &operands), c.result);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The help row is compared too: "a" after "-h" still arrives as an operand, so parsing goes on
    // past the help option.
    if (c.result != COMMAND_LINE_ERROR) {
      EXPECT_EQ(output, c.output);
      EXPECT_EQ(operands, c.operands);
    }
  }
}

TEST(CommandLine, HostOptionsHelpVersionAndValues) {
  struct Case {
    std::vector<std::string> args;
    bool ok, help, version;
  };
  // The name ends at the first equals sign, so "--com=1=/dev/ttyS0" has the value "1=/dev/ttyS0".
  // In "--scale", "=3" the second word is taken whole as the value and refused.
  const Case cases[] = {
      {{"-h"}, true, true, false},
      {{"--version"}, true, false, true},
      {{"--scale=3", "--headless"}, true, false, false},
      {{"--scale", "=3"}, false, false, false},
      {{"--com=1=/dev/ttyS0"}, true, false, false},
      {{"--com"}, false, false, false},
  };
  for (const Case& c : cases) {
    Argv a(c.args);
    SCOPED_TRACE(a.joined());
    // Fresh options for each case, so a help or version flag can't survive from the row before.
    HostOptions o;
    std::string error;
    EXPECT_EQ(hostParseOptions(a.argc(), a.argv(), o, error), c.ok) << error;
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
  }
  // The usage text has to state the lower limit of 64 expanded memory pages that kvor enforces
  // when it starts.
  EXPECT_NE(std::string(hostUsage()).find("at least 64"), std::string::npos);
  EXPECT_NE(std::string(hostUsage()).find("--version"), std::string::npos);
}

// Gives each test an empty directory of its own, named by process id and test name. The aliases
// below reuse it under the suite names that the reports show.
class TempDir : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          ("kvor_options_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run can leave a directory behind and its process id can come round again, so old
    // contents go first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

using InstanceLock = TempDir;

TEST_F(InstanceLock, SecondHolderIsRefusedWithTheFirstsProcess) {
  const std::string path = (dir / ".lock").string();
  std::string reason;
  int first = lockFileAcquire(path, reason);
  ASSERT_GE(first, 0) << reason;
  // The same process asks twice and is still refused: the lock belongs to one acquisition, not to
  // the process. That lets one test play both holders.
  EXPECT_EQ(lockFileAcquire(path, reason), -1);
  EXPECT_EQ(reason, "held by process " + std::to_string(getpid()));
  lockFileRelease(first);
  int again = lockFileAcquire(path, reason);
  EXPECT_GE(again, 0) << reason;
  lockFileRelease(again);

  // A missing parent directory is not created; the call fails with another reason than a held
  // lock, so callers can tell the two apart.
  EXPECT_EQ(lockFileAcquire((dir / "missing" / ".lock").string(), reason), -1);
  EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
}

TEST(WindowScale, FitsTheDisplay) {
  struct Case {
    int wanted, width, height, expected;
  };
  // The result is the largest whole scale up to the wanted one at which 640 x 480 fits both ways,
  // but at least 1. On 2560 x 1919 the width allows 4 but 1919 / 480 only 3, so 3 is expected. On
  // 320 x 200 nothing fits and the answer is still 1.
  const Case cases[] = {
      {2, 1920, 1048, 2}, {3, 1600, 1168, 2}, {8, 1600, 1168, 2}, {8, 5120, 3840, 8},
      {2, 800, 568, 1},   {3, 320, 200, 1},   {1, 640, 480, 1},   {4, 2560, 1919, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdlFittingScale(c.wanted, c.width, c.height), c.expected)
        << c.wanted << " on " << c.width << " x " << c.height;
  }
}

using SerialDevice = TempDir;

TEST_F(SerialDevice, ChecksSayWhy) {
  const std::string file = (dir / "plain").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  struct Case {
    std::string path;
    bool ok;
    const char* reason;
  };
  // The slave side of a pseudo-terminal takes the place of a serial line, so the test needs no
  // hardware.
  PtyDevice pty;
  ASSERT_TRUE(ptyOpen(pty));
  // The directory must be refused, but its empty reason matches whatever wording the check gives.
  const Case cases[] = {
      {(dir / "nonexistent").string(), false, "No such file or directory"},
      {file, false, "not a serial device"},
      {dir.string(), false, ""},
      {pty.slavePath, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(serialCheckDevice(c.path.c_str()), c.ok);
    if (!c.ok) {
      EXPECT_NE(std::string(serialLastError()).find(c.reason), std::string::npos);
    }
  }

  // Another program holds the line: the check and the open say so, and the
  // port is usable again once it lets go.
  int other = open(pty.slavePath, O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  // flock ties the lock to this open file description, so a separate open in the same process
  // conflicts with it just as another program's would.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(serialCheckDevice(pty.slavePath));
  EXPECT_STREQ(serialLastError(), "in use by another program");
  serialMapDevice(2, pty.slavePath);
  EXPECT_FALSE(serialOpen(2));
  EXPECT_STREQ(serialLastError(), "in use by another program");
  // Closing the sole descriptor of that open also drops its lock, so the open that follows can
  // succeed.
  close(other);
  EXPECT_TRUE(serialOpen(2));
  // Opened, the port keeps others away.
  EXPECT_FALSE(serialCheckDevice(pty.slavePath));
  serialClose();
  EXPECT_TRUE(serialCheckDevice(pty.slavePath));
  // The mapping of port 2 is cleared before the pseudo-terminal goes, so no later test finds a
  // port that names a dead device.
  serialMapDevice(2, nullptr);
  ptyClose(pty);
}

}  // namespace
