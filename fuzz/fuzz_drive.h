#pragma once
// The set-up the file targets share: drive C: mapped to a directory of this
// run's own (removed at exit); for data files also critical errors recorded,
// the sample store open, and each input loaded as C:\FUZZ.KDT.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "ui/system.h"

inline std::filesystem::path fuzzDriveDirectory;

// Drive C: mapped to a directory of this run's own, removed at exit.
inline const std::filesystem::path& mapFuzzDrive(const char* prefix) {
  if (fuzzDriveDirectory.empty()) {
    fuzzDriveDirectory = std::filesystem::temp_directory_path() /
                         (prefix + std::to_string(std::rand()) +
                          std::to_string(uintptr_t(&fuzzDriveDirectory)));
    std::filesystem::create_directories(fuzzDriveDirectory);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(fuzzDriveDirectory, ec);
    });
    dosMapDrive('C', fuzzDriveDirectory.c_str());
  }
  return fuzzDriveDirectory;
}

inline void setUpFuzzDrive(const char* prefix) {
  dosResetFiles();
  mapFuzzDrive(prefix);
  dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
  emsConfigure(128);
  if (SampleStore::open() != 0) std::abort();
}

// DataFile::load of the input with the configuration and processing reset.
inline int16_t loadFuzzDataFile(const uint8_t* data, size_t size) {
  {
    std::ofstream out(fuzzDriveDirectory / "FUZZ.KDT", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  resetConfiguration();
  resetProcessingState();
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "FUZZ.KDT");
  return DataFile::load();
}
