/*
 * Sets the single-floppy byte to 0 for A: and 1 for B:, ignoring other paths.
 */
#include "platform/drive.h"

#include "platform/files.h"

int16_t criticalErrorCode = 0;

void prepareDriveForPath(const char* path) {
  if (path == nullptr || path[0] == 0 || path[1] != ':') return;
  if (path[0] == 'A' || path[0] == 'a') biosSingleFloppyDrive() = 0;
  if (path[0] == 'B' || path[0] == 'b') biosSingleFloppyDrive() = 1;
}
