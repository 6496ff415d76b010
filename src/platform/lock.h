#pragma once
// Locks that keep a second instance of a program away from the same files.

#include <string>

/// Takes an exclusive lock on the file at path (created when missing) for as
/// long as the returned descriptor stays open, and writes the process id into
/// the file. Returns -1 with the reason when the file cannot be made or
/// another process holds the lock ("held by process N"); heldByOther tells
/// the two apart, and readOnly says that the file could not be made because
/// its file system is mounted read-only.
int lockFileAcquire(const std::string& path, std::string& reason, bool* heldByOther = nullptr,
                    bool* readOnly = nullptr);
/// Releases a lock taken above. The file stays: removing it would let two
/// processes lock two different files of the same name.
void lockFileRelease(int fd);
