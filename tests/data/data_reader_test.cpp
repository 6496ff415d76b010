/*
 * Builds data files block by block on a temporary drive and reads them back by two routes:
 * DataFile::loadFrom fills a DataRecords from a byte source, and DataFile::load fills the
 * program's global store and settings. A file is the header that DataFile::create writes from the
 * configuration in effect, followed by 128-byte blocks appended by the tests, so settings have to
 * be made before writeDataFile runs. Integrals from computeIntegrals are compared with those of
 * the store's rebuildIntegrals, and damaged, foreign or unreadable input is checked for its result
 * code.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/data_reader.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/host_source.h"
#include "state/time_stamp.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

// Pads a record with zeros to one file block. The record must not be larger than
// DATA_FILE_BLOCK_BYTES, since the copy takes its length from size alone.
std::string block(const void* record, size_t size) {
  std::string b(DATA_FILE_BLOCK_BYTES, '\0');
  std::memcpy(b.data(), record, size);
  return b;
}

// Channel c gets base + c/4, so base 10 gives channel 3 the value 10.75. Quarters are exact in a
// float at the sizes used here, which lets the tests compare with plain equality.
SampleRecord sampleAt(uint32_t stamp, int16_t samplingCode, float base) {
  SampleRecord r;
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_SAMPLE;
  r.stationStamp = stamp;
  r.sampleTime = sampleTimeFromStamp(stamp, samplingCode);
  for (int c = 0; c < CHANNEL_COUNT; ++c) r.values[c] = base + float(c) / 4;
  return r;
}

NoteRecord noteAt(uint32_t stamp, const char* text) {
  NoteRecord n;
  std::memset(&n, 0, sizeof n);
  n.kind = RECORD_NOTE;
  n.stamp = stamp;
  // The copy stops one byte short, so an overlong text still ends in a zero left by the memset.
  std::strncpy(n.text, text, NOTE_TEXT_BYTES - 1);
  return n;
}

// Takes a second of 1 January 2027, from 0 to 86399: 82800 packs as 23:00:00, while 86400 would
// ask for hour 24.
uint32_t dayStamp(int second) {
  return packTimeStamp(2027, 1, 1, uint8_t(second / 3600), uint8_t(second / 60 % 60),
                       uint8_t(second % 60));
}

// Bytes kept here, read through the memory source.
struct MemorySource {
  std::string bytes;
  uint64_t failAt = UINT64_MAX;
  MemoryByteSource memory{};
  // The memory source points into bytes, so this object has to stay alive and bytes unchanged
  // while a reader is at work. Each call starts again from the current bytes and failAt.
  ByteSource source() {
    memory = MemoryByteSource{bytes.data(), bytes.size(), failAt};
    return memory.source();
  }
};

class DataReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.mount('C');
    // Stores the code plus one, so that error code 0 can be told from the 0 that stands for no
    // error.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    criticalErrorCode = 0;
    resetConfiguration();
    resetProcessingState();
    // Memory is configured before the store opens; TearDown goes the other way and closes the
    // store before setting the size back to 0.
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "DAY.KDT");
    DataFile::forgetFile();
  }
  void TearDown() override {
    SampleStore::close();
    emsConfigure(0);
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetProcessingState();
    resetConfiguration();
  }
  fs::path file() const { return dir / "DAY.KDT"; }
  // The program's header for the configuration in effect, then the blocks.
  void writeDataFile(const std::string& blocks) {
    // A failed ASSERT leaves just this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(DataFile::create(), 0);
    // The stream is a temporary that closes at the end of the statement, so the blocks are in the
    // file before anything reads it. Append mode keeps the header in front of them.
    std::ofstream(file(), std::ios::binary | std::ios::app) << blocks;
  }
  TempDrive dir;
};

// A day at 1 s sampling: more than the store holds, with a note at 23:00,
// a calibration event and a write cut at the end.
TEST_F(DataReaderTest, ReadsAFileLargerThanTheStore) {
  std::strcpy(measurementSettings.measurementName, "Den");
  measurementSettings.samplingCode = SAMPLING_1S;
  measurementSettings.integrationTimeCode = 6;  // 1 h
  channels[0].kind = CHANNEL_PHYSICAL;
  std::strcpy(channels[0].name, "Teplota");
  programSettings.comPort = 2;
  constexpr int SAMPLES = 86400;
  std::string blocks;
  blocks.reserve(size_t(SAMPLES + 3) * DATA_FILE_BLOCK_BYTES);
  CalibrationEventRecord event{};
  event.kind = RECORD_CALIBRATION_EVENT;
  event.channel = 0;
  event.stamp = dayStamp(3600);
  event.alpha = 1.25f;
  for (int s = 0; s < SAMPLES; ++s) {
    const SampleRecord r = sampleAt(dayStamp(s), SAMPLING_1S, float(s));
    blocks += block(&r, sizeof r);
    // The event follows sample 3600 and the note sample 82800, which makes 86402 whole blocks in
    // the file.
    if (s == 3600) blocks += block(&event, sizeof event);
    if (s == 23 * 3600) {
      const NoteRecord n = noteAt(dayStamp(s), "Ve 23 hodin");
      blocks += block(&n, sizeof n);
    }
  }
  // The 40 extra bytes are less than a block: they have to show up as partBlockBytes and stay out
  // of wholeLength.
  ASSERT_NO_FATAL_FAILURE(writeDataFile(blocks + std::string(40, '\x01')));
  // Copied before the reset for the later comparison. With the globals back at their defaults, a
  // name such as "Den" can come from the file alone.
  const ConfigurationRecord written = configuration;
  resetConfiguration();

  HostFileSource host;
  std::string reason;
  ASSERT_TRUE(host.open(file().string(), reason)) << reason;
  DataRecords records;
  ASSERT_EQ(DataFile::loadFrom(host.source(), records), DATA_READ_OK);
  ASSERT_EQ(records.samples.size(), size_t(SAMPLES));
  EXPECT_EQ(records.samples.back().stationStamp, dayStamp(SAMPLES - 1));
  EXPECT_EQ(records.samples.back().values[3], float(SAMPLES - 1) + 0.75f);
  ASSERT_EQ(records.notes.size(), 1u);
  EXPECT_STREQ(records.notes[0].text, "Ve 23 hodin");
  EXPECT_EQ(records.notes[0].stamp, dayStamp(23 * 3600));
  ASSERT_EQ(records.calibrationEvents.size(), 1u);
  EXPECT_EQ(std::memcmp(&records.calibrationEvents[0], &event, sizeof event), 0);
  EXPECT_EQ(records.wholeLength, DATA_FILE_HEADER_BYTES + uint64_t(SAMPLES + 2) * 128);
  EXPECT_EQ(records.partBlockBytes, 40u);
  EXPECT_TRUE(records.partBlockTrails());
  // The file's own configuration, the stored program settings included,
  // and the globals untouched.
  EXPECT_STREQ(records.configuration.measurement.measurementName, "Den");
  EXPECT_EQ(records.configuration.measurement.integrationTimeCode, 6);
  EXPECT_EQ(records.configuration.program.comPort, 2);
  EXPECT_EQ(std::memcmp(records.configuration.channels, written.channels, sizeof written.channels),
            0);
  EXPECT_STREQ(measurementSettings.measurementName, "");
  EXPECT_EQ(programSettings.comPort, 0);

  // One integral record per hour, the last closed by the day's last sample.
  DataFile::computeIntegrals(records);
  ASSERT_EQ(records.integrals.size(), 24u);
  EXPECT_EQ(records.integrals[23].stamp, dayStamp(SAMPLES - 1));
  // Channel 0 runs from 0 to 3599 in the first hour, so its mean is 1799.5.
  EXPECT_FLOAT_EQ(records.integrals[0].values[0], 3599.0f / 2);

  // The program's load through the same reader stops at the store's limit.
  ASSERT_EQ(DataFile::load(), 0);
  EXPECT_TRUE(DataFile::loadStoppedFull);
  EXPECT_EQ(sampleCount, sampleCapacity);
  // The count and the newest time cover the whole file, although sampleCount stays at the
  // capacity. The event at 01:00 comes early enough to be kept.
  EXPECT_EQ(fileSampleCount, SAMPLES);
  EXPECT_EQ(newestSampleTime, records.samples.back().sampleTime);
  EXPECT_EQ(noteCount, 0);  // the note lies past the full region
  EXPECT_EQ(calibrationEventCount, 1);
  EXPECT_STREQ(measurementSettings.measurementName, "Den");
}

TEST_F(DataReaderTest, IntegralsMatchTheStoreRebuild) {
  // Every setting that changes the arithmetic, over a file that fits the store.
  struct Case {
    int16_t sampling;
    int16_t integration;
    int16_t mode;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {2, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sampling << "/" << c.integration << "/" << c.mode);
    measurementSettings.samplingCode = c.sampling;
    measurementSettings.integrationTimeCode = c.integration;
    measurementSettings.integral2Mode = c.mode;
    std::string blocks;
    // Seconds per sampling unit. At the longest step the last sample falls at (37 + 1099) * 60 =
    // 68160 s, still inside dayStamp's day.
    const int step = c.sampling == 0 ? 1 : c.sampling == 1 ? 10 : 60;
    for (int i = 0; i < 700; ++i) {
      // A gap, so that empty intervals are jumped over.
      const int second = 37 * step + (i < 300 ? i : i + 400) * step;
      const SampleRecord r = sampleAt(dayStamp(second), c.sampling, float(i % 17) - 3.5f);
      blocks += block(&r, sizeof r);
    }
    ASSERT_NO_FATAL_FAILURE(writeDataFile(blocks));
    MemorySource memory{fileText(file())};
    DataRecords records;
    ASSERT_EQ(DataFile::loadFrom(memory.source(), records), DATA_READ_OK);
    DataFile::computeIntegrals(records);
    // Negative means no sample yet; this keeps a start time from the previous case out of the
    // load.
    firstSampleTime = -1;
    ASSERT_EQ(DataFile::load(), 0);
    rebuildIntegrals();
    ASSERT_GT(integralCount, 2);
    ASSERT_EQ(records.integrals.size(), size_t(integralCount));
    // Compares whole 128-byte records, so both routes have to round alike and fill the unused
    // bytes alike.
    for (int16_t i = 0; i < integralCount; ++i)
      ASSERT_EQ(std::memcmp(&records.integrals[size_t(i)], integralSlot(i), 128), 0) << i;
  }
}

TEST_F(DataReaderTest, RefusedSources) {
  ASSERT_NO_FATAL_FAILURE(writeDataFile(""));
  const std::string good = fileText(file());
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t failAt;
    int16_t result;
    // The major version expected in the records even on refusal: 2 from a header that is merely
    // short or foreign, 0 where no header could be read.
    int major;
  } cases[] = {
      {"empty", "", UINT64_MAX, DATA_READ_NOT_DATA, 0},
      {"short header", good.substr(0, DATA_FILE_HEADER_BYTES - 1), UINT64_MAX, DATA_READ_NOT_DATA,
       2},
      {"foreign", "MZ" + good.substr(2), UINT64_MAX, DATA_READ_NOT_DATA, 2},
      {"other version", good.substr(0, 4) + "\x01\x07" + good.substr(6), UINT64_MAX,
       DATA_READ_OTHER_VERSION, 1},
      {"header unreadable", good, 100, DATA_READ_UNREADABLE, 0},
      {"blocks unreadable", good + std::string(128 * 300, '\x01'), DATA_FILE_HEADER_BYTES + 128,
       DATA_READ_UNREADABLE, 2},
      {"header alone", good, UINT64_MAX, DATA_READ_OK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource memory{c.bytes, c.failAt};
    DataRecords records;
    // Leftovers from an earlier read: loadFrom has to drop them whatever its result, and must not
    // keep blocks read before a failure.
    records.samples.resize(3);
    EXPECT_EQ(DataFile::loadFrom(memory.source(), records), c.result);
    EXPECT_TRUE(records.samples.empty());
    EXPECT_EQ(records.versionMajor, c.major);
    if (c.result == DATA_READ_OTHER_VERSION) {
      EXPECT_EQ(records.versionMinor, 7);
    }
  }
}

// Opening a FIFO for reading normally blocks until a writer appears, so the kind of file has to be
// settled without such a wait. The reason texts are compared word for word.
TEST_F(DataReaderTest, HostSourceRefusesWhatIsNotARegularFile) {
  const fs::path fifo = dir / "PIPE.KDT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir / "SUB.KDT");
  struct Case {
    fs::path path;
    const char* reason;
  } cases[] = {
      {fifo, "not a regular file (a FIFO)"},
      {"/dev/null", "not a regular file (a character device)"},
      {dir / "SUB.KDT", "not a regular file (a directory)"},
      {dir / "NONE.KDT", "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostFileSource host;
    std::string reason;
    EXPECT_FALSE(host.open(c.path.string(), reason));  // returns: a FIFO is not waited on
    EXPECT_EQ(reason, c.reason);
    EXPECT_FALSE(host.isOpen());
  }
}

}  // namespace
