#include "export/host_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  if (integrals) DataFile::computeIntegrals(records);
  return true;
}

bool toolCheckReadableFile(const std::string& path, std::string& reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // A pipe is left to its reader: a byte read here would be missing there.
  struct stat st{};
  char byte = 0;
  int error = 0;
  if (fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (S_ISREG(st.st_mode) && st.st_size > 0 && pread(fd, &byte, 1, 0) < 0)
    error = errno;
  close(fd);
  if (error != 0) {
    reason = std::string("cannot be read: ") + std::strerror(error);
    return false;
  }
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    reason = "is empty";
    return false;
  }
  return true;
}
