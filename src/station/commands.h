#pragma once
// The station's command set: one retrying transaction per command, each with
// its fixed request payload and the one reply length it accepts.

#include <cstdint>

#include "station/link.h"
#include "station/protocol.h"

// fetchNextSample and fetchSample results besides 0 and 1.
constexpr int16_t FETCH_NO_SAMPLE = -1;

struct InputRange {
  int16_t low;
  int16_t high;
};

struct StationPair {
  int16_t first;
  int16_t second;
};

int16_t stationControl(int16_t samplingCode, int16_t action);
/// Both bytes widened without sign; the count as a signed 16-bit number.
int16_t readStationStatus(int16_t& state, int16_t& flags, int16_t& waiting);
int16_t readCurrentValues(int16_t raw[STATION_INPUTS]);
/// 0 = sample received and acknowledged, FETCH_NO_SAMPLE = none waiting,
/// 1 = failure (also when only the acknowledgement failed).
int16_t fetchNextSample(uint32_t& timeStamp, int16_t raw[STATION_INPUTS]);
/// The two halves of fetchNextSample, for a caller that stores a sample
/// before it lets the station drop it. fetchSample: 0 = sample received,
/// FETCH_NO_SAMPLE = none waiting, 1 = failure.
int16_t fetchSample(uint32_t& timeStamp, int16_t raw[STATION_INPUTS]);
/// Lets the station drop the sample stamped timeStamp that fetchSample gave.
/// When an answer is lost, the station's next sample shows whether the drop
/// took effect, so no acknowledgement ever reaches a sample not yet seen.
int16_t acknowledgeSample(uint32_t timeStamp);
/// The year is sent as (year + 68) mod 256, year - 1980 for 1980..2235.
int16_t setStationClock(int16_t year, int16_t month, int16_t day, int16_t hour, int16_t minute,
                        int16_t second);
int16_t readStationClock(int16_t& year, int16_t& month, int16_t& day, int16_t& hour,
                         int16_t& minute, int16_t& second);
/// Only the low byte of each code is sent.
int16_t setInputConfiguration(const int16_t codes[STATION_INPUTS],
                              const InputRange ranges[STATION_INPUTS]);
int16_t readInputConfiguration(int16_t codes[STATION_INPUTS], InputRange ranges[STATION_INPUTS]);
int16_t writeStationBlock(uint8_t block, const uint8_t data[STATION_BLOCK_BYTES]);
int16_t readStationBlock(uint8_t block, uint8_t data[STATION_BLOCK_BYTES]);
int16_t writeStationPairs(uint8_t table, const StationPair pairs[STATION_PAIRS]);
int16_t readStationPairs(uint8_t table, StationPair pairs[STATION_PAIRS]);
/// Eight characters and a NUL.
int16_t readStationText(char text[9]);

/// Block 0 for a measurement: its name (31-byte field), the data file path
/// made of directory and file name (cut to 79 characters), the check byte.
void buildMeasurementHeader(const char name[HEADER_NAME_BYTES], const char* directory,
                            const char* fileName, uint8_t block[STATION_BLOCK_BYTES]);
/// The block written when a measurement ends: never a valid header.
void buildClearedHeader(uint8_t block[STATION_BLOCK_BYTES]);
/// Bytes 0..111 sum to 0 modulo 256 and both name and path are present.
bool measurementHeaderValid(const uint8_t block[STATION_BLOCK_BYTES]);
