/*
 * Loads a data file from a host path, turning each way the load can fail into a reason text. A
 * trailing partial record is no failure: it gives a warning on stderr and the load still returns
 * true.
 */
#include "export/host_load.h"

#include <cstdio>

#include "platform/host_source.h"

bool toolLoadDataFile(const char* tool, const char* done, const std::string& path,
                      DataRecords& records, bool integrals, std::string& reason) {
  HostFileSource file;
  if (!file.open(path, reason)) {
    reason = "cannot be read: " + reason;
    return false;
  }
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
      // The length tells a file too short to hold a header from one whose content does not match.
      reason = file.length() < int64_t(DATA_FILE_HEADER_BYTES)
                   ? "not a data file (shorter than its header)"
                   : "not a data file of this program";
      return false;
  }
  if (records.partBlockTrails())
    std::fprintf(stderr,
                 "%s: %s: warning: the last record is cut short (%u bytes of %u); "
                 "the whole records before it are %s\n",
                 tool, path.c_str(), records.partBlockBytes, unsigned(DATA_FILE_BLOCK_BYTES), done);
  // Done last, so the integrals are computed on records that loaded successfully.
  if (integrals) DataFile::computeIntegrals(records);
  return true;
}
