/*
 * Runs the kvor-report program as a separate process on data files written here and checks its
 * exit status, messages, PDF text, plot pixels and figures. A test writes a KDT file on a
 * temporary drive, calls tool(), then reads the result back through pdftotext, pdftoppm or a
 * Python script and compares it with the known signal or with figures from the program's own
 * loader. Tests that need such a helper skip when it is absent. Captured output goes to fixed
 * names in the temporary directory, so a later call replaces an earlier one's.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_model.h"
#include "report_fixture.h"
#include "support/temp_drive.h"
#include "support/tool_options.h"

namespace fs = std::filesystem;
using namespace reportfixture;

namespace {

// What one run of the tool left behind. status is -1 when the command ended without an exit code,
// which matches none of the codes 0, 1 and 2 the tests expect.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// The shell runs the probe with its output thrown away. A program that is not installed makes the
// shell return 127, so the answer is false and the calling test skips instead of failing.
bool haveCommand(const std::string& probe) {
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
}

bool havePillow() {
  return haveCommand("/usr/bin/python3 -c 'import PIL.Image'");
}

// The known signal: an hour at 1 s from 08:00 with ten minutes missing
// (08:40:00..08:49:59). Channel 1 steps from 25 to 75 at 08:30, channel 2 is
// a sine 50 ± 40 with a 20-minute period, channel 3 a slow ramp with two
// high marks and a low one, channel 4 is unused.
constexpr int64_t HOUR_S = 3600;
// Offsets from the first sample, start inside the break and end outside it: seconds 2400 to 2999
// are missing, which leaves 3600 - 600 = 3000 samples, the count looked for in the report.
constexpr int64_t BREAK_FROM_S = 40 * 60, BREAK_TO_S = 50 * 60;

// Channels count from 0 here, while the comment above counts from 1. Both the file writer and the
// plot test call this, so a change moves the data and the expectation together. At offset 300 the
// sine is at its top, 50 + 40 * sin(pi / 2) = 90, and at 900 at its bottom, 10. The marks at 600,
// 601 and 1500 lie outside the break, so all three reach the file.
float knownValue(int64_t offset_s, int channel) {
  switch (channel) {
    case 0:
      return offset_s < 30 * 60 ? 25.0f : 75.0f;
    case 1:
      return float(50.0 + 40.0 * std::sin(2 * std::numbers::pi * double(offset_s) / 1200.0));
    case 2:
      if (offset_s == 600 || offset_s == 601) return VALUE_HIGH_MARK;
      if (offset_s == 1500) return VALUE_LOW_MARK;
      return float(80.0 + double(offset_s) / 360.0);
    default:
      return 0.0f;
  }
}

// Finds the plot frames of a rendered page and, for each, the mean row of
// the curve's colour in every pixel column; counts the curve colours seen
// outside every frame (the headings and the units at the left apart).
const char* const PROBE_SCRIPT = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
W, H = im.size
px = im.load()
u = float(sys.argv[2])
def dark(p): return p[0] < 80 and p[1] < 80 and p[2] < 80
def blue(p): return p[2] > 180 and p[0] < 120 and p[1] < 150
def red(p): return p[0] > 180 and p[1] < 110 and p[2] < 110
def green(p): return p[1] > 120 and p[0] < 100 and p[2] < 100
colours = [blue, red, green]
rows = []
for y in range(H):
    best = run = 0
    for x in range(W):
        run = run + 1 if dark(px[x, y]) else 0
        best = max(best, run)
    if best > 0.4 * W: rows.append(y)
groups = []
for y in rows:
    if groups and y - groups[-1][-1] <= 1: groups[-1].append(y)
    else: groups.append([y])
lines = [sum(g) / len(g) for g in groups]
frames = []
for i in range(0, len(lines) - 1, 2):
    top, bottom = lines[i], lines[i + 1]
    cols = []
    for x in range(W):
        run = best = 0
        for y in range(int(top), int(bottom) + 1):
            run = run + 1 if dark(px[x, y]) else 0
            best = max(best, run)
        if best > 0.9 * (bottom - top): cols.append(x)
    frames.append((cols[0], top, cols[-1], bottom))
for f, (l, t, r, b) in enumerate(frames):
    print('frame', f, l, t, r, b)
    is_colour = colours[f % 3]
    for x in range(int(l) + 2, int(r) - 1):
        ys = [y for y in range(int(t) + 2, int(b) - 1) if is_colour(px[x, y])]
        print('col', f, x, sum(ys) / len(ys) if ys else -1, len(ys))
outside = 0
for y in range(H):
    for x in range(W):
        p = px[x, y]
        if not (blue(p) or red(p) or green(p)): continue
        inside = False
        for (l, t, r, b) in frames:
            if l <= x <= r and t <= y <= b: inside = True
            if x < l or (t - 2 * u <= y < t): inside = True
        if not inside: outside += 1
print('outside', outside)
)";

// One plot as the script measured it. A row with an unbroken dark run over 0.4 of the page width
// is a frame line; adjoining rows merge at their mean, so top and bottom may be fractions, and
// lines pair up in order. Columns from two pixels inside either edge have an entry even without a
// curve: the mean is then -1 and the count 0, so look at the count before the mean.
struct Frame {
  double left, top, right, bottom;                // pixels
  std::map<int, std::pair<double, int>> columns;  // x -> mean row, pixels
};

struct Probe {
  std::vector<Frame> frames;
  // Stays -1 when the script printed no total, so a script that stopped early fails the check for
  // 0.
  int outside = -1;
};

// Each record is led by its kind. A col record indexes its frame by number, so the frame line has
// to come first, as the script prints it; words that match no kind are passed over.
Probe parseProbe(const std::string& text) {
  Probe p;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    if (word == "frame") {
      int f;
      Frame fr;
      in >> f >> fr.left >> fr.top >> fr.right >> fr.bottom;
      p.frames.push_back(fr);
    } else if (word == "col") {
      int f, x, n;
      double y;
      in >> f >> x >> y >> n;
      p.frames[size_t(f)].columns[x] = {y, n};
    } else if (word == "outside") {
      in >> p.outside;
    }
  }
  return p;
}

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// The words of pdftotext -bbox.
std::vector<Word> parseWords(const std::string& html) {
  std::vector<Word> words;
  size_t at = 0;
  while ((at = html.find("<word ", at)) != std::string::npos) {
    Word w{};
    const size_t end = html.find("</word>", at);
    const std::string tag = html.substr(at, end - at);
    // The attributes must come in this order: sscanf stops at the first one that differs and
    // leaves the remaining fields at the zeros set above. The word's text is what follows the
    // first > of the piece.
    std::sscanf(tag.c_str(), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin,
                &w.yMin, &w.xMax, &w.yMax);
    w.text = tag.substr(tag.find('>') + 1);
    words.push_back(w);
    at = end;
  }
  return words;
}

class ReportTool : public ::testing::Test {
 protected:
  // Drive C is the temporary directory, so KNOWN.KDT for the writer, the same name on C: for the
  // loader and known() for the tool are one file.
  void SetUp() override { dir.mount('C'); }

  int64_t start() const { return secondsOf(2027, 1, 2, 8, 0, 0); }

  // Writes the known signal as KNOWN.KDT.
  void writeKnownFile() {
    DataFileWriter w("KNOWN.KDT", "Zkouška kotle č. 3", SAMPLING_1S, 0,
                     {{"Průtok", "m3/h", 1, CHANNEL_PHYSICAL, 3},
                      {"Kyslík", "%", 2, CHANNEL_PHYSICAL, 0},
                      {"Účinnost", "°C", 1, CHANNEL_COMPUTED, -1},
                      {"Volný", "", 0, CHANNEL_UNUSED, -1}});
    // Notes and the calibration go in before the sample of the same second, which keeps the
    // records in time order. The break test comes after them, so an event placed inside the break
    // would still be written.
    for (int64_t s = 0; s < HOUR_S; ++s) {
      if (s == 10 * 60) w.calibration(start() + s, 1, 1.0234f, -0.5f);
      if (s == 20 * 60) w.note(start() + s, "Přidán vzduch");
      if (s == 55 * 60) w.note(start() + s, "Konec zkoušky");
      if (s >= BREAK_FROM_S && s < BREAK_TO_S) continue;
      w.sample(start() + s, [s](int c) { return knownValue(s, c); });
    }
    w.flush();
  }

  // The shell parses arguments, so a value with spaces must be quoted by the caller. Output and
  // errors go to separate files because tests look for messages in err and help text in out.
  ToolRun tool(const std::string& arguments) const {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    // No display: the tool must not need one.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                std::string(KVOR_BINARY_DIR) + "/kvor-report " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(out), fileText(err)};
  }

  // For helper commands that are expected to succeed; errors are merged into the output so that a
  // failure shows the command's own message. The check is EXPECT because gtest's ASSERT macros
  // need a function returning void, so the caller goes on after a failure.
  std::string run(const std::string& command) const {
    const fs::path out = dir / "command.out";
    const int raw = std::system((command + " >" + out.string() + " 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n" << fileText(out);
    return fileText(out);
  }

  std::string python(const std::string& script, const std::string& arguments) const {
    const fs::path file = dir / "probe.py";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the interpreter opens it.
    std::ofstream(file) << script;
    return run("/usr/bin/python3 " + file.string() + " " + arguments);
  }

  fs::path known() const { return dir / "KNOWN.KDT"; }

  TempDrive dir;
};

// The statistics of the file as the program's own loader reads it back.
struct Expected {
  std::string name, units, minimum, minimumAt, maximum, maximumAt, mean;
  int marks;
};

// Loads KNOWN.KDT into the sample store and works out the figures of the three used channels from
// its records, as text in the report's format. The file must already be on the mounted drive, and
// the store must stay open until the last slot is read. Channel 1 has 1800 samples at 25 and 1200
// at 75, so its mean is (45000 + 90000) / 3000 = 45.
std::vector<Expected> expectedFromFile() {
  std::vector<Expected> out;
  resetConfiguration();
  emsConfigure(128);
  EXPECT_EQ(SampleStore::open(), 0);
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "KNOWN.KDT");
  EXPECT_EQ(DataFile::load(), 0);
  for (int c = 0; c < 3; ++c) {
    float lo = 1e30f, hi = -1e30f;
    uint32_t loAt = 0, hiAt = 0;
    double sum = 0;
    int n = 0, marks = 0;
    for (int16_t i = 0; i < sampleCount; ++i) {
      const SampleRecord* r = sampleSlot(i);
      const float v = r->values[c];
      // Marks stand in place of a measured value, so they are counted but kept out of the extremes
      // and the mean.
      if (v == VALUE_HIGH_MARK || v == VALUE_LOW_MARK) {
        ++marks;
        continue;
      }
      // Strict comparisons keep the time of the first sample that reaches the extreme: channel 1
      // stays at 25 for half an hour, and its minimum is dated 08:00:00.
      if (v < lo) lo = v, loAt = r->stationStamp;
      if (v > hi) hi = v, hiAt = r->stationStamp;
      sum += v;
      ++n;
    }
    const int d = channels[c].decimals;
    auto fixed = [d](double v) {
      char t[32];
      std::snprintf(t, sizeof t, "%.*f", d, v);
      return std::string(t);
    };
    char a[20], b[20];
    isoDateTime(loAt, a);
    isoDateTime(hiAt, b);
    // The report puts a space between date and time; index 10 is the character after a date such
    // as 2027-01-02.
    a[10] = b[10] = ' ';
    out.push_back({reportChannelName(channels[c]), reportChannelUnits(channels[c]), fixed(lo), a,
                   fixed(hi), b, fixed(float(sum / n)), marks});
  }
  SampleStore::close();
  emsConfigure(0);
  dosResetFiles();
  return out;
}

TEST_F(ReportTool, PdfTextHoldsTitleChannelsFiguresAndNotes) {
  if (!haveCommand("pdftotext -v")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  writeKnownFile();
  const fs::path pdf = dir / "report.pdf";
  const ToolRun r = tool(known().string() + " -o " + pdf.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = run("pdftotext -layout " + pdf.string() + " -");
  EXPECT_NE(text.find("Zkouška kotle č. 3"), std::string::npos) << text;
  EXPECT_NE(text.find("3000 in the period"), std::string::npos);
  EXPECT_NE(text.find("2027-01-02 08:00:00 – 2027-01-02 08:59:59"), std::string::npos);
  const std::vector<Expected> expected = expectedFromFile();
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[0].name, "Průtok");
  EXPECT_EQ(expected[2].name, "Účinnost");
  EXPECT_EQ(expected[2].units, "°C");
  EXPECT_EQ(expected[2].marks, 3);
  // Each channel's row of the table on page 1, left to right.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    const size_t row = text.find(" " + e.name + " ");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string line = text.substr(row, text.find('\n', row) - row);
    size_t at = 0;
    for (const std::string& cell : {e.units, e.minimum, e.minimumAt, e.maximum, e.maximumAt,
                                    e.mean, std::to_string(e.marks)}) {
      // Each cell is searched for after the end of the one before, so figures in the wrong order
      // are reported. After a miss the position stays, and the remaining cells are still checked
      // from the last good one.
      const size_t next = line.find(cell, at);
      EXPECT_NE(next, std::string::npos) << "'" << cell << "' in " << line;
      if (next != std::string::npos) at = next + cell.size();
    }
  }
  // The unused channel stays out; notes and the calibration are in.
  EXPECT_EQ(text.find("Volný"), std::string::npos);
  for (const char* t : {"Přidán vzduch", "Konec zkoušky", "2027-01-02 08:20:00", "1.0234",
                        "-0.5", "2 Kyslík", "page 1 / 4", "page 4 / 4", "created "})
    EXPECT_NE(text.find(t), std::string::npos) << t;
  // The integral 2 table: a row per minute that had samples, none in the break.
  EXPECT_NE(text.find("2027-01-02 08:39:59"), std::string::npos);
  // Rows are dated by the last second of their minute: 08:39:59 closes the last minute before the
  // break, 08:50:59 the first after it, and the minute ending 08:45:59 lies wholly inside the
  // break.
  EXPECT_NE(text.find("2027-01-02 08:50:59"), std::string::npos);
  EXPECT_EQ(text.find("2027-01-02 08:45:59"), std::string::npos);
  // Channel 3's minutes with marks have no mean to show; the other channels do.
  for (const char* minute : {"2027-01-02 08:10:59", "2027-01-02 08:25:59"}) {
    // Minute 08:10 holds the marks at offsets 600 and 601, minute 08:25 the one at 1500. Channel 1
    // is still at 25 in both, so its cell must read 25.0.
    const size_t at = text.find(minute);
    ASSERT_NE(at, std::string::npos) << minute;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find(" 25.0 "), std::string::npos) << line;
    EXPECT_NE(line.find("(marks)"), std::string::npos) << line;
  }
  EXPECT_NE(text.find("(marks): the interval holds marked values"), std::string::npos);
}

TEST_F(ReportTool, PlotPixelsFollowTheValuesWithAGapAtTheBreak) {
  if (!haveCommand("pdftoppm -v") || !havePillow())
    GTEST_SKIP() << "pdftoppm (poppler-utils) or python3 with Pillow is not installed";
  writeKnownFile();
  const fs::path pdf = dir / "report.pdf";
  ASSERT_EQ(tool(known().string() + " -o " + pdf.string()).status, 0);
  // Page 3 holds the three plots.
  const double dpi = 100, scale = dpi / 72;
  run("pdftoppm -r 100 -f 3 -l 3 -singlefile -png " + pdf.string() + " " +
      (dir / "plots").string());
  run("pdftotext -bbox -f 3 -l 3 " + pdf.string() + " " + (dir / "words.html").string());
  // The script's unit is 8 points in pixels, about 11.1. Curve colours up to two units above a
  // frame, where the headings stand, do not count as outside.
  const Probe probe =
      parseProbe(python(PROBE_SCRIPT, (dir / "plots.png").string() + " " + std::to_string(8 * scale)));
  ASSERT_EQ(probe.frames.size(), 3u);
  EXPECT_EQ(probe.outside, 0) << "curve colours outside the frames";
  const std::vector<Word> words = parseWords(fileText(dir / "words.html"));

  const int64_t t0 = 0, t1 = HOUR_S - 1;
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    const Frame& fr = probe.frames[f];
    // The value axis as its labels give it: the numbers left of the frame,
    // the end ones (moved to stay beside the frame) apart.
    std::vector<std::pair<double, double>> labels;  // value, centre row in pixels
    for (const Word& w : words) {
      char* end = nullptr;
      const double v = std::strtod(w.text.c_str(), &end);
      // A label must be a number from end to end, which drops units and times such as 08:30, and
      // must end no further right than the frame's left edge.
      if (end == w.text.c_str() || *end != 0 || w.xMax * scale > fr.left) continue;
      const double y = (w.yMin + w.yMax) / 2 * scale;
      if (y > fr.top + 8 && y < fr.bottom - 8) labels.push_back({v, y});
    }
    ASSERT_GE(labels.size(), 2u);
    const double v1 = labels.front().first, y1 = labels.front().second;
    const double v2 = labels.back().first, y2 = labels.back().second;
    // A straight line through the first and last label gives the row of a value. With 20 at row
    // 300 and 80 at row 100, the value 50 lands on 300 + 30 * -200 / 60 = 200.
    auto rowOf = [&](double value) { return y1 + (value - v1) * (y2 - y1) / (v2 - v1); };
    // Second 0 lies on the left edge and 3599, the last sample, on the right. In a frame from 100
    // to 800, second 300 falls at 100 + 300 / 3599 * 700, column 158.
    auto columnOf = [&](int64_t t) {
      return int(std::lround(fr.left + double(t - t0) / double(t1 - t0) * (fr.right - fr.left)));
    };
    // Probes on flat or gently sloped parts of the curves.
    for (int64_t t : {int64_t(5 * 60), int64_t(15 * 60), int64_t(25 * 60), int64_t(35 * 60),
                      int64_t(55 * 60)}) {
      // For channel 2 these times are the sine's tops and bottoms, 90 or 10, where a column off by
      // one hardly moves the curve; channel 1 is 25 at the first three and 75 after.
      SCOPED_TRACE(t);
      const int x = columnOf(t);
      const auto it = fr.columns.find(x);
      ASSERT_NE(it, fr.columns.end());
      ASSERT_GT(it->second.second, 0) << "no curve at column " << x;
      EXPECT_NEAR(it->second.first, rowOf(knownValue(t, int(f))), 3.0);
    }
    // The break is a gap, no line across it; the curve is there on both sides.
    for (int64_t t = BREAK_FROM_S + 20; t < BREAK_TO_S - 20; t += 30)
      EXPECT_EQ(fr.columns.at(columnOf(t)).second, 0) << "a curve in the break at " << t;
    // The samples beside the break are at 2399 and 3000 s. The loop above keeps 20 s away from
    // both ends and these two look 15 s outside, so a column shared by curve and gap is not
    // probed.
    EXPECT_GT(fr.columns.at(columnOf(BREAK_FROM_S - 15)).second, 0);
    EXPECT_GT(fr.columns.at(columnOf(BREAK_TO_S + 15)).second, 0);
  }
}

TEST_F(ReportTool, PngAndSvgFiguresReadBack) {
  if (!havePillow()) GTEST_SKIP() << "python3 with Pillow is not installed";
  writeKnownFile();
  const char* const CHECK = R"(
import sys, xml.etree.ElementTree as ET
from PIL import Image
for path in sys.argv[1:]:
    if path.endswith('.png'):
        im = Image.open(path).convert('RGB')
        px = im.getdata()
        blue = sum(1 for p in px if p[2] > 180 and p[0] < 120 and p[1] < 150)
        red = sum(1 for p in px if p[0] > 180 and p[1] < 110 and p[2] < 110)
        print(path.split('/')[-1], im.size[0], im.size[1], blue > 200, red > 200)
    else:
        root = ET.parse(path).getroot()
        print(path.split('/')[-1], root.tag.split('}')[-1], root.get('width'), root.get('height'),
              len(list(root.iter())) > 50)
)";
  const ToolRun png = tool(known().string() + " -o " + (dir / "all.png").string());
  ASSERT_EQ(png.status, 0) << png.err;
  const ToolRun small =
      tool(known().string() + " -c 1-2 --size 800x500 -o " + (dir / "small.png").string());
  ASSERT_EQ(small.status, 0) << small.err;
  const ToolRun svg = tool(known().string() + " --per-page 2 -o " + (dir / "fig.svg").string());
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_FALSE(fs::exists(dir / "fig.svg"));  // two figures, numbered
  const std::string out =
      python(CHECK, (dir / "all.png").string() + " " + (dir / "small.png").string() + " " +
                        (dir / "fig-1.svg").string() + " " + (dir / "fig-2.svg").string());
  EXPECT_EQ(out,
            "all.png 1600 900 True True\n"
            "small.png 800 500 True True\n"
            "fig-1.svg svg 1600px 900px True\n"
            "fig-2.svg svg 1600px 900px True\n");
}

// A short file: nine seconds, a note and a calibration of channel 1 a
// second before the first sample, one of each inside.
void writeShortFile() {
  DataFileWriter w("SHORT.KDT", "Krátké měření", SAMPLING_1S, 0,
                   {{"Průtok", "m3/h", 1, CHANNEL_PHYSICAL, 3},
                    {"Kyslík", "%", 2, CHANNEL_PHYSICAL, 0}});
  // The second of the early note and calibration; samples follow at t + 1 to t + 9, which is
  // 14:19:30 to 14:19:38.
  const int64_t t = secondsOf(2027, 1, 2, 14, 19, 29);
  w.note(t, "Před začátkem");
  w.calibration(t, 0, 2.5f, 0.25f);
  for (int64_t s = 1; s <= 9; ++s) {
    if (s == 4) {
      w.note(t + s, "Uvnitř");
      w.calibration(t + s, 1, 1.125f, -0.75f);
    }
    w.sample(t + s, [s](int c) { return float(c * 10 + s); });
  }
  w.flush();
}

TEST_F(ReportTool, ShortPeriodTablesSayNoneAndHoldOnlyThePeriodAndChannelsShown) {
  if (!haveCommand("pdftotext -v")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  writeShortFile();
  const fs::path file = dir / "SHORT.KDT";
  // Asks pdftotext for one page at a time; the first number past the end makes it fail, which ends
  // the loop. system() is called directly because run() would record that expected failure as a
  // test failure.
  auto pages = [&](const fs::path& pdf) {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
      const fs::path page = dir / "page.txt";
      const std::string command = "pdftotext -layout -f " + std::to_string(n) + " -l " +
                                  std::to_string(n) + " " + pdf.string() + " " + page.string() +
                                  " 2>/dev/null";
      if (std::system(command.c_str()) != 0) break;
      out.push_back(fileText(page));
    }
    return out;
  };
  // Every page has more than headings and the footer on it.
  auto noBarePage = [](const std::vector<std::string>& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      std::istringstream in(text[i]);
      std::string line;
      int lines = 0;
      while (std::getline(in, line))
        if (line.find_first_not_of(" \f") != std::string::npos) ++lines;
      EXPECT_GE(lines, 4) << "page " << i + 1 << ":\n" << text[i];
    }
  };

  struct Case {
    const char* options;
    bool noteInside, calibrationInside;
  };
  // The inner note and calibration are both at 14:19:33, and the calibration is of channel 2.
  // Showing channel 1 therefore drops the calibration but keeps the note, which belongs to no
  // channel; a period from 14:19:31 keeps both, and one from 14:19:35 drops both.
  const Case cases[] = {
      {"", true, true},
      {"--channels 1", true, false},
      {"--channels 2 --from 2027-01-02T14:19:31 --to 2027-01-02T14:19:38", true, true},
      {"--from 2027-01-02T14:19:35 --to 2027-01-02T14:19:38", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path pdf = dir / "short.pdf";
    const ToolRun r = tool(file.string() + " " + c.options + " --title 'Zkouška Č. 9' -o " +
                           pdf.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> text = pages(pdf);
    ASSERT_GE(text.size(), 3u);
    noBarePage(text);
    std::string all;
    for (const std::string& t : text) all += t;
    // The interval of one minute never ends in nine seconds.
    EXPECT_NE(text[0].find("No integration interval ends in this period."), std::string::npos)
        << text[0];
    // Before the first sample shown: never listed.
    EXPECT_EQ(all.find("Před začátkem"), std::string::npos);
    EXPECT_EQ(all.find("2.5 "), std::string::npos);
    EXPECT_EQ(all.find("2027-01-02 14:19:29"), std::string::npos);
    EXPECT_EQ(all.find("Uvnitř") != std::string::npos, c.noteInside) << all;
    EXPECT_EQ(all.find("No notes in this period.") != std::string::npos, !c.noteInside);
    EXPECT_EQ(all.find("1.125") != std::string::npos, c.calibrationInside) << all;
    EXPECT_EQ(all.find("No calibrations of the channels shown in this period.") !=
                  std::string::npos,
              !c.calibrationInside);
    if (c.calibrationInside) {
      EXPECT_NE(all.find("By hand"), std::string::npos) << all;
    }
    const std::string counts =
        std::string(c.noteInside ? "1" : "0") + ", " + (c.calibrationInside ? "1" : "0");
    const size_t line = text[0].find("Notes, calibrations");
    ASSERT_NE(line, std::string::npos) << text[0];
    // The label is 19 characters long and the blanks after it are skipped. Including the line
    // break in the comparison keeps a count such as 12 from passing for 1.
    EXPECT_EQ(text[0].substr(text[0].find_first_not_of(' ', line + 19), counts.size() + 1),
              counts + "\n");
    // The title heads every page of plots too.
    for (size_t i = 1; i < text.size(); ++i)
      if (text[i].find("[m3/h]") != std::string::npos || text[i].find("[%]") != std::string::npos) {
        EXPECT_EQ(text[i].rfind("Zkouška Č. 9", 0), 0u) << text[i];
      }
    // The period asked for is shown whole, closing bracket and all.
    if (std::strstr(c.options, "--from") != nullptr) {
      const std::string asked =
          std::string("(asked for ") + (std::strstr(c.options, ":31") ? "2027-01-02 14:19:31"
                                                                       : "2027-01-02 14:19:35") +
          " – 2027-01-02 14:19:38)";
      EXPECT_NE(text[0].find(asked), std::string::npos) << text[0];
    }
  }
}

// The time labels stay inside the figure: the last one at the right edge
// is moved inward, not cut.
TEST_F(ReportTool, FigureTimeLabelsStayInsideTheFigure) {
  if (!havePillow()) GTEST_SKIP() << "python3 with Pillow is not installed";
  writeShortFile();
  // Counts dark pixels below the lowest frame line in three strips: half a unit at either side,
  // which must be empty, and 4 to 0.5 units from the right edge, which must hold over 20, so a
  // label that was dropped fails too.
  const char* const EDGES = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
W, H = im.size
px = im.load()
u = float(sys.argv[2])
def dark(p): return p[0] < 80 and p[1] < 80 and p[2] < 80
# The lowest frame line: the labels are below it.
bottom = max(y for y in range(H) if sum(1 for x in range(W) if dark(px[x, y])) > 0.4 * W)
def ink(x0, x1):
    return sum(1 for x in range(int(x0), int(x1)) for y in range(bottom + 2, H) if dark(px[x, y]))
print(ink(0, u / 2), ink(W - u / 2, W), ink(W - 4 * u, W - u / 2) > 20)
)";
  for (const char* size : {"1600x900", "800x500"}) {
    SCOPED_TRACE(size);
    const fs::path png = dir / "edge.png";
    ASSERT_EQ(tool((dir / "SHORT.KDT").string() + " --size " + size + " -o " + png.string()).status,
              0);
    // The figure's text unit: as the drawing chooses it from the size.
    const double w = std::atof(size), h = std::atof(std::strchr(size, 'x') + 1);
    // For 1600x900 this is min(14.5, 16.4) = 14.5; for 800x500 it is min(7.3, 9.1) = 7.3, raised
    // to the floor of 9. If the drawing's formula changes, the strips measured here must change
    // with it.
    const double u = std::clamp(std::min(w / 110.0, h / 55.0), 9.0, 20.0);
    EXPECT_EQ(python(EDGES, png.string() + " " + std::to_string(u)), "0 0 True\n");
  }
}

// Tells the two failure codes apart: 1 when input or output stops the report, 2 when the command
// line is wrong. The target PDF gets known content first, so that a refused run can be seen to
// leave it alone.
TEST_F(ReportTool, RefusesAnEmptyPeriodADamagedFileAndBadOptions) {
  writeKnownFile();
  const fs::path pdf = dir / "report.pdf";
  std::ofstream(pdf) << "kept";
  const ToolRun empty = tool("--from 2027-01-03 " + known().string() + " -o " + pdf.string());
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("no samples in the period asked for (the file holds 2027-01-02 "
                           "08:00:00 to 2027-01-02 08:59:59)"),
            std::string::npos)
      << empty.err;
  EXPECT_NE(empty.err.find("nothing written"), std::string::npos);
  EXPECT_EQ(fileText(pdf), "kept");

  const std::string bytes = fileText(known());
  // Copies of the good file, each spoilt in one way. The version bytes are built with an explicit
  // length because the second is zero and would end a C string.
  struct Damage {
    const char* name;
    std::string bytes;
    const char* reason;
  } damaged[] = {
      {"SHORT.KDT", bytes.substr(0, 1000), "not a data file (shorter than its header)"},
      {"MAGIC.KDT", "XVOR" + bytes.substr(4), "not a data file of this program"},
      {"VERSION.KDT", bytes.substr(0, 4) + std::string("\x01\x00", 2) + bytes.substr(6),
       "a data file of another version (1.0)"},
  };
  for (const Damage& d : damaged) {
    SCOPED_TRACE(d.name);
    std::ofstream(dir / d.name, std::ios::binary) << d.bytes;
    // The good file comes second, so the refusal shows that one bad input stops the whole report.
    const ToolRun r = tool((dir / d.name).string() + " " + known().string() + " -o " + pdf.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(d.name) + ": " + d.reason), std::string::npos) << r.err;
    EXPECT_EQ(fileText(pdf), "kept");
  }

  // An output that cannot be written: the reason, status 1.
  const ToolRun nowhere =
      tool(known().string() + " -o " + (dir.missing("r") / "report.pdf").string());
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("cannot write " + (dir.missing("r") / "report.pdf").string() + ": "),
            std::string::npos)
      << nowhere.err;

  // A block cut by a power loss: the whole ones before it make the report.
  std::ofstream(dir / "CUT.KDT", std::ios::binary) << bytes << std::string(50, '\x01');
  const ToolRun cut = tool((dir / "CUT.KDT").string() + " -o " + (dir / "cut.pdf").string());
  EXPECT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.err.find("CUT.KDT: warning: the last record is cut short (50 bytes of 128)"),
            std::string::npos)
      << cut.err;
  EXPECT_TRUE(fs::exists(dir / "cut.pdf"));

  struct Bad {
    std::string arguments;
    const char* reason;
  } bad[] = {
      {known().string() + " -c 4 -o " + pdf.string(), "channel 4 is not in use"},
      {known().string() + " -o " + known().string() + ".pdf --size 10x10", "bad size"},
      {known().string() + " -o " + (dir / "r.gif").string(), "must end in .pdf"},
      {known().string() + " --bogus -o " + pdf.string(), "unknown option --bogus"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.arguments);
    const ToolRun r = tool(b.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(fileText(pdf), "kept");
  const ToolRun help = tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--per-page N"), std::string::npos);
  EXPECT_EQ(tool("--version").out.rfind("kvor-report ", 0), 0u);
}

}  // namespace

namespace {

// A day at 1 s, more samples than the store holds, with a note at 23:00:
// every sample counts.
TEST_F(ReportTool, ReadsAFileLargerThanTheStore) {
  if (!haveCommand("pdftotext -v")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const int64_t day = secondsOf(2027, 1, 5, 0, 0, 0);
  int64_t samples = 0;
  {
    DataFileWriter w("DAY.KDT", "Celý den", SAMPLING_1S, 6,
                     {{"Teplota", "°C", 1, CHANNEL_PHYSICAL, 1}});
    // Guards the point of the test: if the capacity grew to 86400 or more, the day would fit and
    // the case would no longer be exercised.
    ASSERT_LT(sampleCapacity, 86400);
    for (int64_t s = 0; s < 86400; ++s) {
      if (s == 23 * HOUR_S) w.note(day + s, "Večerní kontrola");
      // The maximum late in the day, past what the store could hold.
      w.sample(day + s, [s](int) { return s == 80000 ? 99.5f : float(s % 60); });
      ++samples;
    }
    w.flush();
  }
  const fs::path pdf = dir / "day.pdf";
  const ToolRun r = tool((dir / "DAY.KDT").string() + " -o " + pdf.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = run("pdftotext -layout " + pdf.string() + " -");
  EXPECT_NE(text.find("86400 in the period, 86400 in the file"), std::string::npos) << text;
  EXPECT_NE(text.find("2027-01-05 00:00:00 – 2027-01-05 23:59:59"), std::string::npos);
  EXPECT_NE(text.find("99.5 2027-01-05 22:13:20"), std::string::npos);
  EXPECT_NE(text.find("Večerní kontrola"), std::string::npos);
  // Integral 2 over an hour: 24 rows, the last at the day's end.
  EXPECT_NE(text.find("2027-01-05 23:59:59"), std::string::npos);
  // A period late in the day alone.
  const ToolRun late = tool("--from 2027-01-05T22:00 " + (dir / "DAY.KDT").string() + " -o " +
                            (dir / "late.pdf").string());
  ASSERT_EQ(late.status, 0) << late.err;
  // From 22:00 to the end of the day is two hours, 2 * 3600 = 7200 samples.
  EXPECT_NE(run("pdftotext -layout " + (dir / "late.pdf").string() + " -").find("7200 in the period"),
            std::string::npos);
}

}  // namespace

// The README's option table and --help name the same options.
TEST(ReportToolOptions, ReadmeTableListsTheOptionsOfHelp) {
  const std::set<std::string> help =
      tooloptions::helpOptions(tooloptions::outputOf(std::string(KVOR_BINARY_DIR) + "/kvor-report --help"));
  const std::set<std::string> readme =
      tooloptions::readmeOptions(fileText(std::filesystem::path(KVOR_SOURCE_DIR) / "README.md"), "kvor-report");
  // Two empty sets would compare equal, so a parser that finds no options has to fail here first.
  ASSERT_GT(help.size(), 5u);
  EXPECT_EQ(readme, help) << "not in the README:" << tooloptions::missingFrom(readme, help)
                          << "\nnot in --help:" << tooloptions::missingFrom(help, readme);
}
