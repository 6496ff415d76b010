#pragma once
// DOS file services over the drive map. Paths are DOS paths ("C:\\DATA\\X.KDT",
// relative to the current drive and directory when drive or root is missing);
// names are 8.3 and compared without regard to case. Every result is a DOS
// error code: 0 success, 2 file not found, 3 path not found, 4 too many open
// files, 5 access denied, 6 invalid handle, 15 invalid drive, 18 no more
// files, 31 general failure (after a critical error).
//
// A path on a drive that is not mapped, not ready or whose directory is gone
// calls the critical-error handler with CRITICAL_DRIVE_NOT_READY and fails
// with 31; a read-only host file system gives CRITICAL_WRITE_PROTECT, other
// host I/O errors CRITICAL_GENERAL_FAILURE. Names that are not 8.3 are refused
// (3 in a directory part or as a directory's name, 2 as a file's name, 5 as
// the name of a file to be created), device names (CON, NUL, LPT1, ...) give
// 5, and so does a host link that leads out of the drive's directory.

#include <cstdint>

constexpr uint16_t DOS_OK = 0;
constexpr uint16_t DOS_INVALID_FUNCTION = 1;  // bad open mode, seek method or position
constexpr uint16_t DOS_FILE_NOT_FOUND = 2;
constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_TOO_MANY_FILES = 4;
constexpr uint16_t DOS_ACCESS_DENIED = 5;
constexpr uint16_t DOS_INVALID_HANDLE = 6;
constexpr uint16_t DOS_INVALID_DRIVE = 15;
constexpr uint16_t DOS_NOT_SAME_DEVICE = 17;  // rename across drives
constexpr uint16_t DOS_NO_MORE_FILES = 18;
constexpr uint16_t DOS_GENERAL_FAILURE = 31;

// Critical-error codes as the critical-error handler receives them.
constexpr uint8_t CRITICAL_WRITE_PROTECT = 0;
constexpr uint8_t CRITICAL_DRIVE_NOT_READY = 2;
constexpr uint8_t CRITICAL_GENERAL_FAILURE = 12;

constexpr uint8_t DOS_OPEN_READ = 0;
constexpr uint8_t DOS_OPEN_WRITE = 1;
constexpr uint8_t DOS_OPEN_READWRITE = 2;

constexpr uint8_t DOS_SEEK_SET = 0;
constexpr uint8_t DOS_SEEK_CUR = 1;
constexpr uint8_t DOS_SEEK_END = 2;

constexpr uint8_t DOS_ATTR_READONLY = 0x01;
constexpr uint8_t DOS_ATTR_HIDDEN = 0x02;
constexpr uint8_t DOS_ATTR_SYSTEM = 0x04;
constexpr uint8_t DOS_ATTR_VOLUME = 0x08;
constexpr uint8_t DOS_ATTR_DIRECTORY = 0x10;
constexpr uint8_t DOS_ATTR_ARCHIVE = 0x20;

/// Maps drive letter 'A'..'Z' to a host directory (nullptr unmaps it).
void dosMapDrive(char letter, const char* hostDirectory);
/// A mapped drive that answers "not ready" (an empty floppy drive), for tests.
void dosSetDriveNotReady(char letter, bool notReady);
bool dosDriveMapped(char letter);
/// A mapped drive with no free space left, for tests: writes that would make
/// a file longer fail as on a full disk, and the free space is 0.
void dosSetDriveFull(char letter, bool full);
/// Unmaps every drive, closes every handle, resets current drive and
/// directories (tests).
void dosResetFiles();

/// Called with the critical-error code of a disk error before the failing
/// call returns DOS_GENERAL_FAILURE. The system hooks set it.
using CriticalErrorHandler = void (*)(uint8_t criticalCode);
void dosSetCriticalErrorHandler(CriticalErrorHandler handler);

/// The BIOS byte at 0000:0504: which logical drive the single floppy stands for.
uint8_t& biosSingleFloppyDrive();

