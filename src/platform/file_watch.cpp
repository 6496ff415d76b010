/*
 * Tells a caller that a file may have changed, from inotify events or by comparing successive stat
 * results. open records the path, takes a first look and then tries to set up the watches;
 * afterwards the sign of inotify_ decides which way wait works. wait checks first and blocks
 * second, in a loop that ends at its deadline. The directory watch catches the name being
 * replaced, upon which the file watch is moved to the new file.
 */
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t FILE_EVENTS =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t DIRECTORY_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                      IN_MOVE_SELF;

int64_t nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// nanosleep writes the time still to go back into t, so an interrupted sleep continues instead of
// starting over. 1250 ms becomes 1 s and 250000000 ns.
void sleepMs(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

}  // namespace

// The source is left with -1 descriptors, so its destructor does not close the inotify instance
// that now belongs here.
FileWatch::FileWatch(FileWatch&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      inotify_(std::exchange(other.inotify_, -1)),
      directoryWatch_(std::exchange(other.directoryWatch_, -1)),
      fileWatch_(std::exchange(other.fileWatch_, -1)),
      last_(other.last_) {}

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    inotify_ = std::exchange(other.inotify_, -1);
    directoryWatch_ = std::exchange(other.directoryWatch_, -1);
    fileWatch_ = std::exchange(other.fileWatch_, -1);
    last_ = other.last_;
  }
  return *this;
}

void FileWatch::open(const std::string& path, bool polling) {
  close();
  path_ = path;
  const size_t slash = path.find_last_of('/');
  // "logs/a.txt" gives directory "logs/" and name "a.txt"; a bare "a.txt" is watched in ".".
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  last_ = look();
  if (polling) return;
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  directoryWatch_ = inotify_add_watch(inotify_, directory.c_str(), DIRECTORY_EVENTS);
  if (directoryWatch_ < 0) {
    // close leaves inotify_ at -1, which is what switches wait to polling. The look is taken again
    // as the baseline for it.
    close();
    path_ = path;
    last_ = look();
    return;
  }
  watchFile();
}

void FileWatch::close() {
  if (inotify_ >= 0) ::close(inotify_);
  inotify_ = directoryWatch_ = fileWatch_ = -1;
}

void FileWatch::watchFile() {
  // Gives the same watch again while the name names the same file.
  fileWatch_ = inotify_add_watch(inotify_, path_.c_str(), FILE_EVENTS);
}

FileWatch::Look FileWatch::look() const {
  Look l;
  struct stat s;
  if (stat(path_.c_str(), &s) != 0) return l;
  l.exists = true;
  l.device = uint64_t(s.st_dev);
  l.inode = uint64_t(s.st_ino);
  l.size = int64_t(s.st_size);
  l.modified_ns = int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
  l.changed_ns = int64_t(s.st_ctim.tv_sec) * 1000000000 + s.st_ctim.tv_nsec;
  return l;
}

// The descriptor is non-blocking, so the loop reads until nothing is queued and then stops instead
// of hanging.
bool FileWatch::consumeEvents() {
  alignas(inotify_event) char buffer[8192];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const inotify_event& e = *reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + e.len);
      // Events were lost when the queue overflowed, so a change has to be assumed.
      if (e.mask & IN_Q_OVERFLOW) {
        changed = true;
      } else if (e.wd == fileWatch_ && fileWatch_ >= 0) {
        changed = true;
      } else if (e.wd == directoryWatch_) {
        // An event without a name concerns the directory itself; names of neighbouring files are
        // ignored.
        if (e.len == 0 || name_ == e.name) {
          changed = true;
          // The name may now lead to another inode, which the old file watch would not report.
          if (e.mask & (IN_CREATE | IN_MOVED_TO)) watchFile();
        }
      }
    }
  }
  return changed;
}

bool FileWatch::wait(int timeout_ms) {
  // The check comes before the deadline test, so a timeout of 0, or a negative one, still reports
  // a change already known.
  const int64_t deadline = nowMs() + (timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (inotify_ >= 0) {
      if (consumeEvents()) return true;
    } else {
      const Look now = look();
      if (!(now == last_)) {
        last_ = now;
        return true;
      }
    }
    const int64_t left = deadline - nowMs();
    if (left <= 0) return false;
    if (inotify_ >= 0) {
      pollfd p{inotify_, POLLIN, 0};
      poll(&p, 1, int(left));
    } else {
      sleepMs(int(left < FILE_WATCH_POLL_INTERVAL_MS ? left : FILE_WATCH_POLL_INTERVAL_MS));
    }
  }
}
