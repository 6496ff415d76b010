#pragma once
// DOS paths as the program keeps them: every path and directory buffer is
// DOS_PATH_SIZE bytes, and a directory (ending in '\\', or empty) and a name
// are joined in one way.

#include <cstddef>
#include <cstring>

constexpr int DOS_PATH_SIZE = 80;

/// directory and name into path of capacity bytes; false (path unchanged)
/// when they do not fit.
inline bool joinPath(char* path, size_t capacity, const char* directory, const char* name) {
  const size_t d = std::strlen(directory), n = std::strlen(name);
  if (d + n + 1 > capacity) return false;
  std::memcpy(path, directory, d);
  std::memcpy(path + d, name, n + 1);
  return true;
}
