#pragma once
// Bytes read by position from wherever they are kept: a host file, a DOS file,
// a buffer in a test.

#include <cstdint>

struct ByteSource {
  /// Up to length bytes from offset into buffer: the count read, fewer only
  /// at the end of the source; -1 when reading failed.
  int32_t (*read)(void* context, uint64_t offset, void* buffer, uint32_t length);
  void* context;
};
