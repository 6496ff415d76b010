#pragma once
// The station as measurement control sees it: one table of routines, one per
// thing it asks of a station, and typed results. The protocol's bytes stay in
// the driver; a second station model is a second table.

#include <cstdint>

#include "platform/clock.h"
#include "station/commands.h"
#include "station/link.h"
#include "station/protocol.h"

/// The status reply.
struct StationStatus {
  uint8_t state = STATION_STATE_IDLE;
  uint8_t flags = 0;
  int16_t waiting = 0;  // samples waiting in the station
};

/// A measurement runs in the station and may be continued: it reports one
/// running, in any state but the one in which the program abandons it.
constexpr bool stationMeasurementContinuable(const StationStatus& status) {
  return (status.flags & STATION_FLAG_RUNNING) != 0 && status.state != STATION_STATE_ABANDONED;
}

/// What an input is to measure, in the units of its signal.
constexpr int16_t STATION_INPUT_OFF = 0;
constexpr int16_t STATION_INPUT_VOLTAGE = 1;  // low and high in volts
constexpr int16_t STATION_INPUT_CURRENT = 2;  // low and high in milliamperes
struct StationInput {
  int16_t signal = STATION_INPUT_OFF;
  float low = 0.0f;
  float high = 0.0f;
};

/// The measurement header kept in the station (its block 0).
struct StationMeasurementHeader {
  bool valid = false;
  char name[HEADER_NAME_BYTES + 1] = {};
  char path[HEADER_PATH_BYTES + 1] = {};
};

/// Every routine returns 0 on success and 1 when the exchange failed, except
/// fetchSample, which also gives FETCH_NO_SAMPLE.
struct StationDriver {
  int16_t (*readStatus)(StationStatus& status);
  int16_t (*start)(int16_t samplingCode);
  int16_t (*end)();
  /// Drops the samples the station holds.
  int16_t (*erase)();
  int16_t (*readCurrentValues)(int16_t raw[STATION_INPUTS]);
  int16_t (*fetchSample)(uint32_t& timeStamp, int16_t raw[STATION_INPUTS]);
  int16_t (*acknowledgeSample)(uint32_t timeStamp);
  int16_t (*setClock)(const DosDate& date, const DosTime& time);
  /// The station's clock as a packed time stamp (state/time_stamp.h).
  int16_t (*readClock)(uint32_t& stamp);
  int16_t (*configureInputs)(const StationInput inputs[STATION_INPUTS]);
  int16_t (*writeMeasurementHeader)(const char name[HEADER_NAME_BYTES], const char* directory,
                                    const char* fileName);
  int16_t (*readMeasurementHeader)(StationMeasurementHeader& header);
  /// Leaves block 0 holding no valid header.
  int16_t (*clearMeasurementHeader)();
};

/// The station this program speaks to, over the frames of station/link.h.
extern const StationDriver standardStationDriver;
/// The driver of the station on the link.
inline const StationDriver& stationDriver() {
  return *stationLinkState.driver;
}

/// The input codes and count ranges of an input configuration.
void encodeStationInputs(const StationInput inputs[STATION_INPUTS], int16_t codes[STATION_INPUTS],
                         InputRange ranges[STATION_INPUTS]);
