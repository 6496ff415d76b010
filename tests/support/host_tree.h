#pragma once
// Files of a test's own directory on the host: written whole and listed.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hosttree {

inline void writeHost(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The names in dir, sorted.
inline std::vector<std::string> names(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace hosttree
