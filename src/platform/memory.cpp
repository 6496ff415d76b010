// The far heap: host allocations with their sizes kept in front, counted
// against an optional limit.

#include "platform/memory.h"

#include <cstddef>
#include <cstdlib>

namespace {

constexpr uint32_t BLOCK_MAGIC = 0x4641524Du;
constexpr uint32_t UNLIMITED_AVAILABLE = 0x7FFFFFFF;

// The max_align_t alignment also makes the header's size a multiple of it, so the block that
// starts right behind the header is aligned for any ordinary type.
struct alignas(std::max_align_t) BlockHeader {
  uint32_t bytes;
  uint32_t magic;
};

struct FarHeap {
  uint64_t inUse = 0;
  uint32_t limit = 0;
};

FarHeap heap;

}  // namespace

void* farAlloc(uint32_t bytes) {
  // inUse has 64 bits, so the sum cannot wrap. With a limit of 1000 and 900 in use, 100 bytes
  // still fit and 101 give nullptr; the headers are not counted.
  if (heap.limit != 0 && heap.inUse + bytes > heap.limit) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
  if (header == nullptr) return nullptr;
  header->bytes = bytes;
  header->magic = BLOCK_MAGIC;
  heap.inUse += bytes;
  return header + 1;
}

void farFree(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (header->magic != BLOCK_MAGIC) std::abort();  // not ours, or freed twice
  header->magic = 0;
  heap.inUse -= header->bytes;
  std::free(header);
}

void farSetLimit(uint32_t bytes) {
  heap.limit = bytes;
}

uint32_t farAvailable() {
  if (heap.limit == 0) return UNLIMITED_AVAILABLE;
  // A limit may be set below what is already in use; that reads as 0 instead of a wrapped
  // difference.
  return heap.inUse >= heap.limit ? 0 : static_cast<uint32_t>(heap.limit - heap.inUse);
}

uint32_t farInUse() {
  return heap.inUse > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(heap.inUse);
}
