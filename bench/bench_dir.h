#pragma once
// A working directory of this benchmark run's own, removed when the run ends,
// so that two runs at once never share their files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& benchRunDirectory(const char* name) {
  struct Holder {
    std::filesystem::path path;
    explicit Holder(const char* n) {
      std::string pattern = (std::filesystem::temp_directory_path() / n).string() + "-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Holder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Holder holder(name);
  return holder.path;
}
