#pragma once
// Measurement control: start (new or continued), the poll while measuring,
// interruption, end, and the reaction to a failed exchange.

#include <cstdint>

#include "station/commands.h"
#include "station/driver.h"

/// The measurement's flags and the poll's state.
struct MeasurementState {
  volatile int16_t currentValuesDue = 0;
  volatile int16_t timerTickCounter = 0;
  /// 1 while the data file takes no samples: they stay in the station.
  int16_t dataFileWriteFailing = 0;
  /// 1 once the sample region is full: the views show the first part only,
  /// the data file still gets every sample.
  int16_t sampleStoreFull = 0;
  // What the operator is still to be told; shown from the idle tick, never
  // inside the download box and never one box inside another.
  bool writeFailureToTell = false;
  bool storeFullToTell = false;
  bool telling = false;
  // Set after a sample: the next poll asks at once, so a backlog drains at the
  // speed of the line; otherwise one poll per timer tick is enough.
  bool pollAtOnce = false;
  // While a download takes the samples, the idle tick it runs (for the clock)
  // must not ask the station as well.
  bool downloading = false;
  // Timer ticks since start-up (the poll asks at most once a tick).
  volatile uint16_t measurementTicks = 0;
  uint16_t lastPollTick = 0;
  uint64_t lastPollMs = 0;
  // When the next sample is due by the sampling period (0: not known).
  uint64_t nextSampleDueMs = 0;
};
extern MeasurementState measurementState;
inline volatile int16_t& currentValuesDue = measurementState.currentValuesDue;
inline volatile int16_t& timerTickCounter = measurementState.timerTickCounter;
inline int16_t& dataFileWriteFailing = measurementState.dataFileWriteFailing;
inline int16_t& sampleStoreFull = measurementState.sampleStoreFull;

int16_t startMeasurement();
int16_t interruptMeasurement();
int16_t endMeasurement();
/// What pollStation brought: new current values; a new sample, already
/// processed and stored (it is acknowledged once it is in the data file).
constexpr int16_t POLL_CURRENT_VALUES = 0x01;
constexpr int16_t POLL_NEW_SAMPLE = 0x02;
int16_t pollStation();
void measurementTimerTick();
void stationFailure(int16_t callerRedraws);
int16_t resendInputConfigurationIfChanged();
void refreshDisplaySlotRanges();
void setDataFileFromPath(const char* path);
void resetDisplaySlots();
void drawDownloadProgress(int32_t done, int32_t total);

/// What the channel table asks of the station's inputs, and the same as the
/// input codes and count ranges the station is sent.
struct ChannelConfig;
void stationInputsFor(const ChannelConfig* table, StationInput inputs[STATION_INPUTS]);
void buildInputConfiguration(const ChannelConfig* table, int16_t codes[STATION_INPUTS],
                             InputRange ranges[STATION_INPUTS]);
