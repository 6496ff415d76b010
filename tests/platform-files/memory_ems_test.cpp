// The far heap limit and the emulated expanded-memory manager.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ems.h"
#include "platform/memory.h"

namespace {

// Checks two memory services through their public calls: a far heap with a settable limit, and an
// expanded-memory manager that shows pages through four windows. Both keep state that outlives a
// test, so each fixture's teardown sets it back to 0, which means no limit for the heap and no
// manager for the pages. The heap tests measure from the bytes in use at their start, since
// earlier blocks may already be counted. The page tests configure a pool, allocate a handle, map a
// page into a window, then read or write through the window's pointer.
class FarHeap : public ::testing::Test {
 protected:
  void SetUp() override { startInUse = farInUse(); }
  void TearDown() override { farSetLimit(0); }
  uint32_t startInUse = 0;
};

TEST_F(FarHeap, LimitRefusesWhatWouldPassIt) {
  farSetLimit(startInUse + 1000);
  EXPECT_EQ(farAvailable(), 1000u);
  void* a = farAlloc(600);
  ASSERT_NE(a, nullptr);
  std::memset(a, 0xAB, 600);
  EXPECT_EQ(farInUse(), startInUse + 600);
  EXPECT_EQ(farAvailable(), 400u);
  // 600 of the 1000 bytes are taken, so 401 is one too many, and the refusal must leave the count
  // alone. The 400 asked for next fits exactly.
  EXPECT_EQ(farAlloc(401), nullptr);
  EXPECT_EQ(farInUse(), startInUse + 600);
  void* b = farAlloc(400);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(farAvailable(), 0u);
  // A request for no bytes succeeds even with nothing available. It counts for nothing: freeing it
  // together with a brings back just a's 600 bytes.
  void* empty = farAlloc(0);
  EXPECT_NE(empty, nullptr);
  farFree(a);
  farFree(empty);
  farFree(nullptr);
  EXPECT_EQ(farAvailable(), 600u);
  // A limit below what is in use leaves nothing available.
  farSetLimit(startInUse + 100);
  // b still holds 400 bytes against a limit of 100, so a plain unsigned subtraction would wrap to
  // a huge number here.
  EXPECT_EQ(farAvailable(), 0u);
  EXPECT_EQ(farAlloc(1), nullptr);
  farFree(b);
  EXPECT_EQ(farInUse(), startInUse);
}

TEST_F(FarHeap, UnlimitedIsLargeAndStillCounted) {
  farSetLimit(0);
  EXPECT_EQ(farAvailable(), 0x7FFFFFFFu);
  void* block = farAlloc(38912);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(farInUse(), startInUse + 38912);
  farFree(block);
  EXPECT_EQ(farInUse(), startInUse);
}

class Ems : public ::testing::Test {
 protected:
  void TearDown() override { emsConfigure(0); }
};

TEST_F(Ems, AbsentManagerFailsEveryCall) {
  emsConfigure(0);
  // The 9s show that the failing count call really writes 0 to freePages.
  uint16_t freePages = 9, totalPages = 9, handle = 9;
  EXPECT_FALSE(emsPresent());
  EXPECT_NE(emsStatus(), EMS_OK);
  EXPECT_GE(emsPageCounts(freePages, totalPages), 0x80);
  EXPECT_EQ(freePages, 0);
  EXPECT_GE(emsAllocate(1, handle), 0x80);
  EXPECT_GE(emsMap(1, 0, 0), 0x80);
  EXPECT_GE(emsRelease(1), 0x80);
  EXPECT_EQ(emsWindow(0), nullptr);
}

TEST_F(Ems, AllocationCountsPages) {
  emsConfigure(64);
  uint16_t freePages, totalPages, a, b;
  EXPECT_TRUE(emsPresent());
  EXPECT_EQ(emsStatus(), EMS_OK);
  ASSERT_EQ(emsPageCounts(freePages, totalPages), EMS_OK);
  EXPECT_EQ(freePages, 64);
  EXPECT_EQ(totalPages, 64);
  // More than the whole pool (65 of 64) has a different code from more than is free at the moment
  // (25 with 24 left, below).
  EXPECT_EQ(emsAllocate(65, a), 0x87);
  EXPECT_EQ(emsAllocate(0, a), 0x89);
  ASSERT_EQ(emsAllocate(40, a), EMS_OK);
  EXPECT_EQ(emsAllocate(25, b), 0x88);
  ASSERT_EQ(emsAllocate(24, b), EMS_OK);
  EXPECT_NE(a, b);
  ASSERT_EQ(emsPageCounts(freePages, totalPages), EMS_OK);
  EXPECT_EQ(freePages, 0);
  ASSERT_EQ(emsRelease(a), EMS_OK);
  // The handle ends with its first release: a second release and a later map both report it as
  // unknown, and its 40 pages come back once.
  EXPECT_EQ(emsRelease(a), 0x83);
  ASSERT_EQ(emsPageCounts(freePages, totalPages), EMS_OK);
  EXPECT_EQ(freePages, 40);
  EXPECT_EQ(emsMap(a, 0, 0), 0x83);
  // b has 24 pages numbered 0 to 23, and the windows are 0 to 3, so both calls go one past the
  // end.
  EXPECT_EQ(emsMap(b, 24, 0), 0x8A);
  EXPECT_EQ(emsMap(b, 0, 4), 0x8B);
  EXPECT_EQ(emsMap(0, 0, 0), 0x83);
}

TEST_F(Ems, PagesKeepTheirBytesAcrossRemaps) {
  emsConfigure(128);
  uint16_t handle;
  ASSERT_EQ(emsAllocate(128, handle), EMS_OK);
  EXPECT_EQ(emsWindow(4), nullptr);
  for (uint8_t w = 0; w < 4; w++) {
    ASSERT_NE(emsWindow(w), nullptr);
    EXPECT_EQ(emsWindow(w)[0], 0) << "an unmapped window reads as zeros";
  }
  // Every page through window 0, with its number in the first and last byte.
  for (uint16_t page = 0; page < 128; page++) {
    ASSERT_EQ(emsMap(handle, page, 0), EMS_OK);
    uint8_t* window = emsWindow(0);
    EXPECT_EQ(window[0], 0) << "a new page reads as zeros";
    window[0] = static_cast<uint8_t>(page);
    // The complement makes the two ends differ: page 5 holds 0x05 first and 0xFA last.
    window[EMS_PAGE_BYTES - 1] = static_cast<uint8_t>(~page);
  }
  // And back, in another window.
  for (uint16_t page = 0; page < 128; page++) {
    ASSERT_EQ(emsMap(handle, page, 3), EMS_OK);
    ASSERT_EQ(emsWindow(3)[0], static_cast<uint8_t>(page)) << page;
    ASSERT_EQ(emsWindow(3)[EMS_PAGE_BYTES - 1], static_cast<uint8_t>(~page)) << page;
  }
  // Unmapping keeps the data, and an unmapped window stays zeros.
  ASSERT_EQ(emsMap(handle, 5, 1), EMS_OK);
  emsWindow(1)[100] = 77;
  // Page number 0xFFFF unmaps the window.
  ASSERT_EQ(emsMap(handle, 0xFFFF, 1), EMS_OK);
  EXPECT_EQ(emsWindow(1)[100], 0);
  // A write to an unmapped window is harmless but does not last; the next unmap brings the zeros
  // back.
  emsWindow(1)[100] = 9;
  ASSERT_EQ(emsMap(handle, 0xFFFF, 1), EMS_OK);
  EXPECT_EQ(emsWindow(1)[100], 0);
  ASSERT_EQ(emsMap(handle, 5, 2), EMS_OK);
  EXPECT_EQ(emsWindow(2)[100], 77);
  ASSERT_EQ(emsMap(handle, 4, 1), EMS_OK);
  EXPECT_EQ(emsWindow(2)[100], 77) << "mapping one window leaves the others";
}

TEST_F(Ems, WindowsOnOnePageShowTheSameBytes) {
  emsConfigure(8);
  uint16_t handle;
  ASSERT_EQ(emsAllocate(8, handle), EMS_OK);
  ASSERT_EQ(emsMap(handle, 3, 0), EMS_OK);
  ASSERT_EQ(emsMap(handle, 3, 1), EMS_OK);
  emsWindow(0)[10] = 0x5A;
  EXPECT_EQ(emsWindow(1)[10], 0x5A);
  ASSERT_EQ(emsMap(handle, 4, 2), EMS_OK);
  EXPECT_EQ(emsWindow(1)[10], 0x5A);
  emsWindow(1)[11] = 0xA5;
  // Window 2 comes to page 3 after the write through window 1, so mapping must pick up the newest
  // bytes.
  ASSERT_EQ(emsMap(handle, 3, 2), EMS_OK);
  EXPECT_EQ(emsWindow(0)[11], 0xA5);
  EXPECT_EQ(emsWindow(2)[11], 0xA5);
}

TEST_F(Ems, ReleaseUnmapsAndFreshPagesAreClean) {
  emsConfigure(4);
  uint16_t first, second;
  ASSERT_EQ(emsAllocate(4, first), EMS_OK);
  for (uint16_t page = 0; page < 4; page++) {
    ASSERT_EQ(emsMap(first, page, static_cast<uint8_t>(page)), EMS_OK);
    std::memset(emsWindow(static_cast<uint8_t>(page)), 0xEE, EMS_PAGE_BYTES);
  }
  ASSERT_EQ(emsRelease(first), EMS_OK);
  EXPECT_EQ(emsWindow(2)[0], 0);
  // The pool has just 4 pages, so second gets the very pages that were filled with 0xEE.
  ASSERT_EQ(emsAllocate(4, second), EMS_OK);
  for (uint16_t page = 0; page < 4; page++) {
    ASSERT_EQ(emsMap(second, page, 0), EMS_OK);
    EXPECT_EQ(emsWindow(0)[123], 0);
  }
}

TEST_F(Ems, ReconfiguringStartsAfresh) {
  emsConfigure(200);
  uint16_t freePages, totalPages, handle;
  ASSERT_EQ(emsPageCounts(freePages, totalPages), EMS_OK);
  EXPECT_EQ(freePages, 200);
  ASSERT_EQ(emsAllocate(128, handle), EMS_OK);
  // No release is needed first: the new pool starts with all 63 pages free, and the old handle is
  // unknown to it.
  emsConfigure(63);
  ASSERT_EQ(emsPageCounts(freePages, totalPages), EMS_OK);
  EXPECT_EQ(freePages, 63);
  EXPECT_EQ(emsMap(handle, 0, 0), 0x83);
}

}  // namespace
