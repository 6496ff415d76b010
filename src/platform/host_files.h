#pragma once
// Host files for the command-line tools, by host path (the program itself
// reaches files only through the DOS file service of files.h).

#include <string>

/// The whole file; false when it cannot be opened or read.
bool hostReadFile(const std::string& path, std::string& bytes);
/// Replaces the file whole through the safe replace of replace.h: the old
/// file or the new one, never a part; a read-only file is refused, a device
/// or FIFO is written directly, a link's target is replaced. "-" is standard
/// output.
bool hostWriteFileWhole(const std::string& path, const std::string& bytes);
/// The same, with the reason of a failure (as strerror gives it) in reason.
bool hostWriteFileWhole(const std::string& path, const std::string& bytes, std::string& reason);
bool hostIsDirectory(const std::string& path);
/// Whether both paths name one existing file.
bool hostSameFile(const std::string& a, const std::string& b);
/// Whether the file at path can be read and holds something (a password or
/// TLS file named for a library that reads it later); a pipe is not read.
/// False with the reason: "cannot be read: No such file or directory",
/// "is empty".
bool hostCheckReadableFile(const std::string& path, std::string& reason);
