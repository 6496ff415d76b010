#pragma once
// Measurement control: start (new or continued), the poll while measuring,
// interruption, end, and the reaction to a failed exchange.

#include <cstdint>

#include "station/commands.h"

extern volatile int16_t currentValuesDue;
extern volatile int16_t timerTickCounter;
/// 1 while the data file takes no samples: they stay in the station.
extern int16_t dataFileWriteFailing;
/// 1 once the sample region is full: the views show the first part only,
/// the data file still gets every sample.
extern int16_t sampleStoreFull;
/// Called when one of the two flags above changes (the status line marks).
using MeasurementRoutine = void (*)();
extern MeasurementRoutine storageMarksChanged;

/// Asks a new measurement's settings (0 = confirmed); the settings dialog,
/// unless a test has put its own routine in its place.
using SettingsDialogRoutine = int16_t (*)();
extern SettingsDialogRoutine newMeasurementSettings;

int16_t startMeasurement();
int16_t interruptMeasurement();
int16_t endMeasurement();
/// Bit 0: new current values; bit 1: a new sample, already processed and
/// stored; it is acknowledged once it is in the data file.
int16_t pollStation();
void measurementTimerTick();
void stationFailure(int16_t callerRedraws);
int16_t resendInputConfigurationIfChanged();
void refreshDisplaySlotRanges();
void setDataFileFromPath(const char* path);
void resetDisplaySlots();
void drawDownloadProgress(int32_t done, int32_t total);

/// The input codes and ranges that the channel table asks of the station.
struct ChannelConfig;
void buildInputConfiguration(const ChannelConfig* table, int16_t codes[STATION_INPUTS],
                             InputRange ranges[STATION_INPUTS]);
