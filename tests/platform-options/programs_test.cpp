// kvor and kvor-station at the edges of the host: bad options and devices, no
// display, a second instance, a stop signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/lock.h"

namespace {

namespace fs = std::filesystem;

fs::path binary(const char* name) {
  const char* binDir = std::getenv("KVOR_BINARY_DIR");
  return fs::path(binDir ? binDir : KVOR_BINARY_DIR) / name;
}

class Programs : public ::testing::Test {
 protected:
  fs::path dir, kvor, station;
  void SetUp() override {
    kvor = binary("kvor");
    station = binary("kvor-station");
    if (!fs::exists(kvor) || !fs::exists(station)) GTEST_SKIP() << "the programs are not built";
    dir = fs::path(testing::TempDir()) /
          ("kvor_programs_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "c");
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }

  struct Outcome {
    int status = -1;
    std::string err;
  };
  // Runs a shell command with stderr captured.
  Outcome run(const std::string& command) {
    const fs::path errFile = dir / "stderr";
    int status = std::system((command + " 2>" + errFile.string() + " >/dev/null </dev/null").c_str());
    Outcome o;
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    std::ifstream in(errFile);
    std::ostringstream all;
    all << in.rdbuf();
    o.err = all.str();
    return o;
  }
  std::string script(const std::string& text) {
    const fs::path p = dir / "script.kvs";
    std::ofstream(p) << text;
    return p.string();
  }
  std::string headless() {
    return kvor.string() + " --headless --virtual-time --drive C=" + (dir / "c").string();
  }
};

TEST_F(Programs, KvorRefusesWhatItCannotUse) {
  const std::string exitScript = script("wait 3000\nkey Enter\n");
  struct Case {
    std::string command;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {kvor.string() + " --bogus", 2, "unknown option --bogus"},
      {kvor.string() + " --version", 0, ""},
      {headless() + " --com 1=" + (dir / "nonexistent").string(), 2,
       "nonexistent: No such file or directory"},
      {headless() + " --com 2=/dev/null", 2, "--com 2=/dev/null: not a serial device"},
      {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + kvor.string() + " --drive C=" +
           (dir / "c").string(),
       1, "no display found"},
      {headless() + " --ems-pages 10 --script " + exitScript, 1,
       "too few expanded memory pages (--ems-pages 10); the program needs at least 64"},
      {headless() + " --ems-pages 0 --script " + exitScript, 1, "no expanded memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Outcome o = run(c.command);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
}

TEST_F(Programs, OneKvorPerDrive) {
  std::string reason;
  int held = lockFileAcquire((dir / "c" / ".kvor.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  Outcome o = run(headless() + " --script " + script("wait 100\n"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("another kvor already runs on drive C:"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("held by process " + std::to_string(getpid())), std::string::npos);
  lockFileRelease(held);
}

TEST_F(Programs, ADriveWithoutRoomForTheLockIsNoOtherKvor) {
  // A directory in the lock file's place fails its creation even for root.
  fs::create_directories(dir / "c" / ".kvor.lock");
  Outcome o = run(headless() + " --script " + script("wait 100\n"));
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.find("another kvor"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("drive C: (" + (dir / "c").string() + ") cannot be used: cannot create"),
            std::string::npos)
      << o.err;
}

// A drive mounted read-only cannot hold the lock file, and two programs
// cannot damage files there: the program runs without the lock and says so.
TEST_F(Programs, AReadOnlyDriveRunsWithoutTheLock) {
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace (unshare -rm) to mount a drive read-only";
  const std::string c = (dir / "c").string();
  const fs::path shot = dir / "main.png";
  const std::string inner = "mount --bind -o ro " + c + " " + c + " && touch " + c +
                            "/probe 2>/dev/null; exec " + headless() + " --script " +
                            script("wait 3000\nshot " + shot.string() + "\n");
  Outcome o = run("unshare -rm sh -c '" + inner + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("drive C: (" + c + ") is read-only; running without the lock"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("cannot be used"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(dir / "c" / "probe")) << "the drive was not read-only";
  EXPECT_FALSE(fs::exists(dir / "c" / ".kvor.lock"));
}

// A run that edits nothing writes KVOR.KCF back byte for byte, texts that
// fill their fields without a NUL included.
TEST_F(Programs, ARunThatEditsNothingKeepsKvorKcfByteForByte) {
  const std::string quit = script("wait 3000\nkey Left\nkey Enter\nwait 500\nkey Enter\nwait 500\n");
  const fs::path kcf = dir / "c" / "KVOR.KCF";
  Outcome first = run(headless() + " --script " + quit);
  ASSERT_EQ(first.status, 0) << first.err;
  std::string image;
  {
    std::ifstream in(kcf, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(image.size(), 16384u);
  image.replace(164, 9, "ABCDEFGHI");  // the first channel's name, 9 bytes
  image.replace(6, 31, std::string(31, 'M'));  // the measurement's name
  std::ofstream(kcf, std::ios::binary | std::ios::trunc) << image;
  Outcome second = run(headless() + " --script " + quit);
  ASSERT_EQ(second.status, 0) << second.err;
  std::ifstream in(kcf, std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(in), {});
  EXPECT_TRUE(after == image) << "KVOR.KCF changed";
}

TEST_F(Programs, StationOptions) {
  const std::string s = station.string();
  const std::string here = " --state " + (dir / "state").string() + " --link " +
                           (dir / "link").string();
  fs::create_directories(dir / "state-dir");
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--version", 0, ""},
      {"-h", 0, ""},
      {"--bogus", 2, "unknown option --bogus"},
      {"--speed=10x", 2, "--speed: needs a number"},
      {"--speed", 2, "option --speed needs a value"},
      {"--pace=1", 2, "option --pace takes no value"},
      {"--noise 2", 2, "--noise: needs a probability from 0 to 1"},
      {"--link " + (dir / "no" / "such" / "link").string(), 2, "does not exist"},
      {"--state " + (dir / "no" / "state").string(), 2, "does not exist"},
      {"--state " + (dir / "state-dir").string(), 2, "is a directory"},
      {here + " stray", 2, "unexpected argument \"stray\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome o = run(s + " " + c.args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists(dir / "no"));

  // One station per state file and per link.
  std::string reason;
  int held = lockFileAcquire((dir / "state.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  Outcome o = run(s + here);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("another kvor-station uses the state file"), std::string::npos) << o.err;
  lockFileRelease(held);
  held = lockFileAcquire((dir / "link.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  o = run(s + " --state " + (dir / "other").string() + " --link " + (dir / "link").string());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("another kvor-station uses the link"), std::string::npos) << o.err;
  lockFileRelease(held);
}

// SIGTERM ends a running program without a question; the configuration is
// written as at a confirmed exit.
TEST_F(Programs, StopSignalEndsInOrder) {
  const fs::path shot = dir / "up.png";
  // Real time: the program waits in the script while the signal comes.
  const std::string s = script("wait 300\nshot " + shot.string() + "\nwait 600000\n");
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE), 0);
  const std::string c = "C=" + (dir / "c").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    execl(kvor.c_str(), "kvor", "--headless", "--drive", c.c_str(), "--script", s.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The screenshot shows that the program runs with its handlers in place.
  bool up = false;
  while (!up) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    alignas(struct inotify_event) char buffer[4096];
    ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
      if (e->len > 0 && std::string(e->name) == "up.png") up = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
  close(watch);
  EXPECT_TRUE(up);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_TRUE(fs::exists(dir / "c" / "KVOR.KCF"));
}

}  // namespace
