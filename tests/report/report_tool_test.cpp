#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_model.h"
#include "report_fixture.h"
#include "support/temp_drive.h"

namespace fs = std::filesystem;
using namespace reportfixture;

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

bool haveCommand(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

// The known signal: an hour at 1 s from 08:00 with ten minutes missing
// (08:40:00..08:49:59). Channel 1 steps from 25 to 75 at 08:30, channel 2 is
// a sine 50 ± 40 with a 20-minute period, channel 3 a slow ramp with two
// high marks and a low one, channel 4 is unused.
constexpr int64_t BREAK_FROM_S = 40 * 60, BREAK_TO_S = 50 * 60;

float knownValue(int64_t offset_s, int channel) {
  switch (channel) {
    case 0:
      return offset_s < 30 * 60 ? 25.0f : 75.0f;
    case 1:
      return float(50.0 + 40.0 * std::sin(2 * M_PI * double(offset_s) / 1200.0));
    case 2:
      if (offset_s == 600 || offset_s == 601) return VALUE_HIGH_MARK;
      if (offset_s == 1500) return VALUE_LOW_MARK;
      return float(80.0 + double(offset_s) / 360.0);
    default:
      return 0.0f;
  }
}

class ReportTool : public ::testing::Test {
 protected:
  void SetUp() override { dir.mount('C'); }

  int64_t start() const { return secondsOf(2027, 1, 2, 8, 0, 0); }

  // Writes the known signal as KNOWN.KDT.
  void writeKnownFile() {
    DataFileWriter w("KNOWN.KDT", "Zkouška kotle č. 3", SAMPLING_1S, 0,
                     {{"Průtok", "m3/h", 1, CHANNEL_PHYSICAL, 3},
                      {"Kyslík", "%", 2, CHANNEL_PHYSICAL, 0},
                      {"Účinnost", "°C", 1, CHANNEL_COMPUTED, -1},
                      {"Volný", "", 0, CHANNEL_UNUSED, -1}});
    for (int64_t s = 0; s < 3600; ++s) {
      if (s == 10 * 60) w.calibration(start() + s, 1, 1.0234f, -0.5f);
      if (s == 20 * 60) w.note(start() + s, "Přidán vzduch");
      if (s == 55 * 60) w.note(start() + s, "Konec zkoušky");
      if (s >= BREAK_FROM_S && s < BREAK_TO_S) continue;
      w.sample(start() + s, [s](int c) { return knownValue(s, c); });
    }
    w.flush();
  }

  ToolRun tool(const std::string& arguments) const {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                std::string(KVOR_BINARY_DIR) + "/kvor-report " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(out), fileText(err)};
  }

  std::string run(const std::string& command) const {
    const fs::path out = dir / "command.out";
    const int raw = std::system((command + " >" + out.string() + " 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n" << fileText(out);
    return fileText(out);
  }

  fs::path known() const { return dir / "KNOWN.KDT"; }

  TempDrive dir;
};

TEST_F(ReportTool, WritesTheKnownMeasurementAsPdf) {
  if (!haveCommand("pdftotext -v")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  writeKnownFile();
  const fs::path pdf = dir / "report.pdf";
  const ToolRun r = tool(known().string() + " -o " + pdf.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = run("pdftotext -layout " + pdf.string() + " -");
  std::fprintf(stderr, "%s\n", text.c_str());
  fs::copy_file(pdf, "/tmp/rview/report.pdf", fs::copy_options::overwrite_existing);
  fs::copy_file(known(), "/tmp/rview/KNOWN.KDT", fs::copy_options::overwrite_existing);
  ASSERT_EQ(tool(known().string() + " -o /tmp/rview/fig.png").status, 0);
  ASSERT_EQ(tool(known().string() + " -o /tmp/rview/fig.svg --per-page 2").status, 0);
}

}  // namespace
