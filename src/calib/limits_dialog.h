#pragma once
// The dialog that edits the calibration limits shared by all channels.

/// Runs "Kalibrace - omezení hodnot"; on confirmation the limits are stored and
/// the configuration is saved, on Esc nothing changes.
void editCalibrationLimits();
