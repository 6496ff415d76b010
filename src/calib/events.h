#pragma once
// Calibration events: every change of a channel's α and β during a
// measurement, stamped with the station clock, in the store and the data file.

#include "data/sample_store.h"

/// A channel takes part in calibration: physical, without a general recalculation.
bool channelCalibratable(const ChannelConfig& channel);
/// Stores the event and writes it to the data file; silently nothing at the limit.
void appendCalibrationEvent(const CalibrationEventRecord& record);
/// The station clock as a packed time stamp; false (and commErrorFlag set) when
/// the station does not answer.
bool readStationTimeStamp(uint32_t& stamp);
void resetCalibrationsForMeasurement();
void resetNewlyCalibratableChannels();
void logLoadedCalibrations();
