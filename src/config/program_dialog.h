#pragma once
// The program configuration dialog: COM port, monitor type, automatic backup
// with its directory, and the system clock.

#include <cstdint>

#include "config/config.h"

/// Runs the dialog; a confirmed dialog stores the settings, sets the clock
/// fields that were edited and saves the configuration.
void programConfigurationCommand();

/// "hh:mm:ss" (leading blanks allowed): 0 and the parts when it is a valid
/// time of day, else 1.
int16_t readClockTime(const char* text, uint8_t& hour, uint8_t& minute, uint8_t& second);
/// "dd.mm.yyyy": 0 and the parts for a real date of the years 1980..2040,
/// else 1.
int16_t readClockDate(const char* text, uint16_t& year, uint8_t& month, uint8_t& day);
/// A backup directory as typed: 0 and, in out, the upper-case absolute path
/// ending with a backslash (it fits the configuration's field), or 1 when it
/// is no such path.
int16_t normalizeBackupDirectory(const char* text, char (&out)[BACKUP_DIRECTORY_SIZE]);
