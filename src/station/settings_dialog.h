#pragma once
#include <cstdint>

/// The measurement's name, data file and averaging times. 0 = confirmed (values
/// stored, configuration saved), 1 = cancelled (nothing changed).
int16_t measurementSettingsDialog();
