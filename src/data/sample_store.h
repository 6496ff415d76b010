#pragma once
// The sample store: one block of 64..128 EMS pages shared by samples,
// integrals, notes and calibration events. Records are reached only through
// the slot operations; each kind has its own window of the page frame.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "config/config.h"

static_assert(std::endian::native == std::endian::little, "store records are little-endian images");

constexpr uint8_t RECORD_SAMPLE = 1;
constexpr uint8_t RECORD_INTEGRAL = 2;
constexpr uint8_t RECORD_NOTE = 2;
constexpr uint8_t RECORD_CALIBRATION_EVENT = 3;

constexpr int NOTE_TEXT_BYTES = 56;

// All fields lie on their natural alignment, so these plain structs are the
// byte images of the records without packing.
struct SampleRecord {
  uint8_t kind;
  uint8_t reserved1[3];
  uint32_t stationStamp;
  int32_t sampleTime;
  uint8_t reserved2[20];
  float values[CHANNEL_COUNT];
};

struct IntegralRecord {
  uint8_t kind;
  uint8_t reserved1[3];
  uint32_t stamp;
  uint8_t reserved2[24];
  float values[CHANNEL_COUNT];
};

struct NoteRecord {
  uint8_t kind;
  uint8_t reserved[3];
  uint32_t stamp;
  char text[NOTE_TEXT_BYTES];
};

struct CalibrationEventRecord {
  uint8_t kind;
  uint8_t coefficientsByHand;
  int16_t channel;
  uint32_t stamp;
  float alpha;
  float beta;
  float points[4];  // Xm, Xk of point 1, Xm, Xk of point 2
};

static_assert(sizeof(SampleRecord) == 128);
static_assert(offsetof(SampleRecord, stationStamp) == 4);
static_assert(offsetof(SampleRecord, sampleTime) == 8);
static_assert(offsetof(SampleRecord, values) == 32);
static_assert(sizeof(IntegralRecord) == 128);
static_assert(offsetof(IntegralRecord, stamp) == 4);
static_assert(offsetof(IntegralRecord, values) == 32);
static_assert(sizeof(NoteRecord) == 64);
static_assert(offsetof(NoteRecord, stamp) == 4);
static_assert(offsetof(NoteRecord, text) == 8);
static_assert(sizeof(CalibrationEventRecord) == 32);
static_assert(offsetof(CalibrationEventRecord, coefficientsByHand) == 1);
static_assert(offsetof(CalibrationEventRecord, channel) == 2);
static_assert(offsetof(CalibrationEventRecord, stamp) == 4);
static_assert(offsetof(CalibrationEventRecord, alpha) == 8);
static_assert(offsetof(CalibrationEventRecord, beta) == 12);
static_assert(offsetof(CalibrationEventRecord, points) == 16);

constexpr int16_t STORE_MIN_PAGES = 64;
constexpr int16_t STORE_MAX_PAGES = 128;
constexpr int16_t NOTE_LIMIT = 1024;
constexpr int16_t CALIBRATION_EVENT_LIMIT = 2048;

constexpr int16_t STORE_NOTE_FIRST_PAGE = 0;
constexpr int16_t STORE_EVENT_FIRST_PAGE = 4;
constexpr int16_t STORE_SAMPLE_FIRST_PAGE = 8;
/// Samples and integrals of one page lie one after another: sampleSlot(i) + k
/// is sampleSlot(i + k) while i % STORE_RECORDS_PER_PAGE + k stays below it.
constexpr int16_t STORE_RECORDS_PER_PAGE = 128;

constexpr uint8_t STORE_WINDOW_SAMPLES = 0;
constexpr uint8_t STORE_WINDOW_INTEGRALS = 1;
constexpr uint8_t STORE_WINDOW_NOTES = 2;
constexpr uint8_t STORE_WINDOW_EVENTS = 3;

// Store state.
struct StoreState {
  bool storeOpen = false;
  uint16_t emsHandle = 0;
  int16_t storePageCount = 0;
  int16_t integralFirstPage = 0;
  int16_t sampleCapacity = 0;
  int16_t integralCapacity = 0;
  int16_t sampleCount = 0;
  int16_t integralCount = 0;
  int16_t noteCount = 0;
  int16_t calibrationEventCount = 0;
  int16_t mappedPage[4] = {-1, -1, -1, -1};
  /// Sample time of the newest sample of the measurement, whether the store
  /// holds it or only the data file; -1 = none yet.
  int32_t newestSampleTime = -1;
  /// A sample that found the sample region full: the data file still takes
  /// it, from here (the store stays the window the views show).
  SampleRecord sampleBeyondStore = {};
  int16_t sampleBeyondStorePending = 0;
  /// Number of EMS map calls the slot operations made (the page cache is
  /// observable this way).
  uint32_t storeMapCalls = 0;
};
extern StoreState storeState;
inline uint16_t& emsHandle = storeState.emsHandle;
inline int16_t& storePageCount = storeState.storePageCount;
inline int16_t& integralFirstPage = storeState.integralFirstPage;
inline int16_t& sampleCapacity = storeState.sampleCapacity;
inline int16_t& integralCapacity = storeState.integralCapacity;
inline int16_t& sampleCount = storeState.sampleCount;
inline int16_t& integralCount = storeState.integralCount;
inline int16_t& noteCount = storeState.noteCount;
inline int16_t& calibrationEventCount = storeState.calibrationEventCount;
inline int16_t (&mappedPage)[4] = storeState.mappedPage;
inline int32_t& newestSampleTime = storeState.newestSampleTime;
inline SampleRecord& sampleBeyondStore = storeState.sampleBeyondStore;
inline int16_t& sampleBeyondStorePending = storeState.sampleBeyondStorePending;
inline uint32_t& storeMapCalls = storeState.storeMapCalls;

constexpr int16_t STORE_OPENED = 0;
constexpr int16_t STORE_NO_EMS = 1;     // no EMS manager, or a failing service
constexpr int16_t STORE_FEW_PAGES = 2;  // fewer than STORE_MIN_PAGES free pages
/// Counts the layouts (each empties the store), so that a cache of what the
/// store held can tell that it was refilled. It only ever grows, through
/// every reset of the state records.
extern uint32_t storeLayoutCount;

namespace SampleStore {
/// STORE_OPENED, STORE_NO_EMS or STORE_FEW_PAGES.
int16_t open();
void close();
/// Lays the pages out for the sampling and integration codes of the
/// configuration and empties the store.
void reset();
/// The same for explicit codes.
void layout(int16_t samplingCode, int16_t integrationTimeCode);
/// Samples per integral record that the layout assumes (the k of the k : 1 split).
int16_t samplesPerIntegral(int16_t samplingCode, int16_t integrationTimeCode);
}  // namespace SampleStore

SampleRecord* sampleSlot(int16_t index);
IntegralRecord* integralSlot(int16_t index);
NoteRecord* noteSlot(int16_t index);
CalibrationEventRecord* calibrationEventSlot(int16_t index);
