#pragma once
// Choosing the data file to open for viewing, and telling what of it a load
// left out.

#include <cstdint>

// The file dialog over dataFileDirectory and dataFileName (*.KDT); 0 = chosen
// (both updated), 1 = cancelled or the dialog could not be shown.
int16_t chooseDataFileToLoad();

// After a successful load: one box with the number of samples loaded when
// the file ended in a cut record or, with storeFull, when the store could
// not take all of it. Nothing when the file was loaded whole.
void tellWhatTheLoadLeftOut(bool storeFull);
