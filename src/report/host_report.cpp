#include "report/host_report.h"

#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/drive.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_files.h"

namespace {

void criticalError(uint8_t code) {
  criticalErrorCode = static_cast<int16_t>(code + 1);
}

}  // namespace

bool reportLoadDataFile(const std::string& path, ReportMeasurement& m, std::string& reason) {
  std::string bytes;
  if (!hostReadFile(path, bytes)) {
    reason = "cannot be read";
    return false;
  }
  const char magic[6] = {'K', 'V', 'O', 'R', CONFIG_VERSION_MAJOR, CONFIG_VERSION_MINOR};
  if (bytes.size() < DATA_FILE_HEADER_BYTES || std::memcmp(bytes.data(), magic, 4) != 0) {
    reason = "not a data file of this program";
    return false;
  }
  if (std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
    reason = "a data file of another version";
    return false;
  }
  const std::string scratch = hostMakeScratchDirectory("kvor-report");
  if (scratch.empty()) {
    reason = "cannot make a working directory";
    return false;
  }
  const std::string copy = scratch + "/INPUT.KDT";
  bool ok = hostWriteFile(copy, bytes);
  if (ok) {
    dosSetCriticalErrorHandler(criticalError);
    emsConfigure(STORE_MAX_PAGES);
    ok = SampleStore::open() == 0;
    if (ok) {
      dosResetFiles();
      dosMapDrive('C', scratch.c_str());
      criticalErrorCode = 0;
      resetConfiguration();
      resetProcessingState();
      std::strcpy(dataFileDirectory, "C:\\");
      std::strcpy(dataFileName, "INPUT.KDT");
      ok = DataFile::load() == 0;
      if (ok) {
        rebuildIntegrals();
        m.settings = measurementSettings;
        std::memcpy(m.channels, channels, sizeof m.channels);
        std::memcpy(m.displaySlots, displaySlots, sizeof m.displaySlots);
        for (int16_t i = 0; i < sampleCount; ++i) m.samples.push_back(*sampleSlot(i));
        for (int16_t i = 0; i < integralCount; ++i) m.integrals.push_back(*integralSlot(i));
        for (int16_t i = 0; i < noteCount; ++i) m.notes.push_back(*noteSlot(i));
        for (int16_t i = 0; i < calibrationEventCount; ++i)
          m.events.push_back(*calibrationEventSlot(i));
      }
      dosResetFiles();
      SampleStore::close();
    }
    if (!ok) reason = "damaged data file";
  } else {
    reason = "cannot write the working copy";
  }
  hostRemoveScratch(scratch, copy);
  return ok;
}
