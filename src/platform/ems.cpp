// An emulated expanded-memory manager. All pages live in one anonymous host
// mapping made when the manager is set up; a window of the page frame is the
// address of the page it shows, so mapping a page is arithmetic, not a host
// call, and windows on the same page alias as on the real hardware.

#include "platform/ems.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t EMS_INTERNAL_ERROR = 0x80;
constexpr uint8_t EMS_INVALID_HANDLE = 0x83;
constexpr uint8_t EMS_NO_HANDLES = 0x85;
constexpr uint8_t EMS_NOT_ENOUGH_TOTAL = 0x87;
constexpr uint8_t EMS_NOT_ENOUGH_FREE = 0x88;
constexpr uint8_t EMS_ZERO_PAGES = 0x89;
constexpr uint8_t EMS_PAGE_OUT_OF_RANGE = 0x8A;
constexpr uint8_t EMS_WINDOW_OUT_OF_RANGE = 0x8B;
constexpr int WINDOW_COUNT = 4;
constexpr int HANDLE_COUNT = 255;  // handle 0 belongs to the system
constexpr uint16_t UNMAP_PAGE = 0xFFFF;

struct EmsHandle {
  bool used = false;
  // Indexed by logical page; the values index the memory file or copiedPages.
  std::vector<uint16_t> pages;  // storage page of each logical page
};

// The mapping holds the storage pages and, after them, one page per window
// that an unmapped window shows.
struct EmsState {
  bool present = false;
  uint16_t totalPages = 0;
  std::vector<uint16_t> freeStorage;
  EmsHandle handles[HANDLE_COUNT + 1];
  uint8_t* pages = nullptr;
  size_t mappedBytes = 0;
  uint8_t* window[WINDOW_COUNT] = {};
};

EmsState ems;

uint8_t* storagePage(uint32_t page) {
  return ems.pages + static_cast<size_t>(page) * EMS_PAGE_BYTES;
}

void showZeros(int window) {
  uint8_t* blank = storagePage(ems.totalPages + window);
  std::memset(blank, 0, EMS_PAGE_BYTES);
  ems.window[window] = blank;
}

void tearDown() {
  if (ems.pages != nullptr) munmap(ems.pages, ems.mappedBytes);
  ems = EmsState();
}

EmsHandle* handleOf(uint16_t handle) {
  if (handle == 0 || handle > HANDLE_COUNT || !ems.handles[handle].used) return nullptr;
  return &ems.handles[handle];
}

}  // namespace

void emsConfigure(uint16_t freePages) {
  tearDown();
  if (freePages == 0) return;
  // The host hands out the memory of a page only when it is first written.
  const size_t bytes = (static_cast<size_t>(freePages) + WINDOW_COUNT) * EMS_PAGE_BYTES;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  ems.pages = static_cast<uint8_t*>(pages);
  ems.mappedBytes = bytes;
  ems.totalPages = freePages;
  for (int w = 0; w < WINDOW_COUNT; w++) ems.window[w] = storagePage(freePages + w);
  ems.freeStorage.reserve(freePages);
  for (int page = freePages - 1; page >= 0; page--) {
    ems.freeStorage.push_back(static_cast<uint16_t>(page));
  }
  ems.present = true;
}

bool emsPresent() {
  return ems.present;
}

uint8_t emsStatus() {
  return ems.present ? EMS_OK : EMS_INTERNAL_ERROR;
}

uint8_t emsPageCounts(uint16_t& freePages, uint16_t& totalPages) {
  freePages = totalPages = 0;
  if (!ems.present) return EMS_INTERNAL_ERROR;
  freePages = static_cast<uint16_t>(ems.freeStorage.size());
  totalPages = ems.totalPages;
  return EMS_OK;
}

uint8_t emsAllocate(uint16_t pages, uint16_t& handle) {
  handle = 0;
  if (!ems.present) return EMS_INTERNAL_ERROR;
  if (pages == 0) return EMS_ZERO_PAGES;
  if (pages > ems.totalPages) return EMS_NOT_ENOUGH_TOTAL;
  if (pages > ems.freeStorage.size()) return EMS_NOT_ENOUGH_FREE;
  int chosen = 0;
  for (int h = 1; h <= HANDLE_COUNT && chosen == 0; h++) {
    if (!ems.handles[h].used) chosen = h;
  }
  if (chosen == 0) return EMS_NO_HANDLES;
  EmsHandle& owner = ems.handles[chosen];
  owner.used = true;
  owner.pages.clear();
  for (uint16_t i = 0; i < pages; i++) {
    owner.pages.push_back(ems.freeStorage.back());
    ems.freeStorage.pop_back();
  }
  handle = static_cast<uint16_t>(chosen);
  return EMS_OK;
}

uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t window) {
  if (!ems.present) return EMS_INTERNAL_ERROR;
  EmsHandle* owner = handleOf(handle);
  if (owner == nullptr) return EMS_INVALID_HANDLE;
  if (window >= WINDOW_COUNT) return EMS_WINDOW_OUT_OF_RANGE;
  if (logicalPage == UNMAP_PAGE) {
    showZeros(window);
    return EMS_OK;
  }
  if (logicalPage >= owner->pages.size()) return EMS_PAGE_OUT_OF_RANGE;
  ems.window[window] = storagePage(owner->pages[logicalPage]);
  return EMS_OK;
}

uint8_t emsRelease(uint16_t handle) {
  if (!ems.present) return EMS_INTERNAL_ERROR;
  EmsHandle* owner = handleOf(handle);
  if (owner == nullptr) return EMS_INVALID_HANDLE;
  for (uint16_t page : owner->pages) {
    uint8_t* address = storagePage(page);
    for (int w = 0; w < WINDOW_COUNT; w++) {
      if (ems.window[w] == address) showZeros(w);
    }
    // Hands the memory back to the host; the page reads as zeros next time.
    if (madvise(address, EMS_PAGE_BYTES, MADV_DONTNEED) != 0) {
      std::memset(address, 0, EMS_PAGE_BYTES);
    }
    ems.freeStorage.push_back(page);
  }
  *owner = EmsHandle();
  return EMS_OK;
}

uint8_t* emsWindow(uint8_t window) {
  if (!ems.present || window >= WINDOW_COUNT) return nullptr;
  return ems.window[window];
}
