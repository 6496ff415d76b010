#pragma once
// The far heap: saved screen areas, list and copy buffers. One allocator that
// can be given a limit, so that every "no memory" path can be exercised.

#include <cstdint>

/// nullptr when the limit would be passed or the host has no memory.
void* farAlloc(uint32_t bytes);
void farFree(void* block);
/// 0 = no limit.
void farSetLimit(uint32_t bytes);
/// Bytes still available under the limit (a large figure when unlimited).
uint32_t farAvailable();
uint32_t farInUse();
