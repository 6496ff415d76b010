/*
 * Copies a data file chunk by chunk into a replacement that takes the target's name only on
 * commit, and finds a directory where such a copy can go. Every disk access is bracketed by
 * beginAccess and failed, which share criticalErrorCode. Outcomes go back as codes and progress
 * through optional callbacks, so the caller does all the asking and drawing.
 */
#include "data/backup.h"

#include <cstdio>
#include <cstring>

#include "platform/drive.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "state/state.h"

namespace {

// An access can fail through its DOS result or through a critical error noted beside it, so both
// are tested.
bool failed(uint16_t dosResult) {
  return dosResult != DOS_OK || criticalErrorCode != 0;
}

// Must precede each access: a critical error left from an earlier one would make failed reject a
// good result.
void beginAccess(const char* path) {
  prepareDriveForPath(path);
  criticalErrorCode = 0;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool hasDrive(const char* path) {
  const char c = upper(path[0]);
  return c >= 'A' && c <= 'Z' && path[1] == ':';
}

// "C:\DATA" gives 3; a path without a drive letter gives 0, the current drive.
uint8_t driveNumberOf(const char* path) {
  return hasDrive(path) ? static_cast<uint8_t>(upper(path[0]) - 'A' + 1) : 0;
}

void setRoot(char* directory, char letter) {
  directory[0] = letter;
  directory[1] = ':';
  directory[2] = '\\';
  directory[3] = 0;
}

struct CopyFiles {
  DosHandle in, out;

  // The target is replaced whole: closing the replacement unfinished leaves
  // the earlier backup (or none) as it was.
  int16_t fail(int16_t result) {
    out.close();
    in.close();
    criticalErrorCode = 0;
    return result;
  }
};

}  // namespace

uint16_t dosBackupFreeSpace(uint8_t drive, uint64_t& bytes) {
  uint32_t free = 0;
  const uint16_t result = dosFreeSpace(drive, free);
  bytes = free;
  return result;
}

int16_t copyBackupFile(const char* source, const char* target, uint8_t* buffer,
                       const BackupCopyEvents* events) {
  CopyFiles f;
  beginAccess(target);
  uint64_t free = 0;
  BackupFreeSpaceRoutine freeSpace =
      testSeams.backupFreeSpace ? testSeams.backupFreeSpace : dosBackupFreeSpace;
  if (failed(freeSpace(driveNumberOf(target), free))) return f.fail(BACKUP_DISK_ERROR);

  beginAccess(source);
  if (failed(f.in.open(source, DOS_OPEN_READ))) return f.fail(BACKUP_DISK_ERROR);
  uint32_t length = 0;
  if (failed(dosFileLength(f.in.get(), length))) return f.fail(BACKUP_DISK_ERROR);
  // Added in 64 bits so that a length near 4 GB cannot wrap to a small sum. A file of 30720 bytes
  // needs 31744 free.
  if (static_cast<uint64_t>(length) + BACKUP_SPARE_BYTES > free) return f.fail(BACKUP_NO_ROOM);
  uint16_t date = 0, time = 0;
  if (failed(dosGetFileTime(f.in.get(), date, time))) return f.fail(BACKUP_DISK_ERROR);

  beginAccess(target);
  if (failed(f.out.replaceOpen(target))) return f.fail(BACKUP_DISK_ERROR);
  // Called only once the target is open, so an attempt that fails earlier shows no progress at
  // all.
  if (events != nullptr && events->started != nullptr) events->started();

  uint32_t copied = 0;
  while (copied < length) {
    const uint32_t left = length - copied;
    // A file of 70000 bytes goes in chunks of 30720, 30720 and 8560. An empty file skips the loop
    // and reports no progress.
    const auto chunk = static_cast<uint16_t>(left < BACKUP_CHUNK_BYTES ? left : BACKUP_CHUNK_BYTES);
    uint16_t done = 0;
    // Source and target may lie on different drives, so each is prepared again before its turn. A
    // short read or write counts as a disk error.
    beginAccess(source);
    if (failed(dosRead(f.in.get(), buffer, chunk, done)) || done != chunk)
      return f.fail(BACKUP_DISK_ERROR);
    beginAccess(target);
    if (failed(dosWrite(f.out.get(), buffer, chunk, done)) || done != chunk)
      return f.fail(BACKUP_DISK_ERROR);
    copied += chunk;
    if (events != nullptr && events->progress != nullptr) events->progress(copied, length);
  }
  if (events != nullptr && events->copied != nullptr) events->copied();

  beginAccess(target);
  if (failed(dosSetFileTime(f.out.get(), date, time))) return f.fail(BACKUP_DISK_ERROR);
  beginAccess(target);
  if (failed(f.out.commitReplace())) return f.fail(BACKUP_DISK_ERROR);
  f.in.close();
  criticalErrorCode = 0;
  return BACKUP_DONE;
}

bool backupTargetIsSource(const char* source, const char* target) {
  size_t i = 0;
  for (; source[i] != 0 && target[i] != 0; ++i)
    if (upper(source[i]) != upper(target[i])) return false;
  // The loop ends at the shorter path's end; the paths match only if both end there, so "C:\A" and
  // "C:\AB" differ.
  return source[i] == target[i];
}

int16_t backupProgressWidth(int32_t done, int32_t total) {
  if (total <= 0) return -1;
  if (done <= 0) return 0;
  if (done > total) done = total;
  // Up to 13000000 the product stays within 32 bits: 13000000 * 160 = 2080000000. Above that both
  // values are first divided by 256, which can cost a pixel: 10000000 of 20000000 gives 39062 *
  // 160 / 78125 = 79.
  const int32_t w = total <= 13000000 ? done * BACKUP_PROGRESS_WIDTH / total
                                      : (done / 256) * BACKUP_PROGRESS_WIDTH / (total / 256);
  return static_cast<int16_t>(w < BACKUP_PROGRESS_WIDTH ? w : BACKUP_PROGRESS_WIDTH);
}

void checkBackupDirectory(char* directory, bool (*askRetry)()) {
  directory[DOS_PATH_SIZE - 1] = 0;
  for (char* p = directory; *p != 0; ++p) *p = upper(*p);
  int16_t missing = 0;
  // A path without a drive letter skips the search and ends at the current drive's root.
  while (hasDrive(directory)) {
    char pattern[DOS_PATH_SIZE + 8];
    const size_t length = std::strlen(directory);
    const bool slash = length > 0 && directory[length - 1] == '\\';
    std::snprintf(pattern, sizeof pattern, "%s%s*.*", directory, slash ? "" : "\\");
    beginAccess(directory);
    DosFindData found;
    const uint16_t result = dosFindFirst(
        pattern, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, found);
    const bool critical = criticalErrorCode != 0;
    criticalErrorCode = 0;
    // An empty directory is usable too, hence no more files is accepted like a hit.
    if (!critical && (result == DOS_OK || result == DOS_NO_MORE_FILES)) return;
    if (!critical && result == DOS_PATH_NOT_FOUND) {
      // The first two misses switch to the drive's root and search again; the third gives up,
      // which keeps a drive whose root is also not found from looping for ever.
      if (++missing >= 3) break;
      setRoot(directory, directory[0]);
      continue;
    }
    if (askRetry == nullptr || !askRetry()) break;
  }
  setRoot(directory, static_cast<char>('A' + dosCurrentDrive()));
}
