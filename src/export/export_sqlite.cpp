/*
 * Stores batches of measurement records in a SQLite file and creates the tables when the file has
 * none. open() has to succeed before write(), and it leaves a database with other tables or
 * another schema version unchanged. Each write() is one transaction: the measurement's row is
 * inserted or updated first because its id goes into the other rows, then the channels, then the
 * records of the chosen tables. Records whose key is already stored are skipped, so the same batch
 * can be written twice without doubling anything. Once a transaction is open, an error in it ends
 * in a rollback with SQLite's message in reason.
 */
#include <sqlite3.h>

#include <string>

#include "config/config.h"
#include "data/export_csv.h"
#include "export/export_db.h"

namespace {

// The rows of samples and integrals carry no foreign key: its check for each
// row would double the time of a load, and the measurement's row is written
// in the same transaction before them.
const char* const EXPORT_SQLITE_TABLES =
    "CREATE TABLE kvor_schema (version INTEGER NOT NULL);"
    "CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " data_file TEXT NOT NULL, started TEXT NOT NULL, sampling_s INTEGER NOT NULL,"
    " first_sample TEXT, last_sample TEXT, UNIQUE (name, started));"
    "CREATE TABLE channels (measurement INTEGER NOT NULL REFERENCES measurements (id),"
    " channel INTEGER NOT NULL CHECK (channel BETWEEN 1 AND 24), name TEXT NOT NULL,"
    " unit TEXT NOT NULL, kind TEXT NOT NULL, decimals INTEGER NOT NULL,"
    " PRIMARY KEY (measurement, channel)) WITHOUT ROWID;"
    "CREATE TABLE samples (measurement INTEGER NOT NULL,"
    " time TEXT NOT NULL, channel INTEGER NOT NULL, value REAL,"
    " mark TEXT CHECK (mark IN ('low', 'high')),"
    " PRIMARY KEY (measurement, time, channel)) WITHOUT ROWID;"
    "CREATE TABLE integrals (measurement INTEGER NOT NULL,"
    " integral_table INTEGER NOT NULL CHECK (integral_table IN (1, 2)), time TEXT NOT NULL,"
    " channel INTEGER NOT NULL, value REAL, mark TEXT CHECK (mark IN ('low', 'high')),"
    " PRIMARY KEY (measurement, integral_table, time, channel)) WITHOUT ROWID;"
    "CREATE TABLE notes (measurement INTEGER NOT NULL REFERENCES measurements (id),"
    " time TEXT NOT NULL, text TEXT NOT NULL, PRIMARY KEY (measurement, time, text)) WITHOUT ROWID;"
    "CREATE TABLE calibrations (measurement INTEGER NOT NULL REFERENCES measurements (id),"
    " time TEXT NOT NULL, channel INTEGER NOT NULL, alpha REAL NOT NULL, beta REAL NOT NULL,"
    " by_hand INTEGER NOT NULL, point1_measured REAL NOT NULL, point1_known REAL NOT NULL,"
    " point2_measured REAL NOT NULL, point2_known REAL NOT NULL,"
    " PRIMARY KEY (measurement, time, channel)) WITHOUT ROWID;";

// Owns one prepared statement and finalizes it at the end of its scope, hence no copying. When the
// SQL cannot be prepared, s_ stays null. ok() tells so, and step() on it yields neither
// SQLITE_DONE nor SQLITE_ROW, so callers that compare its result still notice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  // Parameter numbers start at 1. SQLITE_TRANSIENT makes SQLite copy the text at once, so the
  // caller may reuse its buffer before the step.
  void text(int i, const char* t) { sqlite3_bind_text(s_, i, t, -1, SQLITE_TRANSIENT); }
  void integer(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void real(int i, double v) { sqlite3_bind_double(s_, i, v); }
  void null(int i) { sqlite3_bind_null(s_, i); }
  // One step to its end: SQLITE_DONE or SQLITE_ROW.
  int step() {
    // The reset makes the statement ready for the next row but keeps its bindings. It also ends
    // access to a result row, so code that reads columns calls sqlite3_step on get() itself.
    const int r = sqlite3_step(s_);
    sqlite3_reset(s_);
    return r;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// db_ is null while no database is open. close() sets it back to null, so that a further close()
// or the destructor does nothing.
class SqliteDatabase final : public ExportDatabase {
 public:
  explicit SqliteDatabase(std::string path) : path_(std::move(path)) {}
  ~SqliteDatabase() override { close(); }
  bool open(std::string& reason) override;
  bool write(const ExportBatch& batch, uint64_t& added, std::string& reason) override;
  void close() override {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

 private:
  // sqlite3_exec takes several statements separated by semicolons and stops at the first that
  // fails.
  bool run(const char* sql, std::string& reason) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    reason = sqlite3_errmsg(db_);
    return false;
  }
  // The message has to be fetched before the ROLLBACK, which would replace it with its own result.
  bool fail(std::string& reason) {
    reason = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  int64_t measurementId(const ExportBatch& batch, bool& ok);
  std::string path_;
  sqlite3* db_ = nullptr;
};

// The check and the creation of the tables share one BEGIN IMMEDIATE transaction. It takes the
// write lock at the start, so two processes that open the same new file cannot both find it empty
// and create the tables.
bool SqliteDatabase::open(std::string& reason) {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite hands back a handle even when opening fails, except when it has no memory for one.
    // The handle carries the message and still has to be closed.
    reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    close();
    return false;
  }
  sqlite3_busy_timeout(db_, 10000);
  // A batch of a whole file is held in memory rather than spilled page by page.
  if (!run("PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536; BEGIN IMMEDIATE", reason))
    return false;
  // version stays -1 when kvor_schema is missing or has no row. A new file gives 0 tables and is
  // filled below; a file with three tables of another program gives 3 and -1 and is refused. The
  // block finalizes both statements before the transaction goes on.
  int version = -1, tables = 0;
  {
    Statement count(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
    if (!count.ok() || sqlite3_step(count.get()) != SQLITE_ROW) return fail(reason);
    tables = sqlite3_column_int(count.get(), 0);
    Statement v(db_, "SELECT version FROM kvor_schema");
    if (v.ok() && sqlite3_step(v.get()) == SQLITE_ROW) version = sqlite3_column_int(v.get(), 0);
  }
  if (tables == 0) {
    const std::string create = std::string(EXPORT_SQLITE_TABLES) +
                               "INSERT INTO kvor_schema VALUES (" +
                               std::to_string(EXPORT_SCHEMA_VERSION) + ");";
    if (!run(create.c_str(), reason)) return fail(reason);
  } else if (version != EXPORT_SCHEMA_VERSION) {
    // Not fail(), because reason is a text of our own here and not SQLite's last error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    reason = version < 0 ? "a database with no kvor-export schema; left as it is"
                         : "a database of schema version " + std::to_string(version) +
                               " (this kvor-export writes " +
                               std::to_string(EXPORT_SCHEMA_VERSION) + "); left as it is";
    close();
    return false;
  }
  if (!run("COMMIT", reason)) return fail(reason);
  return true;
}

// Gives the id of the measurement's row, new or already there; name and start together identify
// it. On a conflict the span of samples only widens. The two-argument min and max give NULL when
// either side is NULL, and coalesce then takes the side that has a time: stored NULL and new 08:10
// give 08:10, stored 08:00 and new 08:10 keep 08:00 as the first.
int64_t SqliteDatabase::measurementId(const ExportBatch& batch, bool& ok) {
  const ExportMeasurement& m = batch.measurement;
  Statement up(db_,
               "INSERT INTO measurements (name, data_file, started, sampling_s, first_sample,"
               " last_sample) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (name, started) DO UPDATE"
               " SET data_file = excluded.data_file,"
               " first_sample = coalesce(min(first_sample, excluded.first_sample), first_sample,"
               " excluded.first_sample),"
               " last_sample = coalesce(max(last_sample, excluded.last_sample), last_sample,"
               " excluded.last_sample) RETURNING id");
  char t[20];
  up.text(1, m.name.c_str());
  up.text(2, m.dataFile.c_str());
  exportDatabaseTime(m.start, t);
  up.text(3, t);
  up.integer(4, m.samplingSeconds);
  const std::vector<SampleRecord>& s = batch.records.samples;
  // Parameters 5 and 6 are the first and last sample, so the samples must be in order of time. A
  // batch without samples binds NULL, which leaves the stored times as they are.
  for (int i = 0; i < 2; ++i) {
    if (s.empty()) {
      up.null(5 + i);
      continue;
    }
    exportDatabaseTime(i == 0 ? s.front().stationStamp : s.back().stationStamp, t);
    up.text(5 + i, t);
  }
  // The id must be read while the statement stands on its row, so there is no reset here. With
  // RETURNING, SQLite has finished the change when the first step returns.
  ok = up.ok() && sqlite3_step(up.get()) == SQLITE_ROW;
  return ok ? sqlite3_column_int64(up.get(), 0) : 0;
}

// Both ends belong to the span.
bool inSpan(const ExportBatch& b, uint32_t stamp) {
  return stamp >= b.fromStamp && stamp <= b.toStamp;
}

// added stays 0 until the commit has succeeded, so a failed batch reports no rows.
bool SqliteDatabase::write(const ExportBatch& batch, uint64_t& added, std::string& reason) {
  added = 0;
  if (!run("BEGIN IMMEDIATE", reason)) return false;
  bool ok = false;
  const int64_t id = measurementId(batch, ok);
  if (!ok) return fail(reason);
  const ChannelConfig* channels = batch.records.configuration.channels;
  // The text buffers allow three UTF-8 bytes for each source byte, and the terminator.
  char name[3 * CHANNEL_NAME_SIZE + 1], units[3 * CHANNEL_UNITS_SIZE + 1], t[20];
  {
    Statement ch(db_,
                 "INSERT INTO channels VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT DO UPDATE SET"
                 " name = excluded.name, unit = excluded.unit, kind = excluded.kind,"
                 " decimals = excluded.decimals");
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
      if (batch.channels[c] != 1 || channels[c].kind == CHANNEL_UNUSED) continue;
      kamenickyToUtf8(channels[c].name, CHANNEL_NAME_SIZE - 1, name);
      kamenickyToUtf8(channels[c].units, CHANNEL_UNITS_SIZE - 1, units);
      ch.integer(1, id);
      ch.integer(2, c + 1);
      ch.text(3, name);
      ch.text(4, units);
      ch.text(5, exportChannelKind(channels[c].kind));
      ch.integer(6, channels[c].decimals);
      if (ch.step() != SQLITE_DONE) return fail(reason);
    }
  }
  // The count starts here and ends before COMMIT. Skipped rows do not raise it: 100 samples of 3
  // channels, 40 of them already stored, try 300 rows and add 180.
  const int64_t afterChannels = sqlite3_total_changes64(db_);
  // Bindings stay across steps: the measurement once, the time once a record.
  auto values = [&](Statement& st, uint32_t stamp, const float* v, bool integral) {
    exportDatabaseTime(stamp, t);
    int k = 1;
    st.integer(k++, id);
    if (integral) st.integer(k++, 2);
    // SQLITE_STATIC makes no copy, so t must not change until the last channel of this record is
    // stepped. The next record fills t again and binds it anew.
    sqlite3_bind_text(st.get(), k++, t, -1, SQLITE_STATIC);
    const int first = k;
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
      if (batch.channels[c] != 1 || channels[c].kind == CHANNEL_UNUSED) continue;
      k = first;
      st.integer(k++, c + 1);
      // A marked value is stored as NULL with its mark, a plain one with a NULL mark. Both are
      // bound for every row, or the mark of the channel before would stay bound.
      const char* mark = exportMarkName(v[c], integral);
      if (mark != nullptr) {
        st.null(k++);
        st.text(k++, mark);
      } else {
        st.real(k++, double(v[c]));
        st.null(k++);
      }
      if (st.step() != SQLITE_DONE) return false;
    }
    return true;
  };
  // OR IGNORE leaves a stored row as it is when the key comes again. It also drops, without an
  // error, a row that breaks a NOT NULL or CHECK rule.
  if (batch.tables[0]) {
    Statement st(db_, "INSERT OR IGNORE INTO samples VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const SampleRecord& r : batch.records.samples)
      if (inSpan(batch, r.stationStamp) && !values(st, r.stationStamp, r.values, false))
        return fail(reason);
  }
  if (batch.tables[1]) {
    Statement st(db_, "INSERT OR IGNORE INTO integrals VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const IntegralRecord& r : batch.records.integrals)
      if (inSpan(batch, r.stamp) && !values(st, r.stamp, r.values, true)) return fail(reason);
  }
  // The text is part of the key: two different notes of the same second are both kept, the same
  // note twice becomes one row.
  if (batch.tables[2]) {
    Statement st(db_, "INSERT OR IGNORE INTO notes VALUES (?1, ?2, ?3)");
    char text[3 * NOTE_TEXT_BYTES + 1];
    for (const NoteRecord& n : batch.records.notes) {
      if (!inSpan(batch, n.stamp)) continue;
      exportDatabaseTime(n.stamp, t);
      kamenickyToUtf8(n.text, NOTE_TEXT_BYTES, text);
      st.integer(1, id);
      st.text(2, t);
      st.text(3, text);
      if (st.step() != SQLITE_DONE) return fail(reason);
    }
  }
  if (batch.tables[3]) {
    Statement st(db_,
                 "INSERT OR IGNORE INTO calibrations VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9,"
                 " ?10)");
    for (const CalibrationEventRecord& e : batch.records.calibrationEvents) {
      if (!inSpan(batch, e.stamp)) continue;
      exportDatabaseTime(e.stamp, t);
      st.integer(1, id);
      st.text(2, t);
      // Channels are stored from 1, so index 0 becomes 1. An index out of range, such as -1,
      // becomes 0, which this table accepts because its channel column has no CHECK.
      st.integer(3, e.channel >= 0 && e.channel < CHANNEL_COUNT ? e.channel + 1 : 0);
      st.real(4, double(e.alpha));
      st.real(5, double(e.beta));
      st.integer(6, e.coefficientsByHand != 0);
      // The four points fill parameters 7 to 10 in the order of the columns: measured and known of
      // point 1, then of point 2.
      for (int p = 0; p < 4; ++p) st.real(7 + p, double(e.points[p]));
      if (st.step() != SQLITE_DONE) return fail(reason);
    }
  }
  const int64_t end = sqlite3_total_changes64(db_);
  // A COMMIT that fails can leave the transaction open, so it is rolled back like any other error.
  if (!run("COMMIT", reason)) return fail(reason);
  // The measurement's and channels' rows are updated each time: not counted.
  added = uint64_t(end - afterChannels);
  return true;
}

}  // namespace

// The file is not touched until open() is called.
std::unique_ptr<ExportDatabase> exportSqliteDatabase(const std::string& path) {
  return std::make_unique<SqliteDatabase>(path);
}
