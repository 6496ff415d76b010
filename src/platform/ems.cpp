// An emulated expanded-memory manager. The pages live in an anonymous shared
// memory file and each window of the page frame is a fixed host mapping of one
// page, so that windows on the same page alias as on the real hardware. Where
// such a file cannot be had, the pages are host buffers copied in and out of
// the windows on every map.

#include "platform/ems.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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
constexpr size_t FRAME_BYTES = WINDOW_COUNT * EMS_PAGE_BYTES;

struct EmsHandle {
  bool used = false;
  // Indexed by logical page; the values index the memory file or copiedPages.
  std::vector<uint16_t> pages;  // storage page of each logical page
};

struct EmsState {
  bool present = false;
  bool aliased = false;
  bool forceCopied = false;
  uint16_t totalPages = 0;
  // Used as a stack: pages are taken from and returned to the back.
  std::vector<uint16_t> freeStorage;
  EmsHandle handles[HANDLE_COUNT + 1];
  int windowPage[WINDOW_COUNT] = {-1, -1, -1, -1};  // storage page shown, -1 none
  uint8_t* frame = nullptr;
  int memoryFile = -1;
  std::vector<std::vector<uint8_t>> copiedPages;
};

EmsState ems;
alignas(4096) uint8_t copiedFrame[FRAME_BYTES];

uint8_t* windowAddress(int window) {
  return ems.frame + window * EMS_PAGE_BYTES;
}

// Replaces the mapping in place, so the window keeps its address and later writes to it reach no
// page. When copying, changes still wanted must be flushed before this call.
void showZeros(int window) {
  if (ems.aliased) {
    mmap(windowAddress(window), EMS_PAGE_BYTES, PROT_READ | PROT_WRITE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  } else {
    std::memset(windowAddress(window), 0, EMS_PAGE_BYTES);
  }
  ems.windowPage[window] = -1;
}

// Copying: the bytes each window changed go back to its page, so that
// windows sharing a page agree once they are loaded again.
void flushCopies() {
  if (ems.aliased) return;
  for (int w = 0; w < WINDOW_COUNT; w++) {
    int page = ems.windowPage[w];
    bool seen = false;
    // A page shown in several windows is handled once, at the first of them.
    for (int earlier = 0; earlier < w; earlier++) seen = seen || ems.windowPage[earlier] == page;
    if (page < 0 || seen) continue;
    std::vector<uint8_t>& stored = ems.copiedPages[page];
    // Each window is compared with the page as it was before this flush, so an unchanged byte in
    // one window does not undo a change made in another. With 0 stored, 5 in window 0 and 0 in
    // window 1, the 5 is kept; if both changed the byte, the later window wins.
    std::vector<uint8_t> original = stored;
    for (int sharing = w; sharing < WINDOW_COUNT; sharing++) {
      if (ems.windowPage[sharing] != page) continue;
      const uint8_t* shown = windowAddress(sharing);
      for (size_t i = 0; i < EMS_PAGE_BYTES; i++) {
        if (shown[i] != original[i]) stored[i] = shown[i];
      }
    }
  }
}

bool showPage(int window, uint16_t storagePage) {
  if (ems.aliased) {
    void* placed =
        mmap(windowAddress(window), EMS_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
             ems.memoryFile, static_cast<off_t>(storagePage) * EMS_PAGE_BYTES);
    // A failed mapping returns a different address, and windowPage is then left alone.
    if (placed != windowAddress(window)) return false;
    ems.windowPage[window] = storagePage;
    return true;
  }
  // Must run before windowPage changes, since that array tells which page the window's bytes
  // belong to.
  flushCopies();
  ems.windowPage[window] = storagePage;
  // Every mapped window is reloaded, not just the new one, so windows sharing a page show each
  // other's flushed changes.
  for (int w = 0; w < WINDOW_COUNT; w++) {
    if (ems.windowPage[w] >= 0) {
      std::memcpy(windowAddress(w), ems.copiedPages[ems.windowPage[w]].data(), EMS_PAGE_BYTES);
    }
  }
  return true;
}

void tearDown() {
  // Unmapping the whole range also removes the page mappings placed inside it. The copying frame
  // is a static array and must not be unmapped.
  if (ems.aliased && ems.frame != nullptr) munmap(ems.frame, FRAME_BYTES);
  if (ems.memoryFile >= 0) close(ems.memoryFile);
  // Carried over the reset because it is chosen before the emsConfigure call that tears down the
  // old state.
  bool forceCopied = ems.forceCopied;
  ems = EmsState();
  ems.forceCopied = forceCopied;
}

bool setUpAliased() {
  long hostPage = sysconf(_SC_PAGESIZE);
  // Mapping offsets and addresses must be multiples of the host page. A 4096-byte page divides
  // 16384; a 65536-byte page does not, and the copying fallback is used.
  if (hostPage <= 0 || EMS_PAGE_BYTES % hostPage != 0) return false;
  int file = memfd_create("ems-pages", MFD_CLOEXEC);
  if (file < 0) return false;
  if (ftruncate(file, static_cast<off_t>(ems.totalPages) * EMS_PAGE_BYTES) != 0) {
    close(file);
    return false;
  }
  // Reserves one contiguous range, zero-filled, into which showPage later maps single windows.
  void* frame =
      mmap(nullptr, FRAME_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (frame == MAP_FAILED) {
    close(file);
    return false;
  }
  // The state is written once every step has succeeded, so a failure leaves nothing for the
  // fallback to undo.
  ems.memoryFile = file;
  ems.frame = static_cast<uint8_t*>(frame);
  ems.aliased = true;
  return true;
}

EmsHandle* handleOf(uint16_t handle) {
  if (handle == 0 || handle > HANDLE_COUNT || !ems.handles[handle].used) return nullptr;
  return &ems.handles[handle];
}

}  // namespace

void emsConfigure(uint16_t freePages) {
  // Drops all handles, pages and mappings of the previous setup, also when the manager is only
  // being removed.
  tearDown();
  if (freePages == 0) return;
  ems.totalPages = freePages;
  if (ems.forceCopied || !setUpAliased()) {
    ems.aliased = false;
    ems.frame = copiedFrame;
    std::memset(copiedFrame, 0, sizeof copiedFrame);
    // Creates empty entries; a page gets its 16 KiB when emsAllocate hands it out.
    ems.copiedPages.resize(freePages);
  }
  ems.freeStorage.reserve(freePages);
  // Pushed from the highest down, so that page 0 is at the back and is handed out first.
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
  // With 64 pages in total and 10 free, a request for 65 returns 0x87 and one for 11 returns 0x88.
  // All checks come before the first change, so a refused request takes no pages.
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
    uint16_t page = ems.freeStorage.back();
    ems.freeStorage.pop_back();
    // Gives a new owner zeros when copying; with the memory file, the hole punched at release does
    // this.
    if (!ems.aliased) ems.copiedPages[page].assign(EMS_PAGE_BYTES, 0);
    owner.pages.push_back(page);
  }
  handle = static_cast<uint16_t>(chosen);
  return EMS_OK;
}

uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t window) {
  if (!ems.present) return EMS_INTERNAL_ERROR;
  EmsHandle* owner = handleOf(handle);
  if (owner == nullptr) return EMS_INVALID_HANDLE;
  if (window >= WINDOW_COUNT) return EMS_WINDOW_OUT_OF_RANGE;
  // Tested before the range check, which would refuse 0xFFFF. Unmapping still needs a valid
  // handle.
  if (logicalPage == UNMAP_PAGE) {
    flushCopies();
    showZeros(window);
    return EMS_OK;
  }
  if (logicalPage >= owner->pages.size()) return EMS_PAGE_OUT_OF_RANGE;
  return showPage(window, owner->pages[logicalPage]) ? EMS_OK : EMS_INTERNAL_ERROR;
}

uint8_t emsRelease(uint16_t handle) {
  if (!ems.present) return EMS_INTERNAL_ERROR;
  EmsHandle* owner = handleOf(handle);
  if (owner == nullptr) return EMS_INVALID_HANDLE;
  for (uint16_t page : owner->pages) {
    for (int w = 0; w < WINDOW_COUNT; w++) {
      // A window left on the page would go on showing, and writing to, memory that the next owner
      // may receive. The contents are being discarded, so no flush is needed.
      if (ems.windowPage[w] == page) showZeros(w);
    }
    if (ems.aliased) {
      // Hands the memory back to the host; the page reads as zeros next time.
      fallocate(ems.memoryFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                static_cast<off_t>(page) * EMS_PAGE_BYTES, EMS_PAGE_BYTES);
    } else {
      ems.copiedPages[page].clear();
      ems.copiedPages[page].shrink_to_fit();
    }
    ems.freeStorage.push_back(page);
  }
  *owner = EmsHandle();
  return EMS_OK;
}

uint8_t* emsWindow(uint8_t window) {
  if (!ems.present || window >= WINDOW_COUNT) return nullptr;
  return windowAddress(window);
}

bool emsWindowsAlias() {
  return ems.present && ems.aliased;
}

void emsForceCopiedWindows(bool copied) {
  ems.forceCopied = copied;
}
