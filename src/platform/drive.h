#pragma once
// The disk critical-error state and the single-floppy drive byte, which every
// file access consults.

#include <cstdint>

// 0, or the critical-error code + 1 of the last disk critical error.
extern int16_t criticalErrorCode;

// Points the single-floppy logical drive at the drive of the path (A: or B:).
void prepareDriveForPath(const char* path);