uint16_t dosOpen(const char* path, uint8_t mode, uint16_t& handle);
uint16_t dosCreate(const char* path, uint8_t attributes, uint16_t& handle);  // truncates
/// Closes a handle; a replacement that was not committed is dropped and the
/// file it was to replace stays as it was.
uint16_t dosClose(uint16_t handle);
/// Opens the replacement of a whole file for writing (the safe replace of
/// replace.h behind a DOS path): what is written goes into a hidden temporary
/// file beside the target, and dosReplaceCommit puts it in place in one step.
/// A read-only file gives 5 and nothing is created or renamed.
uint16_t dosReplaceOpen(const char* path, uint16_t& handle);
/// Syncs the replacement, renames it over the target, syncs the directory and
/// closes the handle (also on failure, which leaves the target as it was).
uint16_t dosReplaceCommit(uint16_t handle);
/// Commits what was written to the disk (DOS function 68h); the first commit
/// after dosCreate also makes the new name durable.
uint16_t dosCommit(uint16_t handle);
/// A number that tells this opening of the handle from any other (0: the
/// handle is not open), for a caller that keeps a file open.
uint32_t dosHandleOpening(uint16_t handle);
/// Whether a handle kept open still reaches its file: it is the same opening,
/// its drive is mapped as when the file was opened and ready, and the file has
/// not been removed. No path is resolved.
bool dosHandleStillThere(uint16_t handle, uint32_t opening);
uint16_t dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
/// Writing 0 bytes cuts the file at the current position, as DOS does. On a
/// full disk the result is 0 with done = 0 < count, and the bytes that got
/// through in this call are taken back (the file keeps its former length).
uint16_t dosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t dosSeek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
uint16_t dosFileLength(uint16_t handle, uint32_t& length);
/// Packed DOS time (bits 11..15 hour, 5..10 minute, 0..4 seconds / 2) and date
/// (bits 9..15 year - 1980, 5..8 month, 0..4 day).
uint16_t dosGetFileTime(uint16_t handle, uint16_t& date, uint16_t& time);
uint16_t dosSetFileTime(uint16_t handle, uint16_t date, uint16_t time);
uint16_t dosDelete(const char* path);
uint16_t dosRename(const char* from, const char* to);
uint16_t dosMakeDirectory(const char* path);
uint16_t dosRemoveDirectory(const char* path);
/// Attributes of a file or directory.
uint16_t dosGetAttributes(const char* path, uint8_t& attributes);

struct DosFindData {
  uint8_t attributes;
  uint16_t time, date;
  uint32_t size;
  char name[13];  // "NAME.EXT", upper case
  // Search state, private to the file service.
  uint32_t searchId;
};
/// Finds the first entry matching a pattern with wildcards ("C:\\DATA\\*.KDT").
/// Directories are found only when DOS_ATTR_DIRECTORY is asked for; normal
/// files always. Hidden host files and names that do not fit 8.3 are never found.
/// Subdirectories report "." and ".." (the root does not). Nothing matching:
/// 2 when only files are asked for, 18 when directories are asked for too (so
/// an empty root, as of a fresh diskette, answers 18); a directory that does
/// not exist: 3; dosFindNext after the last: 18.
uint16_t dosFindFirst(const char* pattern, uint8_t attributes, DosFindData& data);
uint16_t dosFindNext(DosFindData& data);

/// Drive numbers: 0 = default, 1 = A:, 2 = B:, 3 = C: ...
uint16_t dosFreeSpace(uint8_t drive, uint32_t& bytes);
uint8_t dosCurrentDrive();  // 0 = A:, 2 = C:
uint16_t dosSetCurrentDrive(uint8_t drive);
/// Current directory of a drive (1 = A: ...), without drive and leading
/// backslash ("" at the root).
uint16_t dosGetCurrentDirectory(uint8_t drive, char* out, uint16_t capacity);
uint16_t dosSetCurrentDirectory(const char* path);
