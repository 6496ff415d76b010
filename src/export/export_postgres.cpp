/*
 * Writes export batches to PostgreSQL through libpq. open connects, checks or creates the schema
 * under a lock and sets up the staging tables; write then puts one batch into one transaction: the
 * measurement's row, its channels, and the chosen tables. Samples and integrals go by COPY into a
 * staging table and from there by INSERT, because COPY cannot pass over rows that exist already. A
 * failing step returns through fail, which rolls the transaction back. The functions at the end
 * examine a connection string without connecting.
 */
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/export_csv.h"
#include "export/export_db.h"

namespace {

// The rows of samples and integrals carry no foreign key: its check for each
// row would double the time of a load, and the measurement's row is written
// in the same transaction before them.
const char* const EXPORT_POSTGRES_TABLES =
    "CREATE TABLE kvor_schema (version integer NOT NULL);"
    "CREATE TABLE measurements (id serial PRIMARY KEY, name text NOT NULL,"
    " data_file text NOT NULL, started timestamp without time zone NOT NULL,"
    " sampling_s integer NOT NULL, first_sample timestamp without time zone,"
    " last_sample timestamp without time zone, UNIQUE (name, started));"
    "CREATE TABLE channels (measurement integer NOT NULL REFERENCES measurements (id),"
    " channel smallint NOT NULL CHECK (channel BETWEEN 1 AND 24), name text NOT NULL,"
    " unit text NOT NULL, kind text NOT NULL, decimals smallint NOT NULL,"
    " PRIMARY KEY (measurement, channel));"
    "CREATE TABLE samples (measurement integer NOT NULL,"
    " time timestamp without time zone NOT NULL, channel smallint NOT NULL, value real,"
    " mark text CHECK (mark IN ('low', 'high')), PRIMARY KEY (measurement, time, channel));"
    "CREATE TABLE integrals (measurement integer NOT NULL,"
    " integral_table smallint NOT NULL CHECK (integral_table IN (1, 2)),"
    " time timestamp without time zone NOT NULL, channel smallint NOT NULL, value real,"
    " mark text CHECK (mark IN ('low', 'high')),"
    " PRIMARY KEY (measurement, integral_table, time, channel));"
    "CREATE TABLE notes (measurement integer NOT NULL REFERENCES measurements (id),"
    " time timestamp without time zone NOT NULL, text text NOT NULL,"
    " PRIMARY KEY (measurement, time, text));"
    "CREATE TABLE calibrations (measurement integer NOT NULL REFERENCES measurements (id),"
    " time timestamp without time zone NOT NULL, channel smallint NOT NULL, alpha real NOT NULL,"
    " beta real NOT NULL, by_hand boolean NOT NULL, point1_measured real NOT NULL,"
    " point1_known real NOT NULL, point2_measured real NOT NULL, point2_known real NOT NULL,"
    " PRIMARY KEY (measurement, time, channel));";

// Staging tables of one connection, emptied by each commit.
const char* const POSTGRES_STAGING =
    "CREATE TEMP TABLE IF NOT EXISTS kvor_in_samples (time timestamp without time zone,"
    " channel smallint, value real, mark text) ON COMMIT DELETE ROWS;"
    "CREATE TEMP TABLE IF NOT EXISTS kvor_in_integrals (time timestamp without time zone,"
    " channel smallint, value real, mark text) ON COMMIT DELETE ROWS;";

// Any number held by every kvor-export: the schema is created by one of them.
constexpr const char* POSTGRES_SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(5148620251)";

// libpq ends its messages with a line end, which would break up the text they are put into. A null
// message gives an empty string.
std::string trimmed(const char* message) {
  std::string m = message != nullptr ? message : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

// Owns a PGresult, so that the early returns release it too. Copying is barred because two owners
// would clear the same result twice. A null result is allowed: PQclear ignores it and
// PQresultStatus reports a fatal error for it.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  PGresult* get() const { return r_; }
  ExecStatusType status() const { return PQresultStatus(r_); }

 private:
  PGresult* r_;
};

class PostgresDatabase final : public ExportDatabase {
 public:
  explicit PostgresDatabase(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  ~PostgresDatabase() override { close(); }
  bool open(std::string& reason) override;
  bool write(const ExportBatch& batch, uint64_t& added, std::string& reason) override;
  // True before open and after close as well, since there is no connection then.
  bool lost() const override { return conn_ == nullptr || PQstatus(conn_) == CONNECTION_BAD; }
  void close() override {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    // Forgets the channels last written, so that the first batch after a reconnect writes them
    // again, perhaps into a database that lacks them.
    channelsOf_ = -1;
  }

 private:
  // sql may hold several statements; PQexec then returns the result of the last one run, and that
  // is compared with want.
  bool run(const char* sql, std::string& reason, ExecStatusType want = PGRES_COMMAND_OK) {
    Result r(PQexec(conn_, sql));
    if (r.status() == want) return true;
    reason = trimmed(PQerrorMessage(conn_));
    return false;
  }
  bool fail(std::string& reason) {
    // A reason already set is kept, such as a version mismatch that libpq knows nothing of. It
    // must be read before the ROLLBACK, which replaces the connection's message.
    if (reason.empty()) reason = trimmed(PQerrorMessage(conn_));
    // On a broken connection there is nothing to send; the server drops the open transaction by
    // itself.
    if (PQstatus(conn_) == CONNECTION_OK) {
      Result r(PQexec(conn_, "ROLLBACK"));
    }
    return false;
  }
  // A statement with text parameters (nullptr: NULL); rows changed in changed.
  bool params(const char* sql, const std::vector<const char*>& values, std::string& reason,
              ExecStatusType want = PGRES_COMMAND_OK, std::string* first = nullptr,
              uint64_t* changed = nullptr) {
    // Parameter types are left to the server, which takes them from the columns; the final 0 asks
    // for results as text.
    Result r(
        PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (r.status() != want) {
      reason = trimmed(PQerrorMessage(conn_));
      return false;
    }
    // Reads row 0 without a check, so first may be passed only with a statement that returns a
    // row.
    if (first != nullptr) *first = PQgetvalue(r.get(), 0, 0);
    // Adds to the count instead of setting it, so one counter can run through several statements.
    // Rows passed over by ON CONFLICT DO NOTHING are not in PQcmdTuples.
    if (changed != nullptr) *changed += std::strtoull(PQcmdTuples(r.get()), nullptr, 10);
    return true;
  }
  bool copy(const char* table, const std::string& rows, std::string& reason);
  bool checkSchema(std::string& reason);

  std::string conninfo_;
  PGconn* conn_ = nullptr;
  // The channels last written: for which measurement, with which table.
  int64_t channelsOf_ = -1;
  // Byte copies of the configuration and the channel flags of the last committed batch; write
  // compares against them.
  ChannelConfig channels_[CHANNEL_COUNT] = {};
  int16_t chosen_[CHANNEL_COUNT] = {};
};

// Takes the lock before looking at the tables. Of two programs starting on an empty database, the
// second waits until the first has committed and then finds a finished schema instead of creating
// it again. The lock belongs to the transaction, so COMMIT or ROLLBACK releases it.
bool PostgresDatabase::checkSchema(std::string& reason) {
  if (!run("BEGIN", reason) || !run(POSTGRES_SCHEMA_LOCK, reason, PGRES_TUPLES_OK))
    return fail(reason);
  Result found(PQexec(conn_,
                      "SELECT count(*), bool_or(table_name = 'kvor_schema') FROM"
                      " information_schema.tables WHERE table_schema = current_schema() AND"
                      " table_name IN ('kvor_schema', 'measurements', 'channels', 'samples',"
                      " 'integrals', 'notes', 'calibrations')"));
  if (found.status() != PGRES_TUPLES_OK) return fail(reason);
  const long tables = std::strtol(PQgetvalue(found.get(), 0, 0), nullptr, 10);
  // With no table found bool_or is NULL, which PQgetvalue returns as an empty string, so versioned
  // is false.
  const bool versioned = std::strcmp(PQgetvalue(found.get(), 0, 1), "t") == 0;
  // Creation needs all seven names to be free. A single table of such a name leads to the version
  // check, so that foreign tables are not mixed with new ones.
  if (tables == 0) {
    const std::string create = std::string(EXPORT_POSTGRES_TABLES) +
                               "INSERT INTO kvor_schema VALUES (" +
                               std::to_string(EXPORT_SCHEMA_VERSION) + ");";
    // PostgreSQL creates tables within the transaction, so a failure halfway leaves none of them
    // behind.
    if (!run(create.c_str(), reason)) return fail(reason);
  } else {
    // Stays -1 when kvor_schema is missing or has no row, which the message below reports as
    // tables without a schema.
    long version = -1;
    if (versioned) {
      Result v(PQexec(conn_, "SELECT max(version) FROM kvor_schema"));
      if (v.status() != PGRES_TUPLES_OK) return fail(reason);
      if (!PQgetisnull(v.get(), 0, 0))
        version = std::strtol(PQgetvalue(v.get(), 0, 0), nullptr, 10);
    }
    if (version != EXPORT_SCHEMA_VERSION) {
      reason = version < 0 ? "the database holds tables of these names but no kvor-export"
                             " schema; left as it is"
                           : "a database of schema version " + std::to_string(version) +
                                 " (this kvor-export writes " +
                                 std::to_string(EXPORT_SCHEMA_VERSION) + "); left as it is";
      return fail(reason);
    }
  }
  if (!run("COMMIT", reason)) return fail(reason);
  // Temporary tables belong to the session, so they are made anew for each connection.
  return run(POSTGRES_STAGING, reason);
}

bool PostgresDatabase::open(std::string& reason) {
  // Makes open usable for reconnecting: the old connection is finished and the channel memory
  // cleared first.
  close();
  // A bound on the connection's wait, unless the connection string sets its own.
  const char* const keywords[] = {"connect_timeout", "dbname", nullptr};
  const char* const values[] = {"10", conninfo_.c_str(), nullptr};
  // The final 1 lets libpq expand dbname as a whole connection string. Later entries override
  // earlier ones, so a connect_timeout in conninfo replaces the 10 seconds; the order of the
  // arrays matters.
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ == nullptr) {
    reason = "out of memory";
    return false;
  }
  // A failed attempt still yields a connection object. Its message must be copied before close
  // frees it.
  if (PQstatus(conn_) != CONNECTION_OK) {
    reason = trimmed(PQerrorMessage(conn_));
    close();
    return false;
  }
  // Names, units and notes are converted to UTF-8 before they are sent.
  PQsetClientEncoding(conn_, "UTF8");
  // Keeps notices, such as the one for a staging table that already exists, off the error output.
  Result quiet(PQexec(conn_, "SET client_min_messages = warning"));
  if (!checkSchema(reason)) {
    close();
    return false;
  }
  return true;
}

bool PostgresDatabase::copy(const char* table, const std::string& rows, std::string& reason) {
  const std::string sql = std::string("COPY ") + table + " FROM STDIN";
  if (!run(sql.c_str(), reason, PGRES_COPY_IN)) return false;
  // The rows go over in one call, so the whole text of a batch is held in memory.
  bool ok = PQputCopyData(conn_, rows.data(), int(rows.size())) == 1;
  // PQputCopyEnd is called even after a failed send, with an error text that makes the server
  // abandon the COPY. Testing ok last keeps the call from being skipped.
  ok = PQputCopyEnd(conn_, ok ? nullptr : "write failed") == 1 && ok;
  Result r(PQgetResult(conn_));
  // libpq accepts no new command until PQgetResult has returned null; the first result already
  // tells how the COPY went.
  for (PGresult* more; (more = PQgetResult(conn_)) != nullptr;) PQclear(more);
  if (ok && r.status() == PGRES_COMMAND_OK) return true;
  reason = trimmed(PQerrorMessage(conn_));
  return false;
}

// Both ends count, so a record stamped exactly toStamp is written.
bool inSpan(const ExportBatch& b, uint32_t stamp) {
  return stamp >= b.fromStamp && stamp <= b.toStamp;
}

bool PostgresDatabase::write(const ExportBatch& batch, uint64_t& added, std::string& reason) {
  added = 0;
  reason.clear();
  // Reopens after close alone. A connection that has gone bad makes BEGIN fail, and lost() then
  // tells the caller.
  if (conn_ == nullptr && !open(reason)) return false;
  if (!run("BEGIN", reason)) return fail(reason);
  const ExportMeasurement& m = batch.measurement;
  const std::vector<SampleRecord>& s = batch.records.samples;
  char started[20], first[20], last[20];
  exportDatabaseTime(m.start, started);
  // Without samples both buffers stay unset and NULL is sent in their place.
  if (!s.empty()) {
    exportDatabaseTime(s.front().stationStamp, first);
    exportDatabaseTime(s.back().stationStamp, last);
  }
  const std::string sampling = std::to_string(m.samplingSeconds);
  std::string idText;
  // A repeated measurement updates its row instead of doing nothing, because RETURNING gives the
  // id only for a row inserted or updated. LEAST and GREATEST ignore NULL, so a batch without
  // samples keeps the stored ends. Stored 10:00 to 11:00 and a batch of 11:00 to 12:00 give 10:00
  // to 12:00.
  if (!params("INSERT INTO measurements (name, data_file, started, sampling_s, first_sample,"
              " last_sample) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (name, started) DO"
              " UPDATE SET data_file = EXCLUDED.data_file,"
              " first_sample = LEAST(measurements.first_sample, EXCLUDED.first_sample),"
              " last_sample = GREATEST(measurements.last_sample, EXCLUDED.last_sample)"
              " RETURNING id",
              {m.name.c_str(), m.dataFile.c_str(), started, sampling.c_str(),
               s.empty() ? nullptr : first, s.empty() ? nullptr : last},
              reason, PGRES_TUPLES_OK, &idText))
    return fail(reason);
  const int64_t id = std::strtoll(idText.c_str(), nullptr, 10);
  const ChannelConfig* channels = batch.records.configuration.channels;
  // Saves up to CHANNEL_COUNT statements per batch while measurement, configuration and choice
  // stay the same. A needless difference costs no more than writing the same rows again.
  const bool channelsKnown = id == channelsOf_ &&
                             std::memcmp(channels, channels_, sizeof channels_) == 0 &&
                             std::memcmp(batch.channels, chosen_, sizeof chosen_) == 0;
  char name[3 * CHANNEL_NAME_SIZE + 1], units[3 * CHANNEL_UNITS_SIZE + 1];
  for (int c = 0; c < CHANNEL_COUNT && !channelsKnown; ++c) {
    // The same test stands in the rows lambda below; the two must agree, or values would appear
    // for a channel without a row in channels.
    if (batch.channels[c] != 1 || channels[c].kind == CHANNEL_UNUSED) continue;
    kamenickyToUtf8(channels[c].name, CHANNEL_NAME_SIZE - 1, name);
    kamenickyToUtf8(channels[c].units, CHANNEL_UNITS_SIZE - 1, units);
    // The database counts channels from 1, as its CHECK of 1 to 24 demands.
    const std::string number = std::to_string(c + 1),
                      decimals = std::to_string(channels[c].decimals);
    if (!params("INSERT INTO channels VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (measurement,"
                " channel) DO UPDATE SET name = EXCLUDED.name, unit = EXCLUDED.unit,"
                " kind = EXCLUDED.kind, decimals = EXCLUDED.decimals",
                {idText.c_str(), number.c_str(), name, units, exportChannelKind(channels[c].kind),
                 decimals.c_str()},
                reason))
      return fail(reason);
  }
  // Rows for COPY's text format: no field here holds a tab, a backslash or a line end.
  auto rows = [&](std::string& out, uint32_t stamp, const float* v, bool integral) {
    char t[20], number[EXPORT_EXACT_TEXT_BYTES];
    exportDatabaseTime(stamp, t);
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
      if (batch.channels[c] != 1 || channels[c].kind == CHANNEL_UNUSED) continue;
      out += t;
      out += '\t';
      out += std::to_string(c + 1);
      out += '\t';
      const char* mark = exportMarkName(v[c], integral);
      // A row has either a value or a mark, and NULL, written as \N, in the other column. Index 4
      // with a high mark gives the time, 5, NULL and "high".
      if (mark != nullptr) {
        out += "\\N\t";
        out += mark;
      } else {
        exportExactText(number, v[c]);
        out += number;
        out += "\t\\N";
      }
      out += '\n';
    }
  };
  std::string text;
  if (batch.tables[0]) {
    for (const SampleRecord& r : s)
      if (inSpan(batch, r.stationStamp)) rows(text, r.stationStamp, r.values, false);
    // A batch may have no rows in the span, and then both statements are skipped. The INSERT
    // counts just the rows that were new, which COPY into the staging table could not tell.
    if (!text.empty() &&
        (!copy("kvor_in_samples", text, reason) ||
         !params("INSERT INTO samples SELECT $1, time, channel, value, mark FROM kvor_in_samples"
                 " ON CONFLICT DO NOTHING",
                 {idText.c_str()}, reason, PGRES_COMMAND_OK, nullptr, &added)))
      return fail(reason);
  }
  // The buffer is shared with the samples, whose rows would otherwise go into the integrals as
  // well.
  text.clear();
  if (batch.tables[1]) {
    for (const IntegralRecord& r : batch.records.integrals)
      if (inSpan(batch, r.stamp)) rows(text, r.stamp, r.values, true);
    if (!text.empty() &&
        (!copy("kvor_in_integrals", text, reason) ||
         !params("INSERT INTO integrals SELECT $1, 2, time, channel, value, mark FROM"
                 " kvor_in_integrals ON CONFLICT DO NOTHING",
                 {idText.c_str()}, reason, PGRES_COMMAND_OK, nullptr, &added)))
      return fail(reason);
  }
  char t[20];
  if (batch.tables[2]) {
    // Room for three UTF-8 bytes per character of a full note, and the NUL.
    char note[3 * NOTE_TEXT_BYTES + 1];
    for (const NoteRecord& n : batch.records.notes) {
      if (!inSpan(batch, n.stamp)) continue;
      exportDatabaseTime(n.stamp, t);
      kamenickyToUtf8(n.text, NOTE_TEXT_BYTES, note);
      if (!params("INSERT INTO notes VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                  {idText.c_str(), t, note}, reason, PGRES_COMMAND_OK, nullptr, &added))
        return fail(reason);
    }
  }
  if (batch.tables[3]) {
    for (const CalibrationEventRecord& e : batch.records.calibrationEvents) {
      if (!inSpan(batch, e.stamp)) continue;
      exportDatabaseTime(e.stamp, t);
      // Index 0 becomes 1; an index outside the channel range becomes 0, which no real channel
      // has.
      const std::string channel =
          std::to_string(e.channel >= 0 && e.channel < CHANNEL_COUNT ? e.channel + 1 : 0);
      char numbers[6][EXPORT_EXACT_TEXT_BYTES];
      exportExactText(numbers[0], e.alpha);
      exportExactText(numbers[1], e.beta);
      // Places 2 to 5 take the measured and known values of point 1, then of point 2, in the
      // column order of the table. The by_hand flag goes in between, as the sixth parameter.
      for (int p = 0; p < 4; ++p) exportExactText(numbers[2 + p], e.points[p]);
      if (!params("INSERT INTO calibrations VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"
                  " ON CONFLICT DO NOTHING",
                  {idText.c_str(), t, channel.c_str(), numbers[0], numbers[1],
                   e.coefficientsByHand != 0 ? "true" : "false", numbers[2], numbers[3], numbers[4],
                   numbers[5]},
                  reason, PGRES_COMMAND_OK, nullptr, &added))
        return fail(reason);
    }
  }
  // The commit also empties the staging tables, so the next batch starts with none of these rows.
  if (!run("COMMIT", reason)) return fail(reason);
  // Set after the commit and not before: channel rows that were rolled back must not count as
  // written.
  channelsOf_ = id;
  std::memcpy(channels_, channels, sizeof channels_);
  std::memcpy(chosen_, batch.channels, sizeof chosen_);
  return true;
}

}  // namespace

std::unique_ptr<ExportDatabase> exportPostgresDatabase(const std::string& conninfo) {
  // Nothing connects here; that waits for open or the first write.
  return std::make_unique<PostgresDatabase>(conninfo);
}

bool exportConninfoHasPassword(const std::string& conninfo, bool& has, std::string& reason) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    // The text is copied into reason before libpq's buffer is freed.
    reason = error != nullptr ? trimmed(error) : "out of memory";
    PQfreemem(error);
    return false;
  }
  has = false;
  // The parsed array ends with a null keyword. It lists the options libpq knows, with a null value
  // for those not given; an empty password counts as none.
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
    if (std::strcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != 0) has = true;
  PQconninfoFree(options);
  return true;
}

std::vector<std::pair<std::string, std::string>> exportConninfoFiles(const std::string& conninfo) {
  std::vector<std::pair<std::string, std::string>> files;
  // No error text is asked for, as the caller just gets an empty list.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
  if (options == nullptr) return files;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr || o->val[0] == 0) continue;
    const std::string keyword = o->keyword;
    // A key of the form ENGINE:NAME is no file.
    if (keyword == "sslkey" && std::strchr(o->val, ':') != nullptr) continue;
    if (keyword == "passfile" || keyword == "sslcert" || keyword == "sslkey" ||
        keyword == "sslrootcert" || keyword == "sslcrl")
      files.emplace_back(keyword, o->val);
  }
  // The pairs hold their own copies of the strings, so they outlive the options freed here.
  PQconninfoFree(options);
  return files;
}
