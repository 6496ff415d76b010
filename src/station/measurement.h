#pragma once
// Measurement control: start (new or continued), the poll while measuring,
// interruption, end, and the reaction to a failed exchange.

#include <cstdint>

#include "station/commands.h"

extern volatile int16_t currentValuesDue;
extern volatile int16_t timerTickCounter;

int16_t startMeasurement();
int16_t interruptMeasurement();
int16_t endMeasurement();
/// Bit 0: new current values; bit 1: a new sample, already processed,
/// stored, written to the data file and acknowledged.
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
