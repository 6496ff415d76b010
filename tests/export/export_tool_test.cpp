#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/export.h"
#include "data/export_csv.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "export/export_tool_fixture.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "support/tool_options.h"
#include "ui/system.h"

namespace fs = std::filesystem;
using namespace exportfixture;
using namespace exporttool;

namespace {

TEST_F(ExportTool, ProgramFormatsAreByteIdentical) {
  // Two minutes more, so that integral records come out of the rebuild.
  for (int s = 1; s <= 120; ++s)
    addSample(stamp(22, 0, s / 60, s % 60), float(s), float(s) / 8, 0.0f, 20.0f + s / 100.0f);
  ASSERT_EQ(DataFile::appendSamples(), 0);
  ASSERT_EQ(DataFile::load(), 0);
  rebuildIntegrals();
  ASSERT_GE(integralCount, 1);
  // The default channels are those in use; the program's dialog chooses the same.
  for (int c = 0; c < CHANNEL_COUNT; ++c) exportChannels[c] = channels[c].kind != CHANNEL_UNUSED;
  struct Case {
    int16_t format;
    const char* name;
    std::vector<int16_t> options;
    std::string arguments;
  } cases[] = {
      {EXPORT_ASCII, "A.TXT", {1, 1, 1, 1}, "-f txt -t samples,integrals,notes,calibrations"},
      {EXPORT_ASCII, "B.TXT", {0, 1, 0, 0}, "--format txt --table integrals"},
      {EXPORT_QUATTRO, "C.QTR", {1, 0, 0, 0}, "--format qtr"},
      {EXPORT_QUATTRO, "G.QTR", {1, 1, 0, 0}, "-f qtr -t samples,integrals"},
      {EXPORT_DBASE, "D.DBF", {1, 0, 0, 0}, "--format dbf --table samples"},
      {EXPORT_DBASE, "E.DBF", {0, 1, 0, 0}, "--format dbf --table integrals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string expected = inProgram(c.format, c.name, c.options);
    const ToolRun r =
        tool(c.arguments + " -o " + (dir / "tool.out").string() + " " + data().string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(dir / "tool.out"), expected);
  }
  // The integral records as CSV: one row each, with its interval's date-time.
  const ToolRun integrals = tool("-f csv -t integrals -o - " + data().string());
  EXPECT_EQ(integrals.status, 0) << integrals.err;
  size_t rows = 0;
  for (char c : integrals.out) rows += c == '\n';
  EXPECT_EQ(rows, size_t(integralCount) + 1);
  char first[20];
  isoDateTime(integralSlot(0)->stamp, first);
  EXPECT_NE(integrals.out.find(std::string("\r\n") + first + ","), std::string::npos);
  // Channels named on the command line.
  for (int c = 0; c < CHANNEL_COUNT; ++c) exportChannels[c] = c == 0 || c == 3;
  const std::string expected = inProgram(EXPORT_QUATTRO, "F.QTR", {1, 0, 0, 0});
  const ToolRun r = tool("-f qtr -c 1,4 -o - " + data().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  // Notes and calibration events alone: the dialog with no channel ticked.
  for (int c = 0; c < CHANNEL_COUNT; ++c) exportChannels[c] = 0;
  const std::string texts = inProgram(EXPORT_ASCII, "H.TXT", {0, 0, 1, 1});
  const ToolRun t = tool("-f txt -t notes,calibrations -o - " + data().string());
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, texts);
}

// Tries the same interpreter path and module that readCsv uses, so the CSV test is skipped where
// it could not run.
bool havePython() {
  return std::system("/usr/bin/python3 -c 'import csv' >/dev/null 2>&1") == 0;
}

// Reads the file with an independent CSV parser and returns each row as Python prints a list.
// Error output is merged in, so a failing script shows up in the comparison instead of as a bare
// empty string.
std::string readCsv(const fs::path& file, const char* delimiter) {
  const fs::path script = file.parent_path() / "read.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts. Opening with newline='' leaves the line ends to the csv module.
  std::ofstream(script) << "import sys, csv\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "  for row in csv.reader(f, delimiter=sys.argv[2]): print(row)\n";
  // The delimiter is quoted because the shell would take a bare semicolon as the end of the
  // command.
  const std::string command =
      "/usr/bin/python3 " + script.string() + " " + file.string() + " '" + delimiter + "' 2>&1";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[512];
  size_t n;
  while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

TEST_F(ExportTool, CsvReadBackWithValuesAndDateTimes) {
  if (!havePython()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    std::string arguments;
    const char* delimiter;
    std::string rows;
  } cases[] = {
      {"-f csv", ",",
       "['time', 'Teplota [°C]', 'CO [mg/m3]', 'O2 suchý [%]']\n"
       "['2026-12-21T23:59:58', '21.5', '0.004', '20.9']\n"
       "['2026-12-21T23:59:59', '-3.26', '12345678', '']\n"
       "['2026-12-22T00:00:00', '9.96', '-0.006', '']\n"},
      {"-f csv --decimal-comma --marks -c 1,4", ";",
       "['time', 'Teplota [°C]', 'O2 suchý [%]']\n"
       "['2026-12-21T23:59:58', '21,5', '20,9']\n"
       "['2026-12-21T23:59:59', '-3,26', '9999999']\n"
       "['2026-12-22T00:00:00', '9,96', '-9999999']\n"},
      {"-f csv --from 2026-12-21T23:59:59 --to 2026-12-21", ",",
       "['time', 'Teplota [°C]', 'CO [mg/m3]', 'O2 suchý [%]']\n"
       "['2026-12-21T23:59:59', '-3.26', '12345678', '']\n"},
      {"-f csv -t notes", ",",
       "['time', 'note']\n['2026-12-21T12:30:05', 'Začátek zkoušky']\n"
       "['2026-12-22T00:00:00', '" +
           std::string(56, 'N') + "']\n"},
      {"-f csv -t calibrations", ",",
       "['time', 'channel', 'name', 'alpha', 'beta']\n"
       "['2026-12-21T10:00:00', '1', 'Teplota', '1.0234', '-0.5']\n"
       "['2026-12-21T11:00:00', '', '', '0.98765', '2.7']\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun r =
        tool(c.arguments + " -o " + (dir / "out.csv").string() + " " + data().string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readCsv(dir / "out.csv", c.delimiter), c.rows);
  }
}

// The expected text holds the path as it was given, and the channel numbers count from 1. Channel
// 3 is not listed because it is unused, and three samples are too few to yield an integral record.
TEST_F(ExportTool, InfoSummarisesTheFile) {
  const ToolRun r = tool("--info " + data().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, data().string() +
                       "\n"
                       "  measurement: Zkouška kotle\n"
                       "  first: 2026-12-21T23:59:58\n"
                       "  last: 2026-12-22T00:00:00\n"
                       "  sampling: 1 s\n"
                       "  integration: 1 min\n"
                       "  channels:\n"
                       "     1 Teplota [°C] physical\n"
                       "     2 CO [mg/m3] computed = \n"
                       "     4 O2 suchý [%] substitute\n"
                       "  samples: 3\n"
                       "  integral records: 0\n"
                       "  notes: 2\n"
                       "  calibration events: 2\n");
}

TEST_F(ExportTool, RefusedFilesAndOptions) {
  const std::string good = fileText(data());
  struct Case {
    const char* what;
    std::string bytes;  // empty name: no file at all
    std::string message;
  } cases[] = {
      {"missing", "", "cannot be read"},
      {"empty", std::string(), "shorter than its header"},
      {"short", good.substr(0, 16383), "shorter than its header"},
      {"foreign", "MZ" + good.substr(2), "not a data file of this program"},
      {"other version", good.substr(0, 4) + std::string("\x01\x00", 2) + good.substr(6),
       "another version (1.0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bad = dir / "BAD.KDT";
    fs::remove(bad);
    if (std::string(c.what) != "missing") std::ofstream(bad, std::ios::binary) << c.bytes;
    // A good file after the bad one is still exported; the status tells of the failure.
    const ToolRun r = tool("-o " + dir.string() + " " + bad.string() + " " + data().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "BAD.txt"));
    EXPECT_TRUE(fs::exists(dir / "ZKOUSKA.txt"));
    fs::remove(dir / "ZKOUSKA.txt");
  }
  struct Bad {
    std::string arguments;
    const char* message;
  } options[] = {
      {"-f xls", "unknown format"},
      {"-t everything", "unknown table"},
      {"-c 0-3", "bad channel list"},
      {"-c 25", "bad channel list"},
      {"--from 2026-13-01", "bad time"},
      {"-f dbf -t notes", "samples or integrals only"},
      {"-f csv -t samples,notes", "one table"},
      {"-f dbf -t samples,integrals", "one table"},
      {"--bogus", "unknown option"},
      {"--from 2027-02-30", "bad time"},
      {"--to 2026-04-31", "bad time"},
      {"-f txt --decimal-comma", "--decimal-comma applies to csv only, not to txt"},
      {"-f qtr --marks", "--marks applies to csv only, not to qtr"},
      {"-f dbf --marks", "--marks applies to csv only, not to dbf"},
      {"-f sqlite --decimal-comma -o x.sqlite", "--decimal-comma applies to csv only"},
      {"-f sqlite", "sqlite needs -o FILE.sqlite"},
      {"-f postgres -o -", "postgres needs -o CONNINFO"},
      {"-f csv -c 3", "channel 3 not in use in this file"},
      {"-f qtr -c 1-3", "channel 3 not in use in this file"},
      {"--follow", "--follow writes into sqlite, postgres or csv to standard output"},
      {"--follow -f csv -o x.csv", "--follow writes into sqlite, postgres or csv"},
      {"--follow -f csv -o - " + data().string(), "--follow takes one data file"},
  };
  for (const Bad& b : options) {
    SCOPED_TRACE(b.arguments);
    const ToolRun r = tool(b.arguments + " " + data().string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
  const ToolRun none = tool("-t notes -c 1 " + data().string());
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("nothing to export"), std::string::npos);
}

// A day at 1 s sampling: far more than the store holds, a note at 23:00.
TEST_F(ExportTool, EveryRecordOfAFileLargerThanTheStore) {
  const std::string header = fileText(data()).substr(0, DATA_FILE_HEADER_BYTES);
  std::string blocks;
  constexpr int SAMPLES = 86400;
  blocks.reserve(size_t(SAMPLES + 1) * 128);
  auto at = [](int s) {
    return packTimeStamp(2027, 1, 1, uint8_t(s / 3600), uint8_t(s / 60 % 60), uint8_t(s % 60));
  };
  for (int s = 0; s < SAMPLES; ++s) {
    SampleRecord r{};
    r.kind = RECORD_SAMPLE;
    r.stationStamp = at(s);
    r.sampleTime = sampleTimeFromStamp(at(s), 0);
    r.values[0] = float(s % 1000);
    blocks.append(reinterpret_cast<const char*>(&r), sizeof r);
    if (s == 23 * 3600) {
      NoteRecord n{};
      n.kind = RECORD_NOTE;
      n.stamp = at(s);
      std::strcpy(n.text, "Ve 23 hodin");
      blocks.append(reinterpret_cast<const char*>(&n), sizeof n);
      blocks.append(128 - sizeof n, '\0');
    }
  }
  const fs::path day = dir / "DEN.KDT";
  std::ofstream(day, std::ios::binary) << header << blocks;
  // Nothing of the input is copied anywhere.
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  const std::string env = "TMPDIR=" + tmp.string() + " ";

  const ToolRun info = tool("--info " + day.string());
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("  first: 2027-01-01T00:00:00\n  last: 2027-01-01T23:59:59\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("  samples: 86400\n  integral records: 1440\n  notes: 1\n"),
            std::string::npos)
      << info.out;
  const ToolRun csv = tool("-f csv -o - " + day.string());
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), SAMPLES + 1);
  EXPECT_NE(csv.out.find("\r\n2027-01-01T23:59:59,399,"), std::string::npos);
  const ToolRun evening = tool("-f csv --from 2027-01-01T12:00 -o - " + day.string());
  EXPECT_EQ(std::count(evening.out.begin(), evening.out.end(), '\n'), SAMPLES / 2 + 1);
  const ToolRun notes = tool("-f csv -t notes -o - " + day.string());
  EXPECT_EQ(notes.out, "time,note\r\n2027-01-01T23:00:00,Ve 23 hodin\r\n");
  const ToolRun text = tool("-t notes -o - " + day.string());
  EXPECT_NE(text.out.find("23:00:00\xB3 Ve 23 hodin"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(std::system((env + KVOR_BINARY_DIR "/kvor-export -o " + (dir / "d.txt").string() + " " +
                         day.string())
                            .c_str()),
            0);
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Cells of a CSV row, split at commas (no quoting in these rows).
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out(1);
  for (char c : row) {
    if (c == ',') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(text.substr(start, end - start));
  return out;
}

TEST_F(ExportTool, CsvNumbersReadBackExactlyAndMarksAreEmpty) {
  // A minute of high marks, then a minute of values the 7-digit field cannot hold.
  std::vector<float> values(60, VALUE_HIGH_MARK);
  const std::vector<float> exact = {12345678.0f,   1e-7f,           VALUE_LOW_MARK, -0.1f,
                                    3.4028235e38f, 1.17549435e-38f, 0.3f,           -9876543.5f};
  for (int i = 0; i < 60; ++i) values.push_back(exact[size_t(i) % exact.size()]);
  values.insert(values.end(), 61, 0.25f);  // a minute of them, and one that closes it
  const fs::path file = dir / "EXACT.KDT";
  std::ofstream(file, std::ios::binary)
      << fileText(data()).substr(0, DATA_FILE_HEADER_BYTES) << sampleBlocks(0, values);

  const ToolRun samples = tool("-f csv -c 1 -o - " + file.string());
  ASSERT_EQ(samples.status, 0) << samples.err;
  const std::vector<std::string> rows = lines(samples.out);
  ASSERT_EQ(rows.size(), values.size() + 1);
  EXPECT_EQ(rows[61], "2027-01-01T00:01:00,12345678");
  EXPECT_EQ(rows[62], "2027-01-01T00:01:01,1e-07");
  for (size_t i = 0; i < values.size(); ++i) {
    const std::vector<std::string> c = cells(rows[i + 1]);
    ASSERT_EQ(c.size(), 2u) << rows[i + 1];
    const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
    if (bits == VALUE_HIGH_MARK_BITS || bits == VALUE_LOW_MARK_BITS) {
      EXPECT_EQ(c[1], "") << rows[i + 1];
      continue;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(std::strtof(c[1].c_str(), nullptr)), bits) << rows[i + 1];
  }
  // The first minute's integral record is made of marks: empty, or the mark with --marks.
  const ToolRun integrals = tool("-f csv -t integrals -c 1 -o - " + file.string());
  ASSERT_EQ(integrals.status, 0) << integrals.err;
  const std::vector<std::string> table = lines(integrals.out);
  ASSERT_EQ(table.size(), 4u) << integrals.out;
  EXPECT_EQ(cells(table[1])[1], "");
  EXPECT_EQ(cells(table[3])[1], "0.25");
  const ToolRun marked = tool("-f csv -t integrals -c 1 --marks -o - " + file.string());
  EXPECT_EQ(cells(lines(marked.out)[1])[1], "9999999");
  const ToolRun low = tool("-f csv -c 1 --marks -o - " + file.string());
  EXPECT_EQ(lines(low.out)[63], "2027-01-01T00:01:02,-9999999");
}

TEST_F(ExportTool, TwoInputsOfOneOutputNameAreRefusedBeforeWriting) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "out");
  fs::copy_file(data(), dir / "a" / "STANICE.KDT");
  fs::copy_file(data(), dir / "b" / "STANICE.KDT");
  const std::string a = (dir / "a" / "STANICE.KDT").string(),
                    b = (dir / "b" / "STANICE.KDT").string();
  // The first input alone would be written: nothing may be, once the second clashes.
  const ToolRun r =
      tool("-f csv -o " + (dir / "out").string() + " " + data().string() + " " + a + " " + b);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(a + " and " + b + " would both be written to " +
                       (dir / "out" / "STANICE.csv").string()),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  const ToolRun apart =
      tool("-f csv -o " + (dir / "out").string() + " " + data().string() + " " + a);
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "STANICE.csv"));
  EXPECT_TRUE(fs::exists(dir / "out" / "ZKOUSKA.csv"));
}

TEST_F(ExportTool, APasswordOnTheCommandLineIsRefusedUnshown) {
  for (const char* conninfo :
       {"'host=localhost password=TajneHeslo'", "postgresql://kvor:TajneHeslo@localhost/db"}) {
    SCOPED_TRACE(conninfo);
    const ToolRun r = tool(std::string("-f postgres -o ") + conninfo + " " + data().string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("a password in the connection string is refused"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("TajneHeslo"), std::string::npos) << r.err;
  }
}

// libpq reads these files itself and passes over a missing password or
// certificate file without a word; the tool names them first.
TEST_F(ExportTool, FilesOfTheConnectionStringThatCannotServeAreRefusedWithTheReason) {
  TestDirectory files("secrets");
  const std::string empty = (files / "empty").string(), denied = (files / "denied").string();
  std::ofstream(empty).flush();
  std::ofstream(denied) << "localhost:5432:kvor:station1:TajneHeslo\n";
  fs::permissions(denied, fs::perms::none);
  struct Case {
    std::string path;
    std::string said;
  };
  std::vector<Case> cases = {
      {dir.missing().string(), "cannot be read: No such file or directory"},
      {files.string(), "cannot be read: Is a directory"},
      {empty, "is empty"},
  };
  if (access(denied.c_str(), R_OK) != 0) cases.push_back({denied, "cannot be read: Permission denied"});
  for (const char* keyword : {"passfile", "sslcert", "sslkey", "sslrootcert", "sslcrl"}) {
    for (const Case& c : cases) {
      for (bool uri : {false, true}) {
        const std::string conninfo =
            uri ? "postgresql://station1@127.0.0.1:1/kvor?" + std::string(keyword) + "=" + c.path
                : "host=127.0.0.1 port=1 " + std::string(keyword) + "=" + c.path;
        SCOPED_TRACE(conninfo);
        const ToolRun r = tool("-f postgres -o '" + conninfo + "' " + data().string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kvor-export: -o " + std::string(keyword) + "=" + c.path + ": " + c.said + "\n");
      }
    }
  }
  // A key held by an engine is no file.
  const ToolRun engine = tool("-f postgres -o 'host=127.0.0.1 port=1 sslkey=pkcs11:kvor' " + data().string());
  EXPECT_EQ(engine.err.find("sslkey"), std::string::npos) << engine.err;
  EXPECT_NE(engine.err.find("the database:"), std::string::npos) << engine.err;
}

TEST_F(ExportTool, ACutLastRecordIsAWarning) {
  const std::string whole = fileText(data());
  std::ofstream(dir / "CUT.KDT", std::ios::binary) << whole << std::string(50, '\x01');
  const ToolRun cut = tool("-f csv -t notes -o - " + (dir / "CUT.KDT").string());
  const ToolRun good = tool("-f csv -t notes -o - " + data().string());
  EXPECT_EQ(cut.status, 0);
  EXPECT_NE(cut.err.find("CUT.KDT: warning: the last record is cut short (50 bytes of 128)"),
            std::string::npos)
      << cut.err;
  EXPECT_EQ(cut.out, good.out);
  EXPECT_EQ(good.err, "");
}

TEST_F(ExportTool, AnInputThatIsNoRegularFileIsRefused) {
  const fs::path fifo = dir / "PIPE.KDT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "SUB.KDT");
  struct Case {
    fs::path input;
    const char* reason;
  } cases[] = {
      {fifo, "PIPE.KDT: cannot be read: not a regular file (a FIFO)"},
      {dir / "SUB.KDT", "SUB.KDT: cannot be read: not a regular file (a directory)"},
      {"/dev/zero", "cannot be read: not a regular file (a character device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ToolRun r = tool("-o - " + c.input.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(ExportTool, HelpAndVersion) {
  const ToolRun help = tool("-h");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: kvor-export"), std::string::npos) << help.out;
  const ToolRun version = tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kvor-export ", 0), 0u) << version.out;
  EXPECT_FALSE(fs::exists(dir / "ZKOUSKA.txt"));
}

// Source and target are the same path here. The tool has to refuse before it opens the target for
// writing, which the byte comparison afterwards confirms.
TEST_F(ExportTool, NeverOntoItsOwnDataFile) {
  const std::string before = fileText(data());
  const ToolRun r = tool("-o " + data().string() + " " + data().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("replace the data file itself"), std::string::npos) << r.err;
  EXPECT_EQ(fileText(data()), before);
}

TEST_F(ExportTool, UnwritableTargetLeavesNothing) {
  const ToolRun r = tool("-o " + (dir / "nodir" / "x.txt").string() + " " + data().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + (dir / "nodir" / "x.txt").string() +
                       ": No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "nodir"));

  // An existing target is replaced whole, and no temporary file stays.
  std::ofstream(dir / "t.txt") << "old";
  EXPECT_EQ(tool("-o " + (dir / "t.txt").string() + " " + data().string()).status, 0);
  EXPECT_NE(fileText(dir / "t.txt"), "old");
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(ExportTool, OutputsGoThroughTheSafeReplace) {
  const std::string expected = tool("-f csv -o - " + data().string()).out;
  std::ofstream(dir / "kept.csv") << "old";
  fs::permissions(dir / "kept.csv", fs::perms(0640));
  std::ofstream(dir / "target.csv") << "old";
  fs::create_symlink(dir / "target.csv", dir / "link.csv");
  std::ofstream(dir / "locked.csv") << "old";
  fs::permissions(dir / "locked.csv", fs::perms(0444));
  struct Case {
    fs::path output;
    int status;
    fs::path written;  // empty: nothing may change
  } cases[] = {
      {dir / "kept.csv", 0, dir / "kept.csv"},
      {dir / "link.csv", 0, dir / "target.csv"},
      {dir / "locked.csv", 1, ""},
      {"/dev/null", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ToolRun r = tool("-f csv -o " + c.output.string() + " " + data().string());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.written.empty()) {
      EXPECT_EQ(fileText(c.written), expected);
    }
  }
  EXPECT_EQ(fs::status(dir / "kept.csv").permissions(), fs::perms(0640));
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(fileText(dir / "locked.csv"), "old");
}

}  // namespace

#include "export/export_tool.h"
#include "state/time_stamp.h"

namespace {

// Numbers run from 1 to 24 and a repeated one counts once. Reversed ranges, open ends, empty text
// and numbers too large for an integer are refused.
TEST(ExportToolOptions, ChannelLists) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<int> chosen;
  } cases[] = {
      {"1-4,7", true, {1, 2, 3, 4, 7}},
      {"24", true, {24}},
      {"3,3", true, {3}},
      {"1-24", true, {}},
      {"0", false, {}},
      {"25", false, {}},
      {"4-2", false, {}},
      {"1,", false, {}},
      {"", false, {}},
      {"1-", false, {}},
      {"x", false, {}},
      {"99999999999", false, {}},
  };
  for (const Case& c : cases) {
    int16_t channels[24] = {};
    EXPECT_EQ(exportParseChannels(c.text, channels), c.ok) << c.text;
    // Refused texts are checked for the result alone, as is "1-24", whose chosen list is left
    // empty in the table.
    if (!c.ok || std::string(c.text) == "1-24") continue;
    std::vector<int> chosen;
    for (int i = 0; i < 24; ++i)
      if (channels[i]) chosen.push_back(i + 1);
    EXPECT_EQ(chosen, c.chosen) << c.text;
  }
}

TEST(ExportToolOptions, Times) {
  struct Case {
    const char* text;
    bool end;
    bool ok;
    int parts[6];
  } cases[] = {
      {"2026-12-21", false, true, {2026, 12, 21, 0, 0, 0}},
      {"2026-12-21", true, true, {2026, 12, 21, 23, 59, 59}},
      {"2026-12-21T08:30", false, true, {2026, 12, 21, 8, 30, 0}},
      {"2026-12-21T08:30", true, true, {2026, 12, 21, 8, 30, 59}},
      {"2028-02-29", false, true, {2028, 2, 29, 0, 0, 0}},
      {"2000-02-29", false, true, {2000, 2, 29, 0, 0, 0}},
      {"2027-02-29", false, false, {}},
      {"2027-02-30", false, false, {}},
      {"2027-04-31", false, false, {}},
      {"2027-01-32", false, false, {}},
      {"2026-12-21 08:30:15", false, true, {2026, 12, 21, 8, 30, 15}},
      {"2026-13-01", false, false, {}},
      {"1979-01-01", false, false, {}},
      {"2044-01-01", false, false, {}},
      {"2026-12-21T24:00", false, false, {}},
      {"2026-12-21T08", false, false, {}},
      {"2026-12-21Z", false, false, {}},
      {"21.12.2026", false, false, {}},
  };
  for (const Case& c : cases) {
    uint32_t stamp = 0;
    ASSERT_EQ(exportParseTime(c.text, c.end, stamp), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(stamp, packTimeStamp(uint16_t(c.parts[0]), uint8_t(c.parts[1]), uint8_t(c.parts[2]),
                                   uint8_t(c.parts[3]), uint8_t(c.parts[4]), uint8_t(c.parts[5])))
        << c.text;
  }
}

}  // namespace

// The README's option table and --help name the same options.
TEST(ExportToolOptions, ReadmeTableListsTheOptionsOfHelp) {
  const std::set<std::string> help =
      tooloptions::helpOptions(tooloptions::outputOf(std::string(KVOR_BINARY_DIR) + "/kvor-export --help"));
  const std::set<std::string> readme =
      tooloptions::readmeOptions(fileText(std::filesystem::path(KVOR_SOURCE_DIR) / "README.md"), "kvor-export");
  ASSERT_GT(help.size(), 5u);
  EXPECT_EQ(readme, help) << "not in the README:" << tooloptions::missingFrom(readme, help)
                          << "\nnot in --help:" << tooloptions::missingFrom(help, readme);
}
