/*
 * Opens a regular file read-only and hands it out as a ByteSource that reads at given offsets.
 * Opening stores the descriptor only after the type check has passed, so a failed open leaves the
 * object closed. The object owns the descriptor: a move hands it over, and closing or destruction
 * releases it. The ByteSource carries a pointer to the object, so each read uses the descriptor
 * the object holds at that moment.
 */
#include "platform/host_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

}  // namespace

HostFileSource::HostFileSource(HostFileSource&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), identity_(other.identity_) {}

HostFileSource& HostFileSource::operator=(HostFileSource&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

bool HostFileSource::open(const std::string& path, std::string& reason) {
  close();
  // Without O_NONBLOCK opening a FIFO would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = errno == ENOENT ? "no such file" : std::strerror(errno);
    return false;
  }
  struct stat s;
  // Asking the descriptor, not the path, ties the type check and the identity to the file really
  // opened.
  if (fstat(fd, &s) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(s.st_mode)) {
    reason = std::string("not a regular file (") + kindOf(s.st_mode) + ")";
    ::close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  descriptor_ = fd;
  identity_ = {static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino)};
  return true;
}

void HostFileSource::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  identity_ = {};
}

ByteSource HostFileSource::source() {
  return ByteSource{readAt, this};
}

int64_t HostFileSource::length() const {
  struct stat s;
  if (descriptor_ < 0 || fstat(descriptor_, &s) != 0) return -1;
  return static_cast<int64_t>(s.st_size);
}

int32_t HostFileSource::readAt(void* context, uint64_t offset, void* buffer, uint32_t length) {
  const int fd = static_cast<HostFileSource*>(context)->descriptor_;
  // The count goes back as int32_t, so a longer request is refused.
  if (fd < 0 || length > INT32_MAX) return -1;
  uint32_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, length - done,
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // End of file gives a short count: 8 bytes asked at offset 6 of a 10-byte file read 4, then 0,
    // and return 4.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return static_cast<int32_t>(done);
}

bool hostFileIdentity(const std::string& path, HostFileIdentity& identity) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) return false;
  identity = {static_cast<uint64_t>(s.st_dev), static_cast<uint64_t>(s.st_ino)};
  return true;
}
