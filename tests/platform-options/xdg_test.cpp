// The base directories and the private directory of the station's link.

#include "platform/xdg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one test and puts it back.
class ScopedEnv {
 public:
  // A null value unsets the variable while "" sets it to empty, two cases the tests below keep
  // apart. The name is kept as a pointer, so it must outlive the object, as a string literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old text is copied before the change, because setenv and unsetenv may invalidate the
    // pointer that getenv returned.
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Objects for one variable may nest: they are destroyed in reverse order, so each puts back what
  // it found, as noHome and homeEnv do further down.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Tells a variable that was unset from one that was set to empty, which old_ alone cannot.
  bool had_ = false;
  std::string old_;
};

// Uses lstat, so a symbolic link would show its own mode and not its target's. The mask keeps the
// sticky, setuid and setgid bits beside the permissions. If lstat fails, the zeroed struct gives
// mode 0, which cannot pass for 0700.
mode_t modeOf(const fs::path& p) {
  struct stat s {};
  lstat(p.c_str(), &s);
  return s.st_mode & 07777;
}

TEST(LinkDirectory, OnlyAPrivateDirectoryOfTheUserIsUsed) {
  TestDirectory dir;
  const fs::path other = dir.path() / "elsewhere";
  fs::create_directories(other);
  struct Case {
    const char* name;
    void (*make)(const fs::path& p, const fs::path& other);
    bool usable;
    // The empty text of the usable cases is found in any string, so the check on the reason asks
    // nothing of them.
    const char* reason;
  };
  const Case cases[] = {
      {"missing", [](const fs::path&, const fs::path&) {}, true, ""},
      {"own 0700", [](const fs::path& p, const fs::path&) { mkdir(p.c_str(), 0700); }, true, ""},
      {"own 0755",
       [](const fs::path& p, const fs::path&) {
         // The umask takes bits away from mkdir's mode but not from chmod's, so the exact mode
         // under test comes from the second call.
         mkdir(p.c_str(), 0700);
         chmod(p.c_str(), 0755);
       },
       false, "is open to other users (mode 0755, 0700 wanted)"},
      {"own 0777 with the sticky bit",
       [](const fs::path& p, const fs::path&) {
         mkdir(p.c_str(), 0700);
         chmod(p.c_str(), 01777);
       },
       false, "is open to other users (mode 1777, 0700 wanted)"},
      {"a file", [](const fs::path& p, const fs::path&) { std::ofstream(p) << "x"; }, false,
       "is not a directory"},
      {"a symbolic link to an own 0700 directory",
       [](const fs::path& p, const fs::path& o) {
         // The target is made acceptable in itself, so that only the link can be the ground for
         // the refusal.
         chmod(o.c_str(), 0700);
         fs::create_directory_symlink(o, p);
       },
       false, "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index makes the name, kvor-0 to kvor-5, so no case meets what an earlier one
    // left.
    const fs::path p = dir.path() / (std::string("kvor-") + std::to_string(&c - cases));
    c.make(p, other);
    std::string reason;
    EXPECT_EQ(xdgPreparePrivateDirectory(p.string(), reason), c.usable) << reason;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    if (c.usable) {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(p)));
      EXPECT_EQ(modeOf(p), 0700u);
    } else {
      EXPECT_EQ(reason.rfind(p.string(), 0), 0u) << reason;
    }
  }
  // The parent must exist: nothing is made on the way.
  std::string reason;
  EXPECT_FALSE(xdgPreparePrivateDirectory(dir.missing("kvor").string(), reason));
  EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

TEST(LinkDirectory, SomeoneElsesIsRefused) {
  TestDirectory dir;
  const fs::path p = dir.path() / "kvor-other";
  ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
  // Any uid but the one running the test will do; 65533 steps in when that one is 65534.
  const uid_t stranger = getuid() == 65534 ? 65533 : 65534;
  if (chown(p.c_str(), stranger, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "this test cannot give a directory to another user (needs root)";
  std::string reason;
  EXPECT_FALSE(xdgPreparePrivateDirectory(p.string(), reason));
  EXPECT_NE(reason.find("belongs to another user (uid " + std::to_string(stranger) + ")"),
            std::string::npos)
      << reason;
}

TEST(BaseDirectories, RelativeValuesAreIgnored) {
  TestDirectory dir;
  const std::string home = (dir.path() / "home").string();
  ScopedEnv homeEnv("HOME", home.c_str());
  struct Case {
    const char* value;
    std::string data, link;
  };
  const std::string tmpLink = "/tmp/kvor-" + std::to_string(getuid());
  const Case cases[] = {
      {nullptr, home + "/.local/share", tmpLink},
      {"", home + "/.local/share", tmpLink},
      {"relative/dir", home + "/.local/share", tmpLink},
      {"./here", home + "/.local/share", tmpLink},
      {"/abs/dir", "/abs/dir", "/abs/dir/kvor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Both variables get the same value: "/abs/dir" is the data directory as it stands, while the
    // link directory adds "/kvor" to it.
    ScopedEnv data("XDG_DATA_HOME", c.value);
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.value);
    EXPECT_EQ(xdgBaseDirectory("XDG_DATA_HOME", ".local/share"), c.data);
    EXPECT_EQ(xdgLinkDirectory(), c.link);
  }
  // With neither an absolute value nor a home to put the default under, the result is empty.
  ScopedEnv noHome("HOME", nullptr);
  ScopedEnv noData("XDG_DATA_HOME", "relative");
  EXPECT_EQ(xdgBaseDirectory("XDG_DATA_HOME", ".local/share"), "");
}

}  // namespace
