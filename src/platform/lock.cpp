// Locks on files with flock: the kernel drops them when the process ends,
// however it ends, so a stale file never blocks a new start.

#include "platform/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int lockFileAcquire(const std::string& path, std::string& reason, bool* heldByOther,
                    bool* readOnly) {
  if (heldByOther) *heldByOther = false;
  if (readOnly) *readOnly = false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (readOnly) *readOnly = errno == EROFS;
    reason = "cannot create " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    char text[32] = {};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (error != EWOULDBLOCK) {
      reason = "cannot lock " + path + ": " + std::strerror(error);
      return -1;
    }
    std::string holder(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    reason = holder.empty() ? "held by another process" : "held by process " + holder;
    if (heldByOther) *heldByOther = true;
    return -1;
  }
  // The note of who holds the lock is only for the message above.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
    (void)written;
  }
  return fd;
}

void lockFileRelease(int fd) {
  if (fd >= 0) close(fd);
}
