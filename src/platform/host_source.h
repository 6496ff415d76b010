#pragma once
// A host file opened read-only as a byte source, for the tools that read data
// files in place.

#include <cstdint>
#include <string>

#include "platform/byte_source.h"

/// Which file a path names: two opens of one file give equal identities.
struct HostFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const HostFileIdentity&) const = default;
};

class HostFileSource {
 public:
  HostFileSource() = default;
  ~HostFileSource() { close(); }
  HostFileSource(HostFileSource&& other) noexcept;
  HostFileSource& operator=(HostFileSource&& other) noexcept;
  HostFileSource(const HostFileSource&) = delete;
  HostFileSource& operator=(const HostFileSource&) = delete;

  /// Opens path read-only. What is not a regular file (a FIFO, a device, a
  /// directory) is refused without waiting for a writer; false with the
  /// reason ("no such file", "not a regular file (a FIFO)", ...).
  bool open(const std::string& path, std::string& reason);
  void close();
  bool isOpen() const { return descriptor_ >= 0; }
  /// Reads through this object; valid while it stays open and in place.
  ByteSource source();
  /// The file's length now; -1 when it cannot be asked.
  int64_t length() const;
  HostFileIdentity identity() const { return identity_; }

 private:
  static int32_t readAt(void* context, uint64_t offset, void* buffer, uint32_t length);
  int descriptor_ = -1;
  HostFileIdentity identity_;
};

/// The identity of the file path names now (a symlink is followed); false
/// when there is none.
bool hostFileIdentity(const std::string& path, HostFileIdentity& identity);
