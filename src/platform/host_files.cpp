/*
 * Reads, replaces and checks host files by path. A read gathers the whole content in memory; a
 * write is opened, filled and then committed or abandoned as one replacement. Nothing is kept
 * between calls, and failures come back as false, with a text where the function takes a reason.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/replace.h"

bool hostReadFile(const std::string& path, std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[65536];
  size_t n;
  bytes.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart; after a
  // failure bytes may hold the part read so far.
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

bool hostWriteFileWhole(const std::string& path, const std::string& bytes, std::string& reason) {
  reason.clear();
  if (path == "-") {
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // Output may still sit in stdio's buffer after fwrite, so a full disk can show up only in the
    // flush.
    if (std::fflush(stdout) == 0 && ok) return true;
    reason = std::strerror(errno);
    return false;
  }
  HostReplacement replacement;
  int error = hostReplaceOpen(path, replacement);
  if (error == 0) error = hostReplaceWrite(replacement, bytes.data(), bytes.size());
  if (error == 0) {
    error = hostReplaceCommit(replacement);
  } else {
    hostReplaceAbandon(replacement);
  }
  if (error != 0) reason = std::strerror(error);
  return error == 0;
}

bool hostWriteFileWhole(const std::string& path, const std::string& bytes) {
  std::string reason;
  return hostWriteFileWhole(path, bytes, reason);
}

bool hostIsDirectory(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool hostSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool hostCheckReadableFile(const std::string& path, std::string& reason) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer yet.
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
  // Pipes also report size 0, so only a regular file counts as empty.
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    reason = "is empty";
    return false;
  }
  return true;
}
