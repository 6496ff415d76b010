#pragma once
// The Configuration menu's commands that load and save named configuration
// files (*.KCF) through the file dialog.

#include "ui/system.h"

// Redraws the 12 displays of the current display page after a load; the shell
// sets it (null: nothing is redrawn).

void loadConfigurationCommand();
void saveConfigurationCommand();
