#include "report/host_report.h"

#include <cstdio>
#include <utility>

#include "data/data_reader.h"
#include "platform/host_source.h"

bool reportLoadDataFile(const std::string& path, ReportMeasurement& m, std::string& reason) {
  HostFileSource file;
  if (!file.open(path, reason)) {
    reason = "cannot be read: " + reason;
    return false;
  }
  DataRecords records;
  switch (DataFile::loadFrom(file.source(), records)) {
    case DATA_READ_OK:
      break;
    case DATA_READ_UNREADABLE:
      reason = "cannot be read: read failed";
      return false;
    case DATA_READ_OTHER_VERSION:
      reason = "a data file of another version (" + std::to_string(records.versionMajor) + "." +
               std::to_string(records.versionMinor) + ")";
      return false;
    default:
      reason = file.length() < int64_t(DATA_FILE_HEADER_BYTES)
                   ? "not a data file (shorter than its header)"
                   : "not a data file of this program";
      return false;
  }
  if (records.partBlockTrails())
    std::fprintf(stderr,
                 "kvor-report: %s: warning: the last record is cut short (%u bytes of %u); "
                 "the whole records before it are shown\n",
                 path.c_str(), records.partBlockBytes, unsigned(DATA_FILE_BLOCK_BYTES));
  DataFile::computeIntegrals(records);
  reportMeasurementFrom(std::move(records), m);
  return true;
}
