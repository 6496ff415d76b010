// The README's Quick start, as its two scripts: against kvor-station, with
// the program started anew in between; and the README shows them verbatim.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = KVOR_SOURCE_DIR;

fs::path binary(const char* name) {
  const char* binDir = std::getenv("KVOR_BINARY_DIR");
  return fs::path(binDir ? binDir : KVOR_BINARY_DIR) / name;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// The fenced block after the line "`NAME`:" in the README.
std::string readmeBlock(const std::string& readme, const std::string& name) {
  const std::string label = "`" + name + "`:\n\n```\n";
  const size_t at = readme.find(label);
  if (at == std::string::npos) return "(no block for " + name + ")";
  const size_t start = at + label.size();
  const size_t end = readme.find("```\n", start);
  return readme.substr(start, end == std::string::npos ? end : end - start);
}

TEST(QuickStart, TheReadmeShowsTheScriptsVerbatim) {
  const std::string readme = readAll(SOURCE / "README.md");
  for (const char* name : {"quick-start.kvs", "quick-start-continue.kvs"}) {
    SCOPED_TRACE(name);
    const fs::path file = SOURCE / "tools" / "examples" / name;
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readmeBlock(readme, "tools/examples/" + std::string(name)), readAll(file));
  }
}

struct Samples {
  bool wholeBlocks = false;
  std::string name;
  std::vector<int32_t> times;
};

Samples readDataFile(const fs::path& p) {
  const std::string bytes = readAll(p);
  Samples s;
  constexpr size_t HEADER = 16384, RECORD = 128;
  s.wholeBlocks = bytes.size() >= HEADER && (bytes.size() - HEADER) % RECORD == 0;
  if (bytes.size() >= 6) s.name = std::string(bytes.c_str() + 6);
  for (size_t at = HEADER; at + RECORD <= bytes.size(); at += RECORD) {
    if (bytes[at] != 1) continue;
    int32_t time;
    std::memcpy(&time, &bytes[at + 8], 4);
    s.times.push_back(time);
  }
  return s;
}

// Real time: the station measures once a second while the program is away.
TEST(QuickStart, MeasuresInterruptsContinuesAndEnds) {
  const fs::path kvor = binary("kvor"), station = binary("kvor-station");
  if (!fs::exists(kvor) || !fs::exists(station)) GTEST_SKIP() << "the programs are not built";
  TestDirectory dir;
  fs::create_directories(dir.path() / "c");
  const fs::path link = dir.path() / "link";
  const std::string state = (dir.path() / "state").string();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(126);
    execl(station.c_str(), "kvor-station", "--link", link.c_str(), "--state", state.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 6000 && !fs::is_symlink(link); ++i) usleep(10000);
  ASSERT_TRUE(fs::is_symlink(link));

  const fs::path examples = SOURCE / "tools" / "examples";
  const fs::path data = dir.path() / "c" / "DEMO.KDT";
  auto runProgram = [&](const char* script) {
    const std::string command = "cd " + dir.path().string() + " && " + kvor.string() +
                                " --headless --drive C=" + (dir.path() / "c").string() +
                                " --com 1=" + link.string() + " --script " +
                                (examples / script).string() + " >/dev/null 2>" +
                                (dir.path() / "stderr").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // A script whose keys went astray leaves the program running at its end
  // (a measurement refuses the exit), which the host then reports.
  const char* astray = "the script has ended and the program did not close";
  EXPECT_EQ(runProgram("quick-start.kvs"), 0) << readAll(dir.path() / "stderr");
  EXPECT_EQ(readAll(dir.path() / "stderr").find(astray), std::string::npos);
  const Samples first = readDataFile(data);
  EXPECT_EQ(first.name, "Zkouska");
  EXPECT_GE(first.times.size(), 4u) << "the first run measured";

  EXPECT_EQ(runProgram("quick-start-continue.kvs"), 0) << readAll(dir.path() / "stderr");
  EXPECT_EQ(readAll(dir.path() / "stderr").find(astray), std::string::npos)
      << "the measurement was not ended";
  const Samples all = readDataFile(data);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);

  EXPECT_TRUE(all.wholeBlocks);
  EXPECT_EQ(all.name, "Zkouska");
  // The second run's download and its own five seconds came on top.
  EXPECT_GE(all.times.size(), first.times.size() + 5);
  ASSERT_FALSE(all.times.empty());
  for (size_t i = 0; i < first.times.size() && i < all.times.size(); ++i)
    EXPECT_EQ(all.times[i], first.times[i]) << "sample " << i;
  // One sample a second with none lost or twice, across the restart.
  for (size_t i = 1; i < all.times.size(); ++i)
    EXPECT_EQ(all.times[i] - all.times[i - 1], 1) << "sample " << i;
}

}  // namespace
