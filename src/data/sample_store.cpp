/*
 * Keeps samples, integrals, notes and calibration events in expanded memory and hands out pointers
 * to single records. open allocates the pages, layout divides them between samples and integrals,
 * and the slot functions map the page of a record into the window of its kind. mappedPage
 * remembers what each window shows, so repeated access to one page costs no EMS call. A pointer is
 * good only until another page is mapped into the same window or the store is closed.
 */
#include "data/sample_store.h"

#include "config/config.h"
#include "platform/ems.h"
#include "state/state.h"

StoreState storeState;
// Stands outside storeState, so a reset does not set it back and each new layout gets a different
// number.
uint32_t storeLayoutCount = 0;

namespace {

bool& storeOpen = storeState.storeOpen;

// A reset closes the store first, so that its EMS pages are given back.
void resetStoreState() {
  SampleStore::close();
  storeState = {};
}
const StateReset storeStateReset(resetStoreState);

// Samples per integral record by sampling code and integration time code:
// the interval length, but at most 3600 at one-second sampling (it only
// shares the pages).
constexpr int16_t SAMPLES_PER_INTEGRAL[3][12] = {
    {60, 120, 300, 600, 1200, 1800, 3600, 3600, 3600, 3600, 3600, 3600},
    {6, 12, 30, 60, 120, 180, 360, 720, 1080, 2160, 4320, 8640},
    {1, 2, 5, 10, 20, 30, 60, 120, 180, 360, 720, 1440},
};

// Splits the index into page and slot: with 256 records per page, index 300 is slot 44 of the
// region's second page. The index is not checked against the record count; that is left to the
// caller.
uint8_t* mapSlot(uint8_t window, int16_t firstPage, int16_t index, int16_t perPage,
                 uint32_t recordBytes) {
  // Indices are never negative in use; a negative one is taken as 0 rather
  // than reaching a page outside the kind's region.
  uint16_t i = index < 0 ? 0 : static_cast<uint16_t>(index);
  int16_t page = static_cast<int16_t>(firstPage + i / perPage);
  uint16_t slot = i % perPage;
  if (mappedPage[window] != page) {
    emsMap(emsHandle, static_cast<uint16_t>(page), window);
    ++storeMapCalls;
    mappedPage[window] = page;
  }
  return emsWindow(window) + slot * recordBytes;
}

}  // namespace

namespace SampleStore {

int16_t open() {
  // Gives back an earlier allocation first, so its pages count as free below and its handle is not
  // lost.
  close();
  if (!emsPresent() || emsStatus() != EMS_OK) return STORE_NO_EMS;
  uint16_t freePages = 0, totalPages = 0;
  if (emsPageCounts(freePages, totalPages) != EMS_OK) return STORE_NO_EMS;
  if (freePages < STORE_MIN_PAGES) return STORE_FEW_PAGES;
  if (freePages > STORE_MAX_PAGES) freePages = STORE_MAX_PAGES;
  if (emsWindow(0) == nullptr) return STORE_NO_EMS;
  uint16_t handle = 0;
  if (emsAllocate(freePages, handle) != EMS_OK) return STORE_NO_EMS;
  emsHandle = handle;
  storePageCount = static_cast<int16_t>(freePages);
  storeOpen = true;
  for (int16_t& page : mappedPage) page = -1;
  // A provisional division for the shortest interval, so the open store has valid capacities;
  // reset divides it again by the measurement settings.
  layout(0, 0);
  return STORE_OPENED;
}

void close() {
  if (!storeOpen) return;
  emsRelease(emsHandle);
  storeOpen = false;
  storePageCount = 0;
  sampleCapacity = integralCapacity = 0;
  sampleCount = integralCount = noteCount = calibrationEventCount = 0;
  for (int16_t& page : mappedPage) page = -1;
}

int16_t samplesPerIntegral(int16_t samplingCode, int16_t integrationTimeCode) {
  int s = samplingCode < 0 ? 0 : samplingCode > 2 ? 2 : samplingCode;
  int t = integrationTimeCode < 0 ? 0 : integrationTimeCode > 11 ? 11 : integrationTimeCode;
  return SAMPLES_PER_INTEGRAL[s][t];
}

// Moves the border between samples and integrals and empties the store, so what is to be kept must
// be saved before the call.
void layout(int16_t samplingCode, int16_t integrationTimeCode) {
  uint16_t k = static_cast<uint16_t>(samplesPerIntegral(samplingCode, integrationTimeCode));
  uint16_t pages = static_cast<uint16_t>(storePageCount);
  if (pages < STORE_MIN_PAGES) {
    // Not open: nothing can be stored.
    integralFirstPage = storePageCount;
    sampleCapacity = integralCapacity = 0;
  } else {
    // Out of every k + 1 pages one goes to integrals, and the final - 1 guarantees them at least
    // one. With 128 pages and k = 60, 120 / 61 is 1, so the integrals start at page 126 and have
    // two pages.
    integralFirstPage = static_cast<int16_t>(pages - (pages - 8u) / (k + 1u) - 1u);
    sampleCapacity = static_cast<int16_t>((integralFirstPage - STORE_SAMPLE_FIRST_PAGE) * 128);
    integralCapacity = static_cast<int16_t>((storePageCount - integralFirstPage) * 128);
  }
  sampleCount = integralCount = noteCount = calibrationEventCount = 0;
  // Lets a new measurement begin at any time, even earlier than the last stored sample.
  newestSampleTime = -1;
  sampleBeyondStorePending = 0;
  // Forgets the mapping, so the next access to each window maps its page again.
  for (int16_t& page : mappedPage) page = -1;
  ++storeLayoutCount;
}

void reset() {
  layout(measurementSettings.samplingCode, measurementSettings.integrationTimeCode);
}

}  // namespace SampleStore

SampleRecord* sampleSlot(int16_t index) {
  return reinterpret_cast<SampleRecord*>(
      mapSlot(STORE_WINDOW_SAMPLES, STORE_SAMPLE_FIRST_PAGE, index, STORE_RECORDS_PER_PAGE,
              sizeof(SampleRecord)));
}

IntegralRecord* integralSlot(int16_t index) {
  return reinterpret_cast<IntegralRecord*>(
      mapSlot(STORE_WINDOW_INTEGRALS, integralFirstPage, index, STORE_RECORDS_PER_PAGE,
              sizeof(IntegralRecord)));
}

NoteRecord* noteSlot(int16_t index) {
  // The records per page are given as a number here, since notes are not packed like samples and
  // integrals.
  return reinterpret_cast<NoteRecord*>(
      mapSlot(STORE_WINDOW_NOTES, STORE_NOTE_FIRST_PAGE, index, 256, sizeof(NoteRecord)));
}

CalibrationEventRecord* calibrationEventSlot(int16_t index) {
  return reinterpret_cast<CalibrationEventRecord*>(mapSlot(
      STORE_WINDOW_EVENTS, STORE_EVENT_FIRST_PAGE, index, 512, sizeof(CalibrationEventRecord)));
}
