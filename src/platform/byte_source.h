#pragma once
// Bytes read by position from wherever they are kept: a host file, a DOS file,
// a buffer in a test.

#include <cstdint>
#include <cstring>

struct ByteSource {
  /// Up to length bytes from offset into buffer: the count read, fewer only
  /// at the end of the source; -1 when reading failed.
  int32_t (*read)(void* context, uint64_t offset, void* buffer, uint32_t length);
  void* context;
};

/// Bytes in memory as a source (tests and fuzzing); a read that reaches past
/// failAt fails, to try the reader's failure paths.
struct MemoryByteSource {
  const void* data;
  uint64_t size;
  uint64_t failAt = UINT64_MAX;

  static int32_t readAt(void* context, uint64_t offset, void* buffer, uint32_t length) {
    const auto& m = *static_cast<const MemoryByteSource*>(context);
    if (offset + length > m.failAt) return -1;
    if (offset >= m.size) return 0;
    const uint64_t n = length < m.size - offset ? length : m.size - offset;
    std::memcpy(buffer, static_cast<const uint8_t*>(m.data) + offset, n);
    return static_cast<int32_t>(n);
  }
  ByteSource source() { return ByteSource{readAt, this}; }
};
