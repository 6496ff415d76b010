#pragma once
// The measurement menu's commands that save the channels' calibrations to a
// *.KCL file and load them back, channel by channel.

/// "Uložení kalibrací".
void saveCalibrationsCommand();
/// "Načtení kalibrací": the file, then applyCalibrationsDialog.
void loadCalibrationsCommand();
/// The choice of channels that take over the loaded pairs.
void applyCalibrationsDialog();
