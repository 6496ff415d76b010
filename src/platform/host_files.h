#pragma once
// Host files for the command-line tools, by host path (the program itself
// reaches files only through the DOS file service of files.h).

#include <string>

/// The whole file; false when it cannot be opened or read.
bool hostReadFile(const std::string& path, std::string& bytes);
/// Writes through a temporary file beside path, then renames it over path,
/// so that a failure never leaves a partial file; "-" is standard output.
bool hostWriteFileWhole(const std::string& path, const std::string& bytes);
bool hostIsDirectory(const std::string& path);
/// Whether both paths name one existing file.
bool hostSameFile(const std::string& a, const std::string& b);
