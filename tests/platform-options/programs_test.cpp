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
#include "platform/pty.h"

namespace {

namespace fs = std::filesystem;

// Runs the built programs as child processes and judges them from outside, by exit status, stderr
// text and the files they leave. Most tests build a shell command from the fixture's paths and
// pass it to run(), which returns the status and the captured stderr; those that send signals use
// fork and exec to have the process ID. Each test works in a fresh directory whose "c"
// subdirectory usually serves as drive C:. Lock files are held by the test process itself to stand
// for a second instance, so they must stay held until the child has ended.
fs::path binary(const char* name) {
  // The environment variable wins at run time; without it the macro of the same name, set when the
  // test is built, gives the directory.
  const char* binDir = std::getenv("KVOR_BINARY_DIR");
  return fs::path(binDir ? binDir : KVOR_BINARY_DIR) / name;
}

class Programs : public ::testing::Test {
 protected:
  fs::path dir, kvor, station;
  void SetUp() override {
    kvor = binary("kvor");
    station = binary("kvor-station");
    // This skip comes before dir is set, so TearDown finds it empty and removes nothing.
    if (!fs::exists(kvor) || !fs::exists(station)) GTEST_SKIP() << "the programs are not built";
    // The process ID and the test's name keep tests that run at the same time out of each other's
    // directories.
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
    // Stays -1 when the shell could not be started or did not exit normally, which matches no
    // status the tests expect.
    int status = -1;
    std::string err;
  };
  // Runs a shell command with stderr captured and stdout into out.
  Outcome run(const std::string& command, const std::string& out = "/dev/null") {
    // The same file is used for each run and truncated by the shell, so err holds the text of the
    // latest command only. The redirections are appended to the end of the command line, and paths
    // go in unquoted, so they must not contain spaces.
    const fs::path errFile = dir / "stderr";
    int status =
        std::system((command + " 2>" + errFile.string() + " >" + out + " </dev/null").c_str());
    Outcome o;
    if (WIFEXITED(status)) o.status = WEXITSTATUS(status);
    std::ifstream in(errFile);
    std::ostringstream all;
    all << in.rdbuf();
    o.err = all.str();
    return o;
  }
  // There is one script file per test: a second call overwrites the first, so a path returned
  // earlier then leads to the new text. The temporary stream closes at the end of its statement,
  // so the file is complete before a program reads it.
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
  // Status 2 stands for an option or device that cannot be used as given, status 1 for a valid
  // command line that the host or its settings cannot satisfy. An empty message is found in any
  // text, so for --version only the status counts.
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

// The command-line conventions the three programs share.
TEST_F(Programs, CommandLineConventions) {
  const fs::path exporter = binary("kvor-export");
  if (!fs::exists(exporter)) GTEST_SKIP() << "kvor-export is not built";
  const fs::path out = dir / "stdout";
  auto readOut = [&] {
    std::ifstream in(out);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  };
  const fs::path reporter = binary("kvor-report"), gateway = binary("kvor-gateway");
  if (!fs::exists(reporter) || !fs::exists(gateway)) GTEST_SKIP() << "the tools are not built";
  // All five paths were checked to exist before this loop, so a status of 127 from the shell
  // cannot be mistaken for a program's answer.
  for (const fs::path& program : {kvor, station, exporter, reporter, gateway}) {
    const std::string name = program.filename().string();
    SCOPED_TRACE(name);
    struct Case {
      std::string args;
      const char* target;  // where standard output goes
      int status;
      // A string that owns its text, because one case builds it from the program's name and that
      // temporary ends with the initialiser below.
      std::string err;  // a text of stderr
    };
    // Writing to /dev/full fails with "No space left on device", often only when buffered output
    // is flushed, so a program must check its output at the end to return 1. A bad option still
    // gives 2 there, since its message goes to stderr.
    const Case cases[] = {
        {"--help", "/dev/full", 1, "cannot write to standard output: No space left on device"},
        {"--version", "/dev/full", 1, "cannot write to standard output"},
        {"-h", "/dev/full", 1, "cannot write to standard output"},
        {"--bogus", "/dev/full", 2, "unknown option --bogus"},
        {"--bogus", "/dev/null", 2, ("(" + name + " --help lists the options)").c_str()},
        {"-Z", "/dev/null", 2, "--help lists the options"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args + " >" + c.target);
      Outcome o = run(program.string() + " " + c.args, c.target);
      EXPECT_EQ(o.status, c.status) << o.err;
      EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    Outcome o = run(program.string() + " --version", out.string());
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string version = readOut();
    // rfind from position 0 can match only at the start, so this tests that the output begins with
    // the name and a space.
    EXPECT_EQ(version.rfind(name + " ", 0), 0u) << version;
    EXPECT_NE(version.find("Copyright (c) 2026-2027 the KVOR authors\n"), std::string::npos);
    EXPECT_NE(version.find("Licence: MIT"), std::string::npos) << version;

    o = run(program.string() + " --help", out.string());
    EXPECT_EQ(o.status, 0) << o.err;
    std::istringstream help(readOut());
    std::string line;
    int lines = 0;
    while (std::getline(help, line)) {
      ++lines;
      size_t columns = 0;  // characters, not bytes
      // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" is C3 A9,
      // where C3 counts and A9 does not, giving one column.
      for (unsigned char ch : line) columns += (ch & 0xC0) != 0x80;
      EXPECT_LE(columns, 79u) << line;
    }
    // Guards the width check above, which would pass on empty output.
    EXPECT_GT(lines, 5);
  }
  Outcome o = run(exporter.string());
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("no data file given (kvor-export --help lists the options)"),
            std::string::npos)
      << o.err;
}

// The window scale is reported only where the user's own value is reduced.
TEST_F(Programs, ScaleReportedOnlyWhenGiven) {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none.
  if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run for this test)";
  const std::string s = script("wait 100\n");
  const std::string base = kvor.string() + " --virtual-time --drive C=" + (dir / "c").string() +
                           " --script " + s;
  // No --scale is given here, so a default that has to be reduced must stay silent.
  Outcome quiet = run(base);
  EXPECT_EQ(quiet.err.find("--scale"), std::string::npos) << quiet.err;
  // A picture of 640 by 480 at scale 8 needs 5120 by 3840, so this expects a display smaller than
  // that.
  Outcome given = run(base + " --scale 8");
  EXPECT_NE(given.err.find("--scale 8 does not fit the display"), std::string::npos)
      << given.err;
}

TEST_F(Programs, OneKvorPerDrive) {
  std::string reason;
  // The test process takes the lock itself, which is why the message below must name getpid() as
  // the holder.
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
  // The lock failed for a reason other than a holder, so the message must not blame a second
  // instance.
  EXPECT_EQ(o.err.find("another kvor"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("drive C: (" + (dir / "c").string() + ") cannot be used: cannot create"),
            std::string::npos)
      << o.err;
}

// A drive mounted read-only cannot hold the lock file, and two programs
// cannot damage files there: the program runs without the lock and says so.
TEST_F(Programs, AReadOnlyDriveRunsWithoutTheLock) {
  // Tries the namespace first, since many hosts and containers forbid it to ordinary users; the
  // test is then skipped, not failed.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no mount namespace (unshare -rm) to mount a drive read-only";
  const std::string c = (dir / "c").string();
  const fs::path shot = dir / "main.png";
  // The drive directory is bind-mounted read-only onto itself inside the new namespace, so the
  // mount is gone when the command ends and TearDown can delete the directory. The touch tries to
  // write there before kvor starts. The whole text goes between single quotes below, so no path in
  // it may contain one.
  const std::string inner = "mount --bind -o ro " + c + " " + c + " && touch " + c +
                            "/probe 2>/dev/null; exec " + headless() + " --script " +
                            script("wait 3000\nshot " + shot.string() + "\n");
  Outcome o = run("unshare -rm sh -c '" + inner + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("drive C: (" + c + ") is read-only; running without the lock"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("cannot be used"), std::string::npos) << o.err;
  // The shot lies outside the read-only drive, so it can be written and shows that the program got
  // as far as its script.
  EXPECT_TRUE(fs::exists(shot));
  // If the mount had not taken effect, touch would have left this file and the checks above would
  // prove nothing.
  EXPECT_FALSE(fs::exists(dir / "c" / "probe")) << "the drive was not read-only";
  EXPECT_FALSE(fs::exists(dir / "c" / ".kvor.lock"));
}

// A run that edits nothing writes KVOR.KCF back byte for byte, texts that
// fill their fields without a NUL included.
TEST_F(Programs, ARunThatEditsNothingKeepsKvorKcfByteForByte) {
  const std::string quit = script("wait 3000\nkey Left\nkey Enter\nwait 500\nkey Enter\nwait 500\n");
  const fs::path kcf = dir / "c" / "KVOR.KCF";
  // The first run starts with an empty drive and creates the file that is then altered.
  Outcome first = run(headless() + " --script " + quit);
  ASSERT_EQ(first.status, 0) << first.err;
  std::string image;
  {
    std::ifstream in(kcf, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(image.size(), 16384u);
  // Each replacement is as long as what it replaces, so the file stays at 16384 bytes and later
  // fields keep their offsets. The texts fill bytes 164 to 172 and 6 to 36 completely, with no
  // room for a closing NUL.
  image.replace(164, 9, "ABCDEFGHI");  // the first channel's name, 9 bytes
  image.replace(6, 31, std::string(31, 'M'));  // the measurement's name
  // The temporary stream closes at the end of this statement, so the second run reads the complete
  // image.
  std::ofstream(kcf, std::ios::binary | std::ios::trunc) << image;
  Outcome second = run(headless() + " --script " + quit);
  ASSERT_EQ(second.status, 0) << second.err;
  std::ifstream in(kcf, std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(in), {});
  // Comparing inside EXPECT_TRUE keeps 16 KB of binary data out of the failure message.
  EXPECT_TRUE(after == image) << "KVOR.KCF changed";
}

TEST_F(Programs, StationOptions) {
  const std::string s = station.string();
  const std::string here = " --state " + (dir / "state").string() + " --link " +
                           (dir / "link").string();
  // An existing directory where a state file is expected, for the "is a directory" case below.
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
  // A refused path must leave nothing behind: the missing parent directories are not created on
  // the way to the error.
  EXPECT_FALSE(fs::exists(dir / "no"));

  // One station per state file and per link.
  std::string reason;
  // The lock's name is the state file's path with ".lock" added; the link's lock further down
  // follows the same rule.
  int held = lockFileAcquire((dir / "state.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  Outcome o = run(s + here);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("another kvor-station uses the state file"), std::string::npos) << o.err;
  lockFileRelease(held);
  held = lockFileAcquire((dir / "link.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  // With another state file only the link's lock is in the way, so the message must name the link.
  o = run(s + " --state " + (dir / "other").string() + " --link " + (dir / "link").string());
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("another kvor-station uses the link"), std::string::npos) << o.err;
  lockFileRelease(held);
}

// Both programs refuse a link directory that is not the user's private one,
// and say why.
TEST_F(Programs, LinkDirectoryOfOthersIsRefused) {
  const fs::path runtime = dir / "run";
  fs::create_directories(runtime / "kvor");
  // Owner all (0700) plus read and execute for group and others (0055) gives the mode 0755 named
  // in the message.
  fs::permissions(runtime / "kvor", fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  // Both variables point into the test's directory, so the user's own link and state are not
  // touched.
  const std::string env = "env XDG_RUNTIME_DIR=" + runtime.string() + " XDG_STATE_HOME=" +
                          (dir / "state").string() + " ";
  const std::string reason = (runtime / "kvor").string() + " is open to other users (mode 0755";
  // The same directory gives different statuses: the station exits with 2, kvor with 1, each with
  // its own opening words before the shared reason.
  Outcome s = run(env + station.string());
  EXPECT_EQ(s.status, 2) << s.err;
  EXPECT_NE(s.err.find("the link's directory cannot be used: " + reason), std::string::npos)
      << s.err;
  Outcome k = run(env + headless());
  EXPECT_EQ(k.status, 1) << k.err;
  EXPECT_NE(k.err.find("the directory of the station's link cannot be used: " + reason),
            std::string::npos)
      << k.err;
  // A COM1 of the user's own choosing needs no link.
  PtyDevice pty;
  // A pseudo-terminal passes as a serial device where /dev/null does not. It stays open until kvor
  // has ended, because the slave path is usable only while the master is held.
  ASSERT_TRUE(ptyOpen(pty));
  k = run(env + headless() + " --com 1=" + pty.slavePath + " --script " + script("wait 100\n"));
  EXPECT_EQ(k.status, 0) << k.err;
  ptyClose(pty);
  // Made where it is missing, private.
  fs::remove(runtime / "kvor");
  k = run(env + headless() + " --script " + script("wait 100\n"));
  EXPECT_EQ(k.status, 0) << k.err;
  // The mask leaves out set-ID and sticky bits, and the rest must be exactly 0700.
  EXPECT_EQ(fs::status(runtime / "kvor").permissions() & fs::perms::all, fs::perms::owner_all);
}

// The station's memory lives in XDG_STATE_HOME; one left under XDG_DATA_HOME
// is moved there with its samples.
TEST_F(Programs, StationMemoryMovesToTheStateDirectory) {
  const fs::path former = dir / "data" / "kvor-station" / "state";
  const fs::path moved = dir / "statehome" / "kvor-station" / "state";
  const fs::path link = dir / "link";
  // An ASSERT returns from the function it is in, so it needs one that returns void; the process
  // ID therefore comes back through the reference. A failed ASSERT ends only this lambda, not the
  // test.
  auto runStation = [&](pid_t& pid) {
    pid = fork();
    if (pid == 0) {
      // The child leaves through _exit, so it never runs the test program's own exit handlers or
      // flushes its copied buffers. The codes follow the shell's habit: 126 when set-up fails, 127
      // when the program could not be started.
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
        _exit(126);
      setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
      setenv("XDG_STATE_HOME", (dir / "statehome").c_str(), 1);
      execl(station.c_str(), "kvor-station", "--link", link.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 6000 * 10 ms = 60 s for the link, which shows that the station is up.
    for (int i = 0; i < 6000 && !fs::is_symlink(link); ++i) usleep(10000);
    ASSERT_TRUE(fs::is_symlink(link));
    kill(pid, SIGTERM);
    int status = 0;
    // Once the station has been reaped, its final save is done and the files can be examined.
    waitpid(pid, &status, 0);
  };
  // A first station under the former rules leaves its memory there.
  fs::create_directories(former.parent_path());
  {
    pid_t pid = -1;
    runStation(pid);
  }
  ASSERT_TRUE(fs::exists(moved)) << "the station writes its memory in XDG_STATE_HOME";
  // Puts the file where the former rule kept it and leaves the new place empty, so the second run
  // has something to move.
  fs::rename(moved, former);
  const std::string before = [&] {
    std::ifstream in(former, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }();
  // An empty file would make the size comparison at the end meaningless.
  ASSERT_FALSE(before.empty());
  pid_t pid = -1;
  runStation(pid);
  EXPECT_FALSE(fs::exists(former));
  ASSERT_TRUE(fs::exists(moved));
  // The same memory, saved again at the end: the same size and header.
  EXPECT_EQ(fs::file_size(moved), before.size());
}

// A second kvor opens its window and tells why it cannot run until the box is
// confirmed; then it ends with status 1.
TEST_F(Programs, SecondKvorShowsWhyInItsWindow) {
  const char* display = std::getenv("DISPLAY");
  std::string reason;
  int held = lockFileAcquire((dir / "c" / ".kvor.lock").string(), reason);
  ASSERT_GE(held, 0) << reason;
  const fs::path shot = dir / "refused.png";
  // The wait under --virtual-time puts the shot before the Enter that confirms the box, so the
  // picture can exist only if the program did not end at once.
  const std::string s = script("wait 1500\nshot " + shot.string() + "\nwait 200\nkey Enter\n");
  const bool window = display && *display;
  // With a display the refusal is shown in a real window; without one the same checks run
  // headless.
  Outcome o = run(kvor.string() + (window ? "" : " --headless") + " --virtual-time --drive C=" +
                  (dir / "c").string() + " --script " + s);
  lockFileRelease(held);
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("held by process " + std::to_string(getpid())), std::string::npos)
      << o.err;
  // The shot comes 1.5 s after the start: the program still showed its box.
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_FALSE(fs::exists(dir / "c" / "KVOR.KCF")) << "the refused program wrote nothing";
  // The headless checks have already run by now; the skip only marks that the window itself was
  // not tried.
  if (!window) GTEST_SKIP() << "no display: shown headless only (run under xvfb-run)";
}

// A drive C: that cannot be made is a refusal with the reason, status 1.
TEST_F(Programs, HomeWithoutRoomForDriveC) {
  std::ofstream(dir / "home") << "a file where a directory should be";
  // With XDG_DATA_HOME unset, the default drive is placed under HOME. HOME is a regular file here,
  // so creating a directory below it fails with "Not a directory", even for root.
  const std::string env = "env -u XDG_DATA_HOME HOME=" + (dir / "home").string() +
                          " XDG_RUNTIME_DIR=" + dir.string() + " ";
  Outcome o = run(env + kvor.string() + " --headless --virtual-time");
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_NE(o.err.find("drive C: (" + (dir / "home").string() +
                       "/.local/share/kvor) cannot be made: Not a directory"),
            std::string::npos)
      << o.err;
  const fs::path shot = dir / "home-refused.png";
  // The second run adds a script, so the refusal is also seen on screen: the shot is taken before
  // Enter closes it.
  o = run(env + kvor.string() + " --headless --virtual-time --script " +
          script("wait 1000\nshot " + shot.string() + "\nkey Enter\n"));
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_TRUE(fs::exists(shot));
}

// The station ends on a stop signal as kvor does, with 128 + the signal, and
// takes its link away.
TEST_F(Programs, StationEndsWithTheSignal) {
  const fs::path link = dir / "link";
  const std::string state = (dir / "state").string();
  // The expected statuses are 143 for SIGTERM (15), 130 for SIGINT (2) and 129 for SIGHUP (1). The
  // rounds share one link path, so the link must be gone after each, or the next round would take
  // it for a running station.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        _exit(126);
      execl(station.c_str(), "kvor-station", "--state", state.c_str(), "--link", link.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    // The link shows that the station runs with its handlers in place.
    for (int i = 0; i < 6000 && !fs::is_symlink(link); ++i) usleep(10000);
    ASSERT_TRUE(fs::is_symlink(link));
    ASSERT_EQ(kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The station must catch the signal and exit by itself; a process killed by the signal would
    // fail here, though a shell reports both alike.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::is_symlink(link));
  }
}

// SIGTERM ends a running program without a question; the configuration is
// written as at a confirmed exit.
TEST_F(Programs, StopSignalEndsInOrder) {
  const fs::path shot = dir / "up.png";
  // Real time: the program waits in the script while the signal comes.
  const std::string s = script("wait 300\nshot " + shot.string() + "\nwait 600000\n");
  // The watch is set before the fork, so a shot written very early cannot be missed.
  // IN_CLOSE_WRITE comes when the writer closes the file, not when it first appears.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CLOSE_WRITE), 0);
  const std::string c = "C=" + (dir / "c").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    execl(kvor.c_str(), "kvor", "--headless", "--drive", c.c_str(), "--script", s.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // The screenshot shows that the program runs with its handlers in place.
  bool up = false;
  // Other files closed in the directory also wake the loop, so it goes on until the name matches.
  // It gives up when 60 s pass without an event or poll fails.
  while (!up) {
    struct pollfd p = {watch, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;
    // The kernel writes event records into this buffer, so it needs their alignment for the cast
    // below.
    alignas(struct inotify_event) char buffer[4096];
    ssize_t n = read(watch, buffer, sizeof buffer);
    // One read can return several records of different lengths. Each is a fixed header followed by
    // len bytes of NUL-padded name, so the next one starts at header size plus len.
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
      if (e->len > 0 && std::string(e->name) == "up.png") up = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
  close(watch);
  // This does not stop the test, so even when the shot never came the child still gets its signal
  // and is reaped below.
  EXPECT_TRUE(up);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // SIGTERM is 15, so the status is 143, and it comes from an orderly exit after the configuration
  // was written.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_TRUE(fs::exists(dir / "c" / "KVOR.KCF"));
}

}  // namespace
