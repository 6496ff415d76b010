#pragma once
// A directory of the running test's own, inside the test temporary directory
// and removed with the fixture, a DOS drive mapped onto it, and a disk that
// fills.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files.h"

class TestDirectory {
 public:
  // The tag keeps two directories of one test apart.
  explicit TestDirectory(const std::string& tag = "dir") {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "kvor-" + std::to_string(getpid()) + "-" + tag;
    if (test != nullptr) name += std::string("-") + test->test_suite_name() + "-" + test->name();
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    path_ = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }
  operator const std::filesystem::path&() const { return path_; }

  // A path inside this directory that is known not to exist (nor its parent).
  std::filesystem::path missing(const std::string& leaf = "x") const {
    return path_ / "missing" / leaf;
  }

 private:
  std::filesystem::path path_;
};

// The whole of a file on the host, empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The directory as a DOS drive: mount() forgets every other drive and open
// file first, as the fixtures did by hand.
class TempDrive : public TestDirectory {
 public:
  explicit TempDrive(const std::string& tag = "drive") : TestDirectory(tag) {}
  ~TempDrive() { dosResetFiles(); }
  void mount(char letter = 'C') {
    dosResetFiles();
    dosMapDrive(letter, c_str());
  }
};

// A file size limit: while set, the host refuses to let any file grow past
// it, as a full disk would, and the write fails instead of ending the test.
class FileSizeLimit {
 public:
  FileSizeLimit() = default;
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  // Call it inside ASSERT_NO_FATAL_FAILURE.
  void set(rlim_t bytes) {
    if (!active_) {
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
      previous_ = std::signal(SIGXFSZ, SIG_IGN);
      active_ = true;
    }
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  void lift() {
    if (!active_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
    active_ = false;
  }

 private:
  bool active_ = false;
  struct rlimit saved_ {};
  void (*previous_)(int) = nullptr;
};
