#pragma once
// A working directory of this benchmark run's own, removed when the run ends,
// so that two runs at once never share their files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "ui/system.h"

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

// A second directory of the run's own on a memory file system (/dev/shm where
// there is one), where a sync costs next to nothing.
inline const std::filesystem::path& benchMemoryDirectory(const char* name) {
  struct Holder {
    std::filesystem::path path;
    explicit Holder(const char* n) {
      std::error_code ec;
      const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string pattern = (base / n).string() + "-XXXXXX";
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

// Drive C: in that directory, critical errors recorded, the sample store open.
inline const std::filesystem::path& benchStoreOnDriveC(const char* name) {
  const std::filesystem::path& dir = benchRunDirectory(name);
  dosResetFiles();
  dosMapDrive('C', dir.c_str());
  dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
  emsConfigure(128);
  SampleStore::open();
  return dir;
}
