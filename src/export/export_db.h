#pragma once
// kvor-export's database targets (SQLite, PostgreSQL): one schema, written
// batch by batch, each batch in one transaction. Rows are keyed on
// measurement, time and channel, so a batch written twice adds nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/data_reader.h"

/// The schema this program writes; a database of another one is refused.
constexpr int EXPORT_SCHEMA_VERSION = 1;

/// A measurement as the database knows it: by name and start.
struct ExportMeasurement {
  std::string name;      // UTF-8
  std::string dataFile;  // the data file's name, without its directory
  uint32_t start = 0;    // packed stamp of its first record
  int32_t samplingSeconds = 1;
};

/// What one batch writes.
struct ExportBatch {
  const ExportMeasurement& measurement;
  /// Its configuration and the records of the batch (integrals: the
  /// intervals completed by it).
  const DataRecords& records;
  const int16_t* channels;  // CHANNEL_COUNT flags: the channels written
  const bool* tables;       // samples, integrals, notes, calibrations
  uint32_t fromStamp;
  uint32_t toStamp;
};

class ExportDatabase {
 public:
  virtual ~ExportDatabase() = default;
  /// Opens or connects and checks the schema, creating it in an empty
  /// database; false with the reason.
  virtual bool open(std::string& reason) = 0;
  /// The batch in one transaction; added counts the rows that were new.
  /// False with the reason; nothing of the batch is then written.
  virtual bool write(const ExportBatch& batch, uint64_t& added, std::string& reason) = 0;
  /// After a failure: the connection went away and reopening may help.
  virtual bool lost() const { return false; }
  virtual void close() = 0;
};

std::unique_ptr<ExportDatabase> exportSqliteDatabase(const std::string& path);
std::unique_ptr<ExportDatabase> exportPostgresDatabase(const std::string& conninfo);

/// "2027-01-01 23:00:00": a packed stamp as the databases take it (local
/// time, as the station keeps it); out holds 20 bytes.
void exportDatabaseTime(uint32_t stamp, char* out);
/// "high", "low" or nullptr for a value that is no mark.
const char* exportMarkName(float value, bool integral);
/// "physical", "substitute", "computed" (or "unused").
const char* exportChannelKind(int16_t kind);
/// Whether conninfo (a libpq string or URI) carries a password; false
/// with a reason when it cannot be parsed.
bool exportConninfoHasPassword(const std::string& conninfo, bool& has, std::string& reason);
/// The files conninfo names for libpq to read (passfile, sslcert, sslkey,
/// sslrootcert, sslcrl), as "keyword=path"; libpq passes over a missing
/// password or certificate file without a word, so the tool checks them.
/// Empty when conninfo cannot be parsed.
std::vector<std::pair<std::string, std::string>> exportConninfoFiles(const std::string& conninfo);
