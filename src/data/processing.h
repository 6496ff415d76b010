#pragma once
// The channel pipeline, the program's time scale and integral 2.

#include <bit>
#include <cstdint>

#include "data/sample_store.h"
#include "station/protocol.h"
#include "ui/system.h"

constexpr float COUNTS_PER_VOLT = STATION_COUNTS_PER_VOLT;
constexpr float COUNTS_PER_MILLIAMP = STATION_COUNTS_PER_MILLIAMP;
constexpr float INPUT_SPAN_MIN = 100.0f;
constexpr float INPUT_SPAN_MAX = 20000.0f;
constexpr float AIR_OXYGEN_PERCENT = 21.0f;
constexpr float NORMAL_PRESSURE_PA = 101325.0f;
constexpr double ZERO_CELSIUS_KELVIN = 273.15;

constexpr uint32_t VALUE_HIGH_MARK_BITS = 0x501502F8u;
constexpr uint32_t VALUE_LOW_MARK_BITS = 0xD01502F8u;
constexpr float VALUE_HIGH_MARK = std::bit_cast<float>(VALUE_HIGH_MARK_BITS);
constexpr float VALUE_LOW_MARK = std::bit_cast<float>(VALUE_LOW_MARK_BITS);

constexpr int16_t SAMPLING_1S = 0;
constexpr int16_t SAMPLING_10S = 1;
constexpr int16_t SAMPLING_60S = 2;

// Station buffers and measurement state shared with the measurement control:
// it fills them, the pipeline and the data file read and set them. Also the
// pipeline's values and the program's own integral run.

/// One pass of integral 2 over a measurement's samples: the open interval's
/// sums and running means, its end and the stamp of the last closed one.
struct IntegralRun {
  float sums[CHANNEL_COUNT] = {};
  float means[CHANNEL_COUNT] = {};
  int32_t sampleCount = 0;
  int32_t length = 1;
  int32_t end = 0;
  uint32_t stamp = 0;
};
/// Gets each closed interval (run.means, run.stamp).
using IntegralSink = void (*)(void* context, const IntegralRun& run);

struct ProcessingState {
  uint32_t stationTimeStamp = 0;
  int16_t sampleRaw[INPUT_COUNT] = {};
  int16_t currentRaw[INPUT_COUNT] = {};
  int32_t firstSampleTime = -1;
  int16_t sampleValuesValid = 0;
  float inputVolts[INPUT_COUNT] = {};
  float inputMilliamps[INPUT_COUNT] = {};
  float inputGain[CHANNEL_COUNT] = {};
  float inputOffset[CHANNEL_COUNT] = {};
  float measuredValues[CHANNEL_COUNT] = {};
  float currentValues[CHANNEL_COUNT] = {};
  float sampleValues[CHANNEL_COUNT] = {};
  /// The program's own run, into the store.
  IntegralRun integralRun;
  int32_t sampleTimeNow = 0;
  int16_t fileFlushCounter = 0;
};
extern ProcessingState processingState;
inline uint32_t& stationTimeStamp = processingState.stationTimeStamp;
inline int16_t (&sampleRaw)[INPUT_COUNT] = processingState.sampleRaw;
inline int16_t (&currentRaw)[INPUT_COUNT] = processingState.currentRaw;
inline int32_t& firstSampleTime = processingState.firstSampleTime;
inline int16_t& sampleValuesValid = processingState.sampleValuesValid;
inline float (&inputVolts)[INPUT_COUNT] = processingState.inputVolts;
inline float (&inputMilliamps)[INPUT_COUNT] = processingState.inputMilliamps;
inline float (&inputGain)[CHANNEL_COUNT] = processingState.inputGain;
inline float (&inputOffset)[CHANNEL_COUNT] = processingState.inputOffset;
inline float (&measuredValues)[CHANNEL_COUNT] = processingState.measuredValues;
inline float (&currentValues)[CHANNEL_COUNT] = processingState.currentValues;
inline float (&sampleValues)[CHANNEL_COUNT] = processingState.sampleValues;
inline IntegralRun& integralRun = processingState.integralRun;
inline float (&integralSums)[CHANNEL_COUNT] = processingState.integralRun.sums;
inline float (&integralMeans)[CHANNEL_COUNT] = processingState.integralRun.means;
inline int32_t& integralSampleCount = processingState.integralRun.sampleCount;
inline int32_t& integralLength = processingState.integralRun.length;
inline int32_t& integralEnd = processingState.integralRun.end;
inline uint32_t& integralStamp = processingState.integralRun.stamp;
inline int32_t& sampleTimeNow = processingState.sampleTimeNow;
inline int16_t& fileFlushCounter = processingState.fileFlushCounter;

/// Day number of a date (1 January 1980 = 1); years 1980..2043.
int32_t dayNumber(int16_t year, int16_t month, int16_t day);
int32_t sampleTimeFromStamp(uint32_t stamp, int16_t samplingCode);
uint32_t stampFromSampleTime(int32_t sampleTime, int16_t samplingCode);
/// Integral 2 interval length in sampling units.
int32_t integralLengthFor(int16_t samplingCode, int16_t integrationTimeCode);
/// Samples between two appends to the data file.
int16_t fileFlushPeriod(int16_t samplingCode);

void computeInputCoefficients();
void processCurrentValues();
void processSample();
void startIntegrals();
void accumulateIntegrals();
void rebuildIntegrals();
/// The arithmetic behind the three above, for a run of one's own: start it
/// at the first sample, add samples in time order (closed intervals go to
/// sink), finish it (the open interval's means).
void startIntegralRun(IntegralRun& run, const MeasurementSettings& settings,
                      int32_t firstSampleTime);
void addToIntegralRun(IntegralRun& run, int16_t samplingCode, int32_t sampleTime,
                      const float* values, IntegralSink sink, void* context);
void finishIntegralRun(IntegralRun& run);
void storeSample();
void storeIntegral();
/// Clears the values, the integral state and the flush counter (tests and a
/// new measurement).
void resetProcessingState();
