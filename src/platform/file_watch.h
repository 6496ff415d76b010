#pragma once
// Waiting for a host file to change: inotify on the file and on its name in
// its directory, or, where inotify cannot be had, a look at the file every
// FILE_WATCH_POLL_INTERVAL_MS.

#include <cstdint>
#include <string>

constexpr int FILE_WATCH_POLL_INTERVAL_MS = 250;

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch() { close(); }
  FileWatch(FileWatch&& other) noexcept;
  FileWatch& operator=(FileWatch&& other) noexcept;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// Starts watching path: what is written to the file it names (a symlink
  /// is followed) and the name coming, going or being replaced. With polling
  /// set, or when inotify refuses, the file is looked at instead.
  void open(const std::string& path, bool polling = false);
  void close();
  /// Waits until the file may have changed or timeout_ms passed (0: only
  /// what is already known); true when it may have changed. Consumes the
  /// events on descriptor().
  bool wait(int timeout_ms);
  /// Readable when the file may have changed, for a caller's own poll()
  /// beside its sockets (then wait(0) consumes the events); -1 while
  /// polling: such a caller waits at most FILE_WATCH_POLL_INTERVAL_MS.
  int descriptor() const { return inotify_; }
  bool polling() const { return inotify_ < 0; }

 private:
  struct Look {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified_ns = 0, changed_ns = 0;
    bool operator==(const Look&) const = default;
  };
  Look look() const;
  bool consumeEvents();
  void watchFile();

  std::string path_;
  std::string name_;
  int inotify_ = -1;
  int directoryWatch_ = -1;
  int fileWatch_ = -1;
  Look last_;
};
