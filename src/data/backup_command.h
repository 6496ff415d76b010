#pragma once
// The backup copy of the measurement's data file after "Konec měření".

#include <cstdint>

/// File dialog, then copy attempts with retry questions. 0 = copied,
/// 1 = cancelled or abandoned.
int16_t backupDataFile();
/// The progress bar inside the status box.
void drawBackupProgress(int32_t done, int32_t total);
