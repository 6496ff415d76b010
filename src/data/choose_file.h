#pragma once
// Choosing the data file to open for viewing.

#include <cstdint>

// The file dialog over dataFileDirectory and dataFileName (*.KDT); 0 = chosen
// (both updated), 1 = cancelled or the dialog could not be shown.
int16_t chooseDataFileToLoad();
