/*
 * Runs the kvor-export tool against real SQLite and PostgreSQL databases and compares what they
 * hold with the data file it read. A test builds a file from the fixture's header and generated
 * blocks, runs the tool once or leaves it following in the background, then queries the database
 * from outside through python3 or psql. Both query paths return the same "a|b|c" lines, so
 * checkRows can judge either database. Tests skip where python3's sqlite3 module or a PostgreSQL
 * installation is absent.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/data_reader.h"
#include "export/export_tool_fixture.h"
#include "platform/byte_source.h"
#include "support/processes.h"

extern char** environ;

using namespace exportfixture;
using namespace exporttool;

namespace {

// Returns what the command wrote to its standard output and drops its exit status. Callers that
// want error messages in the text add 2>&1 to the command. A pipe that cannot be opened gives an
// empty string, the same as a silent command.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Polls cond until it holds or the generous deadline passes.
bool eventually(const std::function<bool()>& cond, int seconds = 90) {
  // The steady clock keeps the deadline fixed even if the system's time of day is changed during
  // the wait.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return cond();
}

// Writes a packed stamp as the databases print it, zero-padded, so that the text can serve as a
// map key: 23:00 on 1 January 2027 becomes "2027-01-01 23:00:00".
std::string dbTime(uint32_t stamp) {
  uint16_t y;
  uint8_t mo, d, h, mi, s;
  unpackTimeStamp(stamp, y, mo, d, h, mi, s);
  char t[32];
  std::snprintf(t, sizeof t, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return t;
}

// What a database's sample rows ("time|channel|value|mark" lines) hold
// against the samples of a data file.
struct RowCheck {
  // lost counts expected time and channel pairs that have no row. duplicated counts the rows
  // beyond the first for a pair, so three rows with one key add 2. marks counts rows with a mark
  // text, right or wrong.
  size_t rows = 0;
  size_t lost = 0;
  size_t duplicated = 0;
  size_t mismatched = 0;
  size_t marks = 0;
};

// Reads the file with the program's own loader, keys its values by time and channel, then goes
// through the rows once. Channels are numbered from 1, hence values[c - 1]. Values are held as bit
// patterns, so a difference in the last digit counts, and so does one between a mark and an
// ordinary number.
RowCheck checkRows(const fs::path& dataFile, const std::string& rowText,
                   const std::vector<int>& channels) {
  const std::string bytes = fileText(dataFile);
  DataRecords records;
  EXPECT_EQ(DataFile::loadFrom(MemoryByteSource{bytes.data(), bytes.size()}.source(), records),
            DATA_READ_OK);
  std::map<std::pair<std::string, int>, uint32_t> expected;
  for (const SampleRecord& r : records.samples)
    for (int c : channels)
      expected[{dbTime(r.stationStamp), c}] = std::bit_cast<uint32_t>(r.values[c - 1]);
  RowCheck check;
  std::map<std::pair<std::string, int>, int> seen;
  size_t start = 0;
  // Takes lines that end in a newline; text after the last newline is not read as a row.
  for (size_t end; (end = rowText.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = rowText.substr(start, end - start);
    if (line.empty()) continue;
    ++check.rows;
    // A line without bars, such as an error message, still goes through: npos + 1 wraps to 0, the
    // whole line becomes the key, and it counts as mismatched for want of an expected value.
    const size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
    const std::pair<std::string, int> key{line.substr(0, a),
                                          std::atoi(line.substr(a + 1, b - a - 1).c_str())};
    const std::string value = line.substr(b + 1, c - b - 1), mark = line.substr(c + 1);
    if (++seen[key] > 1) ++check.duplicated;
    const auto e = expected.find(key);
    if (e == expected.end()) {
      ++check.mismatched;
      continue;
    }
    // A marked row must have an empty value and the name of the mark whose bits the file holds.
    // For a plain number want is "", so a mark on it is a mismatch.
    if (!mark.empty()) {
      ++check.marks;
      const char* want = e->second == VALUE_HIGH_MARK_BITS  ? "high"
                         : e->second == VALUE_LOW_MARK_BITS ? "low"
                                                            : "";
      check.mismatched += mark != want || !value.empty();
      continue;
    }
    // The text is parsed as a double and narrowed to float before the bits are compared, since the
    // file holds floats while SQLite stores a real as a double.
    check.mismatched +=
        std::bit_cast<uint32_t>(float(std::strtod(value.c_str(), nullptr))) != e->second;
  }
  // Goes from the file's side, as the loop above sees only rows that exist.
  for (const auto& e : expected) check.lost += seen.count(e.first) == 0;
  return check;
}

// Tries the same interpreter path that sqlite() uses, so a python3 found elsewhere on the PATH
// does not count.
bool haveSqlitePython() {
  return std::system("/usr/bin/python3 -c 'import sqlite3' >/dev/null 2>&1") == 0;
}

// A query of a SQLite database through python3's sqlite3 module: rows as "a|b|c" lines.
std::string sqlite(const fs::path& db, const std::string& query) {
  // The script is written anew beside the database for each query, and the temporary stream closes
  // it before python3 starts. repr keeps all the digits a float needs. The query stands in double
  // quotes in a shell command, so it may hold single quotes but no double ones. Errors come back
  // as text, which lets a polling test simply try again while a table does not exist yet.
  const fs::path script = db.parent_path() / "query.py";
  std::ofstream(script) << "import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1])\n"
                           "for row in c.execute(sys.argv[2]):\n"
                           "  print('|'.join('' if v is None else repr(v) if isinstance(v, float)"
                           " else str(v) for v in row))\n";
  return run("/usr/bin/python3 " + script.string() + " " + db.string() + " \"" + query + "\" 2>&1");
}

// The fixture's header over a day of samples at 1 s: values that need every
// digit, marks among them, a note at 23:00.
std::string dayFile(const std::string& header, int seconds) {
  std::vector<float> values;
  for (int s = 0; s < seconds; ++s) {
    // The small term varies the last digits. Marks fall on seconds 17, 1017 and so on to 86017,
    // which makes 87 high ones in a day, and as many low ones a second later. The value 12345678
    // needs eight digits, more than a default six-digit print would keep.
    float v = float(s) * 0.001f + 1e-7f * float(s % 7);
    if (s % 1000 == 17) v = VALUE_HIGH_MARK;
    if (s % 1000 == 18) v = VALUE_LOW_MARK;
    if (s == 5) v = 12345678.0f;
    values.push_back(v);
  }
  std::string blocks = sampleBlocks(0, values);
  // With a block a second, 82801 blocks come before the note, the last of them the sample of
  // 23:00:00. A file too short to reach that point gets no note.
  const size_t at = size_t(23 * 3600 + 1) * DATA_FILE_BLOCK_BYTES;
  if (blocks.size() >= at)
    blocks.insert(at, noteBlock(packTimeStamp(2027, 1, 1, 23, 0, 0), "Ve 23 hodin"));
  return header + blocks;
}

class ExportDb : public ExportTool {
 protected:
  // The header alone gives a test the fixture's channels and measurement name without its samples.
  std::string header() const { return fileText(data()).substr(0, DATA_FILE_HEADER_BYTES); }
};

// Exports one day three times into the same database: fresh, unchanged, and after three more
// samples. The first pass is checked row by row, the later ones mainly by their counts.
TEST_F(ExportDb, SqliteHoldsEveryRecordAndAddsOnlyWhatIsNew) {
  if (!haveSqlitePython()) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
  const fs::path day = dir / "DEN.KDT", db = dir / "stanice.sqlite";
  std::ofstream(day, std::ios::binary) << dayFile(header(), 86400);
  const ToolRun first = tool("-f sqlite -o " + db.string() + " " + day.string());
  ASSERT_EQ(first.status, 0) << first.err;
  // Channels 1, 2 and 4 are in use in the fixture.
  const RowCheck rows =
      checkRows(day, sqlite(db, "SELECT time, channel, value, mark FROM samples"), {1, 2, 4});
  EXPECT_EQ(rows.rows, 86400u * 3);
  EXPECT_EQ(rows.lost, 0u);
  EXPECT_EQ(rows.duplicated, 0u);
  EXPECT_EQ(rows.mismatched, 0u);
  // The generated values, marks included, go to one of the three channels, so the 174 marks are
  // not multiplied by 3.
  EXPECT_EQ(rows.marks, 87u * 2);
  EXPECT_EQ(
      sqlite(db,
             "SELECT name, data_file, started, sampling_s, first_sample, last_sample"
             " FROM measurements"),
      "Zkouška kotle|DEN.KDT|2027-01-01 00:00:00|1|2027-01-01 00:00:00|2027-01-01 23:59:59\n");
  EXPECT_EQ(sqlite(db, "SELECT time, text FROM notes"), "2027-01-01 23:00:00|Ve 23 hodin\n");
  EXPECT_EQ(sqlite(db, "SELECT channel, name, unit, kind, decimals FROM channels ORDER BY channel"),
            "1|Teplota|°C|physical|1\n2|CO|mg/m3|computed|2\n4|O2 suchý|%|substitute|3\n");
  // A day has 1440 one-minute intervals, and three channels make 4320 rows.
  EXPECT_EQ(sqlite(db,
                   "SELECT count(*), count(DISTINCT time), min(integral_table),"
                   " max(integral_table) FROM integrals"),
            "4320|1440|2|2\n");
  EXPECT_EQ(sqlite(db, "SELECT version FROM kvor_schema"), "1\n");
  // Again: nothing added. Grown: only the new rows.
  const std::string counts =
      "SELECT (SELECT count(*) FROM samples), (SELECT count(*) FROM notes),"
      " (SELECT count(*) FROM integrals), (SELECT count(*) FROM measurements)";
  EXPECT_EQ(tool("-f sqlite -o " + db.string() + " " + day.string()).status, 0);
  EXPECT_EQ(sqlite(db, counts), "259200|1|4320|1\n");
  // Three samples on three channels add 9 rows, 259200 + 9 = 259209. They do not complete a
  // minute, so the integrals stay at 4320, and the measurement keeps its single row with a later
  // last_sample.
  std::ofstream(day, std::ios::binary | std::ios::app) << sampleBlocks(86400, {1.5f, 2.5f, 3.5f});
  const ToolRun grown = tool("-f sqlite -o " + db.string() + " " + day.string());
  EXPECT_EQ(grown.status, 0) << grown.err;
  EXPECT_EQ(sqlite(db, counts), "259209|1|4320|1\n");
  EXPECT_EQ(sqlite(db, "SELECT last_sample FROM measurements"), "2027-01-02 00:00:02\n");
  EXPECT_EQ(
      checkRows(day, sqlite(db, "SELECT time, channel, value, mark FROM samples"), {1, 2, 4}).lost,
      0u);
}

TEST_F(ExportDb, SqliteOfAnotherSchemaIsLeftAlone) {
  if (!haveSqlitePython()) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
  const fs::path db = dir / "s.sqlite";
  // Lets the tool make a database with its own schema first; the version is then changed to one it
  // does not write.
  ASSERT_EQ(tool("-f sqlite -t notes -o " + db.string() + " " + data().string()).status, 0);
  run("/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + db.string() +
      "'); c.execute('UPDATE kvor_schema SET version = 7'); c.commit()\"");
  const std::string before = fileText(db);
  struct Case {
    fs::path target;
    const char* reason;
  } cases[] = {
      {db, "a database of schema version 7 (this kvor-export writes 1); left as it is"},
      {dir / "other.sqlite", "a database with no kvor-export schema; left as it is"},
      {dir / "text.sqlite", "file is not a database"},
  };
  run("/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" +
      (dir / "other.sqlite").string() + "'); c.execute('CREATE TABLE t (x)'); c.commit()\"");
  std::ofstream(dir / "text.sqlite") << std::string(600, 'x');
  ASSERT_EQ(mkfifo((dir / "fifo.sqlite").c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The whole file is compared byte for byte, so even a table added beside the foreign ones
    // would show.
    const std::string was = fileText(c.target);
    const ToolRun r = tool("-f sqlite -o " + c.target.string() + " " + data().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(fileText(c.target), was);
  }
  // Kept out of the loop because fileText would open the FIFO for reading and wait there for a
  // writer.
  const ToolRun fifo =
      tool("-f sqlite -o " + (dir / "fifo.sqlite").string() + " " + data().string());
  EXPECT_EQ(fifo.status, 1);
  EXPECT_NE(fifo.err.find("fifo.sqlite: cannot be a database: not a regular file (a FIFO)"),
            std::string::npos)
      << fifo.err;
  EXPECT_EQ(fileText(db), before);
}

// A process of kvor-export in the background, its output in files.
class Background {
 public:
  // The exec replaces the shell with the tool, so pid_ is the tool's own process and the signals
  // sent later reach it rather than a shell in between.
  Background(const std::string& arguments, const fs::path& out, const fs::path& err) : err_(err) {
    const std::string command = "exec " + std::string(KVOR_BINARY_DIR) + "/kvor-export " +
                                arguments + " >" + out.string() + " 2>" + err.string();
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
  }
  // Covers a test that ends early on a failed ASSERT: the follower is killed and then waited for,
  // so that no zombie is left.
  ~Background() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Tells that the process was spawned and stop has not been called; a tool that has since exited
  // by itself still counts as running.
  bool running() const { return pid_ > 0; }
  std::string err() const { return fileText(err_); }
  // SIGTERM, then its exit status (-1 when it did not end in time).
  int stop() {
    // Call stop only while running() holds: with pid_ at -1, kill would address every process the
    // user may signal.
    kill(pid_, SIGTERM);
    int status = -1;
    const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    // Once waited for, the number may be given to another process, so the destructor must not
    // signal it again.
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  fs::path err_;
};

// Counts newlines, so a CSV header line counts as a row and an unfinished last line does not.
int countRows(const std::string& text) {
  return int(std::count(text.begin(), text.end(), '\n'));
}

// A new measurement in the same file: another name in the header, its own samples.
std::string renamedHeader(const std::string& header, const char* name) {
  std::string h = header;
  const std::string kam = kamText(name);
  // The name field starts at byte 6. It is cleared first so that a shorter name leaves no tail of
  // the old one. The memcpy does not check length: the encoded name must fit in
  // MEASUREMENT_NAME_SIZE.
  std::memset(&h[6], 0, MEASUREMENT_NAME_SIZE);
  std::memcpy(&h[6], kam.data(), kam.size());
  return h;
}

// Written beside the target and renamed over it, in the same directory, so a follower that opens
// the path finds the old file or the complete new one, not a half-written one.
void replaceFile(const fs::path& path, const std::string& bytes) {
  const fs::path next = path.string() + ".new";
  std::ofstream(next, std::ios::binary) << bytes;
  fs::rename(next, path);
}

TEST_F(ExportDb, FollowIntoSqliteAndCsvUntilTerminated) {
  if (!haveSqlitePython()) GTEST_SKIP() << "python3 with its sqlite3 module is not installed";
  const fs::path file = dir / "BEZI.KDT", db = dir / "f.sqlite", csv = dir / "f.csv";
  std::ofstream(file, std::ios::binary) << header() << sampleBlocks(0, {1, 2, 3});
  Background intoDb("--follow -f sqlite -o " + db.string() + " " + file.string(), dir / "db.out",
                    dir / "db.err");
  Background intoCsv("--follow -f csv -c 1 -o - " + file.string(), csv, dir / "csv.err");
  ASSERT_TRUE(intoDb.running() && intoCsv.running());
  const std::string samples = "SELECT count(*) FROM samples";
  // Three samples on three channels make 9 rows. Waiting for them makes sure that the later blocks
  // reach a tool that is already following.
  ASSERT_TRUE(eventually([&] { return sqlite(db, samples) == "9\n"; })) << intoDb.err();
  // Appended a block at a time, as the program does.
  for (int s = 3; s < 200; ++s) {
    std::ofstream(file, std::ios::binary | std::ios::app) << sampleBlocks(s, {float(s) + 0.5f});
    // At s = 50 the file holds samples 0 to 50, so 51 * 3 = 153 rows are due.
    if (s % 50 == 0) {
      const std::string want = std::to_string((s + 1) * 3) + "\n";
      ASSERT_TRUE(eventually([&] { return sqlite(db, samples) == want; })) << intoDb.err();
    }
  }
  ASSERT_TRUE(eventually([&] { return sqlite(db, samples) == "600\n"; })) << intoDb.err();
  // 200 samples and the header line.
  ASSERT_TRUE(eventually([&] { return countRows(fileText(csv)) == 201; })) << intoCsv.err();
  // The intervals completed while following are those of the file read whole.
  const fs::path whole = dir / "whole.sqlite";
  ASSERT_EQ(tool("-f sqlite -o " + whole.string() + " " + file.string()).status, 0);
  const std::string integrals = "SELECT time, channel, value, mark FROM integrals ORDER BY 1, 2";
  // 200 seconds hold three whole minutes; the 20 seconds left over make no interval. Three minutes
  // on three channels give 9 rows.
  EXPECT_EQ(countRows(sqlite(whole, integrals)), 3 * 3);
  EXPECT_EQ(sqlite(db, integrals), sqlite(whole, integrals));
  // A new measurement begun in the same file.
  replaceFile(file, renamedHeader(header(), "Druhá zkouška") + sampleBlocks(100, {7, 8}));
  // The new samples, at seconds 100 and 101, repeat times of the first measurement. They must be
  // stored under a measurement of their own, 2 * 3 = 6 rows, with the first one's 600 untouched.
  ASSERT_TRUE(eventually([&] {
    return sqlite(db,
                  "SELECT name, count(*) FROM measurements m JOIN samples s ON"
                  " s.measurement = m.id GROUP BY m.id ORDER BY m.id") ==
           "Zkouška kotle|600\nDruhá zkouška|6\n";
  })) << intoDb.err();
  // The 201 lines so far, a second header line and two samples.
  ASSERT_TRUE(eventually([&] { return countRows(fileText(csv)) == 204; })) << intoCsv.err();
  EXPECT_EQ(intoDb.stop(), 0) << intoDb.err();
  EXPECT_EQ(intoCsv.stop(), 0) << intoCsv.err();
  const std::string text = fileText(csv);
  // rfind from position 0 matches at the very start or not at all, so this tests how the text
  // begins.
  EXPECT_EQ(text.rfind("time,Teplota [°C]\r\n2027-01-01T00:00:00,1\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n2027-01-01T00:03:19,199.5\r\ntime,Teplota [°C]\r\n"
                      "2027-01-01T00:01:40,7\r\n2027-01-01T00:01:41,8\r\n"),
            std::string::npos)
      << text;
}

// A PostgreSQL server of the test's own: initdb in the test's directory, a
// Unix socket there and 127.0.0.1 on a free port; as an unprivileged user
// when the test runs as root, which the server refuses.
class PostgresServer {
 public:
  explicit PostgresServer(const fs::path& root) : root_(root) {}
  // An immediate stop is enough, as the data is thrown away. The socket's directory lies in /tmp,
  // outside the test's own, so it is removed here, with an error_code to keep the destructor from
  // throwing.
  ~PostgresServer() {
    if (started_)
      run(as() + bin("pg_ctl") + " -D " + (root_ / "data").string() +
          " -m immediate -w stop >/dev/null 2>&1");
    std::error_code e;
    if (!socket_.empty()) fs::remove_all(socket_, e);
  }
  // Empty, or why there is no server; skip tells that it cannot be had here.
  std::string start(bool& skip) {
    // Any return before skip turns false means that the machine lacks something, and the test is
    // skipped. After that a failure is the test's own.
    skip = true;
    for (const char* tool : {"initdb", "pg_ctl", "postgres", "psql"})
      if (bin(tool).empty()) return std::string(tool) + " is not installed (postgresql)";
    // The socket's path must stay short (108 bytes): a directory of its own in /tmp.
    char socketDir[] = "/tmp/kvor-pg-XXXXXX";
    if (mkdtemp(socketDir) == nullptr) return "cannot make a directory for the socket";
    socket_ = socketDir;
    fs::create_directories(root_);
    if (geteuid() == 0) {
      if (getpwnam("nobody") == nullptr || std::system("command -v runuser >/dev/null") != 0)
        return "running as root, and there is no user 'nobody' or no runuser to run the server";
      user_ = "nobody";
      // The way down to the test's directory must be open to that user: opened
      // inside the test's own directory, only looked at above it.
      const fs::path own = root_.parent_path();
      // A user needs execute permission on every directory of a path to reach its end, so the walk
      // goes from root_ up to the file system's root.
      for (fs::path p = root_; p != p.root_path(); p = p.parent_path()) {
        if (p == own || p == root_) {
          fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
        } else if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) {
          return p.string() + " is closed to the user nobody that runs the server";
        }
      }
    }
    // initdb and the server run as that user and have to write here.
    if (!user_.empty() &&
        std::system(
            ("chown -R " + user_ + " " + root_.string() + " " + socket_.string()).c_str()) != 0)
      return "cannot give the test's directory to " + user_;
    skip = false;
    port_ = testprocess::freePort();
    // Trust lets kvor in without a password. With --no-locale the server's messages are in
    // English, which the expected reasons rely on.
    const std::string init = as() + bin("initdb") + " -D " + (root_ / "data").string() +
                             " -U kvor --auth=trust -E UTF8 --no-locale >" +
                             (root_ / "initdb.log").string() + " 2>&1";
    if (std::system(init.c_str()) != 0) return "initdb failed: " + fileText(root_ / "initdb.log");
    if (!control("start")) return "the server did not start: " + fileText(root_ / "server.log");
    started_ = true;
    return "";
  }
  // Start, stop and restart all pass the same socket and port, so a client finds the server again
  // at the same address. The -w makes pg_ctl wait until the action is done, and -m fast drops
  // connected clients instead of waiting for them to leave. Without fsync the tests run faster,
  // and the data need not survive a crash.
  bool control(const std::string& what) {
    const std::string options = "-k " + socket_.string() + " -p " + std::to_string(port_) +
                                " -c listen_addresses=127.0.0.1 -c fsync=off";
    return std::system((as() + bin("pg_ctl") + " -D " + (root_ / "data").string() + " -o '" +
                        options + "' -l " + (root_ / "server.log").string() +
                        " -m fast -t 120 -w " + what + " >/dev/null 2>&1")
                           .c_str()) == 0;
  }
  // The single quotes are for the shell, so the string belongs in a command line. A host that is a
  // directory means a Unix socket, whose file name includes the port.
  std::string conninfo(const char* dbname = "postgres") const {
    return "'host=" + socket_.string() + " port=" + std::to_string(port_) +
           " user=kvor dbname=" + dbname + "'";
  }
  // -X ignores the user's psqlrc, and -At with -F'|' prints bare rows in the same form as sqlite()
  // does.
  std::string psql(const std::string& query) const {
    return run(bin("psql") + " -X -At -F'|' -d " + conninfo() + " -c \"" + query + "\" 2>&1");
  }
  int port() const { return port_; }

 private:
  // Looks in the versioned directories first, since the server's programs are often not on the
  // PATH. The error_code makes a missing directory an empty one. An empty result means that the
  // tool was not found.
  static std::string bin(const char* tool) {
    std::error_code e;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", e)) {
      const fs::path p = version.path() / "bin" / tool;
      if (fs::exists(p)) return p.string();
    }
    const std::string found = run(std::string("command -v ") + tool);
    return found.empty() ? "" : found.substr(0, found.find('\n'));
  }
  std::string as() const { return user_.empty() ? "" : "runuser -u " + user_ + " -- "; }
  fs::path root_;
  fs::path socket_;
  std::string user_;
  int port_ = 0;
  bool started_ = false;
};

class ExportPostgres : public ExportDb {
 protected:
  // The base class comes first because dir is needed for the server. A skip or failure here keeps
  // the test body from running, but TearDown still follows.
  void SetUp() override {
    ExportDb::SetUp();
    server = std::make_unique<PostgresServer>(dir / "pg");
    bool skip = false;
    const std::string why = server->start(skip);
    if (why.empty()) return;
    if (skip) GTEST_SKIP() << "no PostgreSQL server for the test: " << why;
    FAIL() << why;
  }
  void TearDown() override {
    // The server's data lies under dir, so it has to stop before the base class finishes with that
    // directory.
    server.reset();
    ExportDb::TearDown();
  }
  std::string rows() const {
    return server->psql("SELECT time, channel, value, mark FROM samples");
  }
  std::unique_ptr<PostgresServer> server;
};

TEST_F(ExportPostgres, EveryRecordOnceAndTheServersReasons) {
  const fs::path day = dir / "DEN.KDT";
  std::ofstream(day, std::ios::binary) << dayFile(header(), 86400);
  const ToolRun first = tool("-f postgres -o " + server->conninfo() + " " + day.string());
  ASSERT_EQ(first.status, 0) << first.err;
  RowCheck check = checkRows(day, rows(), {1, 2, 4});
  EXPECT_EQ(check.rows, 86400u * 3);
  // The counts are unsigned, so a zero sum means that all three are zero.
  EXPECT_EQ(check.lost + check.duplicated + check.mismatched, 0u);
  EXPECT_EQ(check.marks, 87u * 2);
  EXPECT_EQ(server->psql("SELECT time, text FROM notes"), "2027-01-01 23:00:00|Ve 23 hodin\n");
  EXPECT_EQ(server->psql("SELECT name, started, first_sample, last_sample FROM measurements"),
            "Zkouška kotle|2027-01-01 00:00:00|2027-01-01 00:00:00|2027-01-01 23:59:59\n");
  // The type real holds the file's floats exactly, and a timestamp without time zone is not
  // shifted by the session's zone.
  EXPECT_EQ(server->psql("SELECT data_type FROM information_schema.columns WHERE table_name ="
                         " 'samples' AND column_name IN ('time', 'value') ORDER BY column_name"),
            "timestamp without time zone\nreal\n");
  const std::string counts =
      "SELECT (SELECT count(*) FROM samples), (SELECT count(*) FROM"
      " integrals), (SELECT count(*) FROM notes)";
  EXPECT_EQ(server->psql(counts), "259200|4320|1\n");
  // The same file again, and as part of an overlapping one.
  EXPECT_EQ(tool("-f postgres -o " + server->conninfo() + " " + day.string()).status, 0);
  EXPECT_EQ(server->psql(counts), "259200|4320|1\n");
  std::ofstream(day, std::ios::binary | std::ios::app) << sampleBlocks(86400, {4.25f});
  EXPECT_EQ(tool("-f postgres -o " + server->conninfo() + " " + day.string()).status, 0);
  EXPECT_EQ(server->psql(counts), "259203|4320|1\n");

  // The failures come from three stages: a database the server does not have, a role it does not
  // know, tried over TCP, and a socket directory that does not exist. The server's or the client
  // library's own words must reach the user.
  struct Case {
    std::string conninfo;
    const char* reason;
  } cases[] = {
      {server->conninfo("nosuch"), "database \"nosuch\" does not exist"},
      {"'host=127.0.0.1 port=" + std::to_string(server->port()) + " user=nobody_here dbname=x'",
       "role \"nobody_here\" does not exist"},
      {"'host=" + (dir / "nosock").string() + " port=1 user=kvor'", "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    const ToolRun r = tool("-f postgres -o " + c.conninfo + " " + day.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  server->psql("UPDATE kvor_schema SET version = 9");
  const ToolRun other = tool("-f postgres -o " + server->conninfo() + " " + day.string());
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("a database of schema version 9"), std::string::npos) << other.err;
  EXPECT_EQ(server->psql("SELECT version FROM kvor_schema"), "9\n");
}

TEST_F(ExportPostgres, FollowingThroughARestartLosesAndDuplicatesNothing) {
  const fs::path file = dir / "BEZI.KDT";
  std::ofstream(file, std::ios::binary) << header() << sampleBlocks(0, {0.5f});
  Background follower("--follow -f postgres -c 1 -o " + server->conninfo() + " " + file.string(),
                      dir / "f.out", dir / "f.err");
  ASSERT_TRUE(follower.running());
  const std::string count = "SELECT count(*) FROM samples";
  ASSERT_TRUE(eventually([&] { return server->psql(count) == "1\n"; })) << follower.err();
  int s = 1;
  // Opens and closes the file for each sample, so that the follower can meet the file at any
  // length in between. Thirds have no finite binary form and need all the digits of a float.
  auto append = [&](int n) {
    for (int k = 0; k < n; ++k, ++s)
      std::ofstream(file, std::ios::binary | std::ios::app) << sampleBlocks(s, {float(s) / 3});
  };
  append(50);
  ASSERT_TRUE(eventually([&] { return server->psql(count) == "51\n"; })) << follower.err();
  // The server goes away while blocks keep coming, then comes back.
  ASSERT_TRUE(server->control("stop"));
  append(30);
  // Waits until the follower has noticed the loss, so the next 30 samples arrive while it is
  // without a server.
  ASSERT_TRUE(eventually([&] { return follower.err().find("went away") != std::string::npos; }))
      << follower.err();
  append(30);
  ASSERT_TRUE(server->control("start"));
  append(20);
  // 51 rows before the stop, 30 and 30 while the server was down and 20 after its start make 131.
  ASSERT_TRUE(eventually([&] { return server->psql(count) == "131\n"; }))
      << follower.err() << server->psql(count);
  // A restart in the middle of steady appends.
  append(10);
  ASSERT_TRUE(server->control("restart"));
  append(10);
  ASSERT_TRUE(eventually([&] { return server->psql(count) == "151\n"; })) << follower.err();
  EXPECT_EQ(follower.stop(), 0) << follower.err();
  const RowCheck check = checkRows(file, rows(), {1});
  EXPECT_EQ(check.rows, 151u);
  EXPECT_EQ(check.lost, 0u);
  EXPECT_EQ(check.duplicated, 0u);
  EXPECT_EQ(check.mismatched, 0u);
  // 151 samples from second 0 end at second 150, which is 00:02:30.
  EXPECT_EQ(server->psql("SELECT last_sample FROM measurements"), "2027-01-01 00:02:30\n");
}

}  // namespace
