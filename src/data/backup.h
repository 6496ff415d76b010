#pragma once
// The backup copy of a data file: making the offered directory usable, one
// copy attempt in 30,720-byte chunks that keeps the source's date and time,
// and the progress bar's arithmetic. No message is shown here; the command
// asks its questions from the results.

#include <cstdint>

#include "base/dos_path.h"

constexpr uint16_t BACKUP_CHUNK_BYTES = 30720;
constexpr uint32_t BACKUP_BUFFER_BYTES = 32768;
/// Room left on the target beyond the copy itself.
constexpr uint32_t BACKUP_SPARE_BYTES = 1024;
constexpr int BACKUP_PATH_BYTES = DOS_PATH_SIZE + 13;
constexpr int16_t BACKUP_PROGRESS_WIDTH = 160;

// Results of an attempt.
constexpr int16_t BACKUP_DONE = 0;
constexpr int16_t BACKUP_DISK_ERROR = 1;  // "Chyba při přístupu na disk/disketu."
constexpr int16_t BACKUP_NO_ROOM = 2;     // "Nedostatek místa na disku/disketě."

/// Free bytes of a drive (0 = current, 1 = A: ...), DOS result.
uint16_t dosBackupFreeSpace(uint8_t drive, uint64_t& bytes);

/// What the command shows while a copy runs; any routine may be null.
struct BackupCopyEvents {
  void (*started)();                              // the target was created
  void (*progress)(uint32_t done, uint32_t total);  // after every chunk
  void (*copied)();                               // every byte written
};

/// One attempt: source to target through buffer (BACKUP_BUFFER_BYTES). A
/// target that this attempt created and did not fill is removed again; a
/// complete copy whose date could not be set is kept.
int16_t copyBackupFile(const char* source, const char* target, uint8_t* buffer,
                       const BackupCopyEvents* events);
/// Whether target names the file source (paths compared as DOS compares them).
bool backupTargetIsSource(const char* source, const char* target);
/// Bar width 0..160 for done of total bytes, within 32 bits; -1 = the empty
/// bar (total not above 0).
int16_t backupProgressWidth(int32_t done, int32_t total);
/// Makes the directory (DOS_PATH_SIZE) one that can be searched: a
/// missing one on an existing drive becomes that drive's root, anything else
/// that fails the root of the current drive. askRetry is asked after other
/// errors; true searches again.
void checkBackupDirectory(char* directory, bool (*askRetry)());
