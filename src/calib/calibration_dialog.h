#pragma once
// The command "Kalibrace" of the measurement menu: the list of calibratable
// channels and the two-point calibration dialog with its live values.

#include <cstdint>

/// Runs the channel list on top of the measurement menu (which it closes) and
/// the dialog for every chosen channel.
void calibrateChannels();
/// The dialog for one channel; on confirmation stores the calibration, logs
/// the event and saves the configuration.
void calibrationDialog(int16_t channel);
/// The items of the channel list for the calibratable channels, in channel
/// order; their channel indices go to channelOfItem. Returns the count.
int16_t fillCalibrationChannelList(int16_t channelOfItem[]);
