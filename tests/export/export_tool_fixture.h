#pragma once
// kvor-export run as a user runs it, over the export fixture's measurement
// written as a data file, and data files of any length built block by block.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/data_reader.h"
#include "data/export.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "state/time_stamp.h"
#include "support/export_fixture.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace exporttool {

namespace fs = std::filesystem;
using namespace exportfixture;

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

class ExportTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.mount('C');
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    resetConfiguration();
    resetProcessingState();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    // The fixture measurement as a data file, then loaded as the Data menu does.
    std::strcpy(measurementSettings.measurementName, kamText("Zkouška kotle").c_str());
    configureChannels();
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "ZKOUSKA.KDT");
    ASSERT_EQ(DataFile::create(), 0);
    fillStore();
    ASSERT_EQ(DataFile::appendSamples(), 0);
    for (int16_t i = 0; i < noteCount; ++i) ASSERT_EQ(DataFile::appendRecord(noteSlot(i)), 0);
    for (int16_t i = 0; i < calibrationEventCount; ++i)
      ASSERT_EQ(DataFile::appendRecord(calibrationEventSlot(i)), 0);
    ASSERT_EQ(DataFile::load(), 0);
    rebuildIntegrals();
    std::strcpy(exportDirectory, "C:\\");
  }
  void TearDown() override {
    closeStore();
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
  }
  fs::path data() const { return dir / "ZKOUSKA.KDT"; }
  ToolRun tool(const std::string& arguments) const {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    // No display: the tool must not need one. The bound makes a tool that
    // waits for ever fail the test instead of hanging it.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 " +
                                std::string(KVOR_BINARY_DIR) + "/kvor-export " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, fileText(out), fileText(err)};
  }
  std::string inProgram(int16_t format, const char* name, std::vector<int16_t> options) {
    std::strcpy(exportFileName, name);
    for (int i = 0; i < 4; ++i) exportOptions[i] = options[i];
    EXPECT_EQ(writeExport(format), EXPORT_WRITTEN);
    return fileText(dir / name);
  }
  TempDrive dir;
};

// Blocks of a data file: samples of channel 1 (the others 0) at one a second
// from 2027-01-01 00:00:00 + first.
inline std::string sampleBlocks(int first, const std::vector<float>& values) {
  std::string blocks;
  for (size_t i = 0; i < values.size(); ++i) {
    const int s = first + int(i);
    const uint32_t at = packTimeStamp(2027, 1, 1 + s / 86400, uint8_t(s / 3600 % 24),
                                      uint8_t(s / 60 % 60), uint8_t(s % 60));
    SampleRecord r{};
    r.kind = RECORD_SAMPLE;
    r.stationStamp = at;
    r.sampleTime = sampleTimeFromStamp(at, 0);
    r.values[0] = values[i];
    blocks.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  return blocks;
}

inline std::string noteBlock(uint32_t at, const char* text) {
  NoteRecord n{};
  n.kind = RECORD_NOTE;
  n.stamp = at;
  std::strncpy(n.text, text, NOTE_TEXT_BYTES);
  std::string block(reinterpret_cast<const char*>(&n), sizeof n);
  return block + std::string(DATA_FILE_BLOCK_BYTES - sizeof n, '\0');
}

}  // namespace exporttool
