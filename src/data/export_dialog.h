#pragma once
// The export dialog of the Data menu: output file, parts and channels, then
// the export itself with a message when it writes nothing or fails.

#include <cstdint>

#include "ui/menu.h"

// The Data menu's export list: a row for each format of EXPORT_FORMATS that
// the program offers.
extern DropDownMenu exportDropDown;

// format: a format of EXPORT_FORMATS with a menu row.
void exportCommand(int16_t format);

// The radio choice of the dBASE dialog from the stored flags: integral 1 if
// set, else integral 2 if set, else integral 1 (0 or 1).
int16_t dbaseTableChoice(const int16_t* options);
