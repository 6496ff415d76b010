/*
 * Checks the paged store for samples, integrals, notes and calibration events: how many pages
 * opening takes, how a layout divides them, and which page, window and offset a slot lands on. The
 * order is fixed: emsConfigure sets the free pages, open claims them, layout divides them, and
 * then the slot functions map pages and return pointers. Counts, capacities and mappedPage are
 * globals, so the fixture closes the store after a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "data/sample_store.h"
#include "platform/ems.h"

namespace {

class SampleStoreTest : public ::testing::Test {
 protected:
  // Returns void because ASSERT_EQ needs that of the function it stands in. The free pages must be
  // set before open claims them.
  void openWith(uint16_t pages) {
    emsConfigure(pages);
    ASSERT_EQ(SampleStore::open(), 0);
  }
  // Also runs after tests that closed the store themselves, so close has to accept a closed store.
  void TearDown() override {
    SampleStore::close();
    emsConfigure(0);
  }
};

struct OpenCase {
  uint16_t freePages;
  int16_t result;
  int16_t pages;
};

TEST_F(SampleStoreTest, OpenResultsByFreePages) {
  const OpenCase cases[] = {{0, 1, 0},     {63, 2, 0},    {64, 0, 64},
                            {100, 0, 100}, {128, 0, 128}, {200, 0, 128}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.freePages);
    emsConfigure(c.freePages);
    // The cases with 128 and 200 free pages both expect 128, so a count left over from one could
    // pass for the other's.
    storePageCount = 0;
    EXPECT_EQ(SampleStore::open(), c.result);
    if (c.result == 0) {
      EXPECT_EQ(storePageCount, c.pages);
      uint16_t freePages = 0, totalPages = 0;
      emsPageCounts(freePages, totalPages);
      EXPECT_EQ(freePages, c.freePages - c.pages);
      SampleStore::close();
      emsPageCounts(freePages, totalPages);
      EXPECT_EQ(freePages, c.freePages);
    }
  }
}

struct LayoutCase {
  uint16_t pages;
  int16_t sampling, integration;
  int16_t firstIntegralPage, samples, integrals;
};

TEST_F(SampleStoreTest, LayoutSplitsDataPagesAboutKToOne) {
  // Four note pages and four event pages come first, then samples, then integrals, the last two at
  // 128 records a page. With 64 pages and k = 60 the samples have pages 8 to 62, 55 * 128 = 7040,
  // and the integrals page 63. Even at k = 8640 the integrals keep one page.
  const LayoutCase cases[] = {
      {64, 0, 0, 63, 7040, 128},      // k = 60
      {128, 2, 0, 67, 7552, 7808},    // k = 1
      {64, 0, 6, 63, 7040, 128},      // k = 3600
      {64, 0, 11, 63, 7040, 128},     // one-second sampling is limited to 3600
      {128, 0, 0, 126, 15104, 256},   // k = 60
      {128, 1, 11, 127, 15232, 128},  // k = 8640
      {64, 2, 1, 45, 4736, 2432},     // k = 2
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.pages << " pages, codes " << c.sampling << "/" << c.integration);
    openWith(c.pages);
    // Nonzero going in, so that the zero sum below proves layout cleared them.
    sampleCount = 5;
    integralCount = 6;
    noteCount = 7;
    calibrationEventCount = 8;
    SampleStore::layout(c.sampling, c.integration);
    EXPECT_EQ(integralFirstPage, c.firstIntegralPage);
    EXPECT_EQ(sampleCapacity, c.samples);
    EXPECT_EQ(integralCapacity, c.integrals);
    EXPECT_EQ(sampleCount + integralCount + noteCount + calibrationEventCount, 0);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(mappedPage[w], -1);
    SampleStore::close();
  }
}

enum Kind { SAMPLE, INTEGRAL, NOTE, EVENT };

// The pointer leads into the kind's window and stays good until a slot of the same kind on another
// page is asked for, which remaps that window.
uint8_t* slotOf(Kind kind, int16_t index) {
  switch (kind) {
    case SAMPLE:
      return reinterpret_cast<uint8_t*>(sampleSlot(index));
    case INTEGRAL:
      return reinterpret_cast<uint8_t*>(integralSlot(index));
    case NOTE:
      return reinterpret_cast<uint8_t*>(noteSlot(index));
    default:
      return reinterpret_cast<uint8_t*>(calibrationEventSlot(index));
  }
}

struct SlotCase {
  Kind kind;
  int16_t index;
  uint8_t window;
  int16_t page;  // -1: integralFirstPage
  uint32_t offset;
};

TEST_F(SampleStoreTest, SlotsMapTheirPageIntoTheirWindow) {
  openWith(64);
  SampleStore::layout(0, 0);
  // The indices sit on page edges: at 64 bytes a note, 256 fill a page, so note 255 ends page 0
  // and note 256 starts page 1.
  const SlotCase cases[] = {
      {NOTE, 0, 2, 0, 0},      {NOTE, 255, 2, 0, 255 * 64},
      {NOTE, 256, 2, 1, 0},    {NOTE, 1023, 2, 3, 255 * 64},
      {EVENT, 0, 3, 4, 0},     {EVENT, 511, 3, 4, 511 * 32},
      {EVENT, 512, 3, 5, 0},   {EVENT, 2047, 3, 7, 511 * 32},
      {SAMPLE, 0, 0, 8, 0},    {SAMPLE, 127, 0, 8, 127 * 128},
      {SAMPLE, 128, 0, 9, 0},  {SAMPLE, 7039, 0, 62, 127 * 128},
      {INTEGRAL, 0, 1, -1, 0}, {INTEGRAL, 127, 1, -1, 127 * 128},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
    uint8_t* p = slotOf(c.kind, c.index);
    int16_t page = c.page < 0 ? integralFirstPage : c.page;
    EXPECT_EQ(mappedPage[c.window], page);
    EXPECT_EQ(p, emsWindow(c.window) + c.offset);
  }
}

TEST_F(SampleStoreTest, RecordsOfDifferentPagesKeepTheirBytes) {
  {
    openWith(64);
    SampleStore::layout(0, 0);
    const Kind kinds[] = {SAMPLE, INTEGRAL, NOTE, EVENT};
    const int16_t indices[] = {0, 127, 128, 300};
    for (Kind k : kinds)
      for (int16_t i : indices) {
        if (k == INTEGRAL && i >= integralCapacity) continue;
        uint8_t* p = slotOf(k, i);
        // The two bytes tell kinds and indices apart: note 300 gets 2 * 16 + 300 % 13 = 33 here
        // and 3 in byte 0. The largest value, 59 for event 128, fits a byte.
        p[1] = static_cast<uint8_t>(k * 16 + i % 13);
        p[0] = static_cast<uint8_t>(i / 100);
      }
    for (Kind k : kinds)
      for (int16_t i : indices) {
        if (k == INTEGRAL && i >= integralCapacity) continue;
        SCOPED_TRACE(testing::Message() << "kind " << k << " index " << i);
        uint8_t* p = slotOf(k, i);
        EXPECT_EQ(p[1], k * 16 + i % 13);
        EXPECT_EQ(p[0], i / 100);
      }
    SampleStore::close();
  }
}

TEST_F(SampleStoreTest, EachKindKeepsItsOwnWindowMapped) {
  openWith(128);
  SampleStore::layout(2, 0);
  SampleRecord* s = sampleSlot(300);
  s->sampleTime = 1234;
  uint32_t calls = storeMapCalls;
  IntegralRecord* r = integralSlot(5000);
  EXPECT_EQ(storeMapCalls, calls + 1);
  r->stamp = 99;
  // Samples 300 and 301 share page 8 + 300 / 128 = 10, which is still mapped, so neither call adds
  // to storeMapCalls.
  EXPECT_EQ(sampleSlot(300), s);
  EXPECT_EQ(sampleSlot(301), s + 1);
  EXPECT_EQ(storeMapCalls, calls + 1);
  EXPECT_EQ(s->sampleTime, 1234);
  EXPECT_EQ(r->stamp, 99u);
  // Sample 0 is on page 8, so window 0 is remapped and s no longer points at record 300.
  sampleSlot(0);
  EXPECT_EQ(storeMapCalls, calls + 2);
}

TEST_F(SampleStoreTest, ResetEmptiesCountsButNotMemory) {
  openWith(64);
  SampleStore::layout(0, 0);
  std::strcpy(noteSlot(0)->text, "abc");
  noteCount = 1;
  sampleCount = 10;
  SampleStore::layout(0, 0);
  EXPECT_EQ(noteCount, 0);
  EXPECT_EQ(sampleCount, 0);
  EXPECT_STREQ(noteSlot(0)->text, "abc");
}

TEST_F(SampleStoreTest, KindTableStaysWithinItsPerKindLimits) {
  EXPECT_EQ(SampleStore::samplesPerIntegral(0, 6), 3600);
  EXPECT_EQ(SampleStore::samplesPerIntegral(0, 7), 3600);
  EXPECT_EQ(SampleStore::samplesPerIntegral(1, 11), 8640);
  EXPECT_EQ(SampleStore::samplesPerIntegral(2, 11), 1440);
  EXPECT_EQ(SampleStore::samplesPerIntegral(2, 0), 1);
}

}  // namespace
