/*
 * Checks the road from the in-memory sample store to a data file on an emulated DOS drive and back
 * again. Such a file is one header, which carries the measurement settings, followed by a grid of
 * 128-byte blocks with one record each. A test typically creates the file, fills store slots by
 * hand, appends them, then wipes part of the global state and loads the file to see what it
 * restores. The DOS name C:\TEST.KDT and the host path of the temporary directory lead to the same
 * file, so a test can damage or inspect it behind the program's back. Much of what is checked
 * hangs on two shared counters: samples between writtenSampleCount and sampleCount are still owed
 * to the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "support/program_state.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test a mounted drive C, an open store and the file name in the global settings. The
// helpers named add... fill the next free slot of the store and raise its counter, but write
// nothing to the file. The host-side helpers work on the file directly and leave the store and its
// counters alone.
class DataFileTest : public ::testing::Test, FreshProgramState {
 protected:
  void SetUp() override {
    dir.mount('C');
    // The code is stored plus one, so that 0 can mean "no critical error" even though 0 is itself
    // a possible code. Tests that provoke a failure expect to find 0 here afterwards.
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    criticalErrorCode = 0;
    // The store takes its space from this memory, so the size has to be set before the store is
    // opened.
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    std::strcpy(dataFileDirectory, "C:\\");
    std::strcpy(dataFileName, "TEST.KDT");
  }
  void TearDown() override {
    // The store is closed while its memory still exists; only then is the memory taken away.
    SampleStore::close();
    emsConfigure(0);
    // A test that stops at a failed ASSERT never reaches its own clean-up, so the drive is made
    // ready again here.
    dosSetDriveNotReady('C', false);
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
  }

  fs::path file() const { return dir / "TEST.KDT"; }
  // Reads through the host, not through the DOS layer, so it works even while the emulated drive
  // is unready. A missing file gives an empty vector.
  Bytes fileBytes() const {
    std::ifstream in(file(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void writeFile(const Bytes& bytes) const {
    std::ofstream out(file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void appendHost(const void* data, size_t n) const {
    std::ofstream out(file(), std::ios::binary | std::ios::app);
    out.write(static_cast<const char*>(data), std::streamsize(n));
  }

  // Shared by the whole class and never set back, so no two samples from addSample() carry the
  // same time within one run. A record left over from an earlier test cannot pass for a new one.
  static int32_t nextTime;
  // A sample in the store with values that name it.
  static SampleRecord& addSample() {
    // The slot at sampleCount is the first free one. There is no check against the capacity, so
    // the caller must stay below it.
    SampleRecord& r = *sampleSlot(sampleCount);
    // Clears padding and unused fields as well, because whole records are later compared byte by
    // byte.
    std::memset(&r, 0, sizeof r);
    r.kind = RECORD_SAMPLE;
    r.stationStamp = 0x12345678u + uint32_t(sampleCount);
    r.sampleTime = nextTime++;
    // Steps of 1/32 are exact in binary: at time 1000 the second value is 1000.03125. Each value
    // thus tells both its sample and its channel.
    for (int j = 0; j < CHANNEL_COUNT; ++j) r.values[j] = float(r.sampleTime) + j / 32.0f;
    ++sampleCount;
    return r;
  }
  // The pointer returned leads into the store itself, so a later load may overwrite what it points
  // to. Copy the note first if it is needed after that.
  static NoteRecord* addNote(const char* text) {
    NoteRecord* n = noteSlot(noteCount);
    std::memset(n, 0, sizeof *n);
    n->kind = RECORD_NOTE;
    n->stamp = 0xABCD0000u + uint32_t(noteCount);
    // Copies one byte less than the field holds; the cleared last byte then ends even a text that
    // is too long.
    std::strncpy(n->text, text, NOTE_TEXT_BYTES - 1);
    ++noteCount;
    return n;
  }
  // As with a note, the pointer is into the store. The fields get distinct non-zero values so that
  // a lost or shifted one shows in a byte comparison.
  static CalibrationEventRecord* addEvent(int16_t channel) {
    CalibrationEventRecord* e = calibrationEventSlot(calibrationEventCount);
    std::memset(e, 0, sizeof *e);
    e->kind = RECORD_CALIBRATION_EVENT;
    e->coefficientsByHand = 1;
    e->channel = channel;
    e->stamp = 0x55550000u;
    e->alpha = 1.5f;
    e->beta = -2;
    e->points[3] = 7;
    ++calibrationEventCount;
    return e;
  }
  // Loads the file into a store whose old state would show if kept.
  static int16_t reload() {
    SampleStore::layout(0, 0);
    // No test expects 999 samples, so a load that failed to restart the count would be noticed.
    sampleCount = 999;
    return DataFile::load();
  }
  static void expectSampleTimes(const std::vector<int32_t>& times) {
    // A failed ASSERT leaves just this helper, not the calling test; it does keep the loop from
    // reading slots that were never filled.
    ASSERT_EQ(sampleCount, int16_t(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
      EXPECT_EQ(sampleSlot(int16_t(i))->sampleTime, times[i]) << i;
  }

  TempDrive dir;
};

int32_t DataFileTest::nextTime = 1000;

TEST_F(DataFileTest, CreateWritesTheImageAndResetsTheStore) {
  measurementSettings.samplingCode = 2;
  measurementSettings.integrationTimeCode = 0;
  // Equal, non-zero counters stand for an earlier measurement that was fully written. Creating a
  // file must bring both back to zero, or the next append would start at the wrong sample.
  sampleCount = 5;
  writtenSampleCount = 5;
  ASSERT_EQ(DataFile::create(), 0);
  Bytes b = fileBytes();
  ASSERT_EQ(b.size(), DATA_FILE_HEADER_BYTES);
  // Four letters of signature, then the version in two bytes, here 2.3.
  EXPECT_EQ(std::memcmp(b.data(), "KVOR\x02\x03", 6), 0);
  EXPECT_EQ(sampleCount, 0);
  EXPECT_EQ(writtenSampleCount, 0);
  // The capacity comes out in whole memory pages: 7552 samples of 128 bytes fill exactly 59 pages
  // of 16 KB.
  EXPECT_EQ(sampleCapacity, 7552);
  EXPECT_EQ(DataFile::appendSamples(), 0);  // nothing to do
  EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES);
}

TEST_F(DataFileTest, RecordsRoundTripInTheOrderTheyArose) {
  measurementSettings.samplingCode = 1;
  measurementSettings.integrationTimeCode = 3;
  ASSERT_EQ(DataFile::create(), 0);
  for (int i = 0; i < 5; ++i) addSample();
  // Writes the five samples before the note exists. Samples reach the file only when an append is
  // called, so this call fixes their place ahead of the note.
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(writtenSampleCount, 5);
  NoteRecord* note = addNote("poznamka");
  // A note takes 64 bytes but its block 128. Copying a full block straight from the slot would
  // drag the next slot along, and the 0xEE bytes would give that away.
  std::memset(noteSlot(1), 0xEE, sizeof(NoteRecord));  // a neighbour that must not leak
  ASSERT_EQ(DataFile::appendRecord(note), 0);
  CalibrationEventRecord* event = addEvent(7);
  std::memset(calibrationEventSlot(1), 0xEE, sizeof(CalibrationEventRecord));
  ASSERT_EQ(DataFile::appendRecord(event), 0);
  for (int i = 0; i < 3; ++i) addSample();
  // Five samples are already marked as written, so this append adds just the last three.
  ASSERT_EQ(DataFile::appendSamples(), 0);

  Bytes b = fileBytes();
  // Five samples, a note, an event and three samples make ten blocks.
  ASSERT_EQ(b.size(), DATA_FILE_HEADER_BYTES + 10 * 128);
  const uint8_t* noteBlock = b.data() + DATA_FILE_HEADER_BYTES + 5 * 128;
  const uint8_t* eventBlock = noteBlock + 128;
  EXPECT_EQ(std::memcmp(noteBlock, note, 64), 0);
  EXPECT_EQ(std::memcmp(eventBlock, event, 32), 0);
  // The rest of a block behind a shorter record must be zero: from byte 64 for a note, from byte
  // 32 for an event.
  for (int k = 64; k < 128; ++k) ASSERT_EQ(noteBlock[k], 0) << k;
  for (int k = 32; k < 128; ++k) ASSERT_EQ(eventBlock[k], 0) << k;

  // The load reuses the very slots that the note and event pointers lead to, so copies are taken
  // now; otherwise the comparison below would set the loaded data against itself.
  std::vector<SampleRecord> samples;
  for (int16_t i = 0; i < sampleCount; ++i) samples.push_back(*sampleSlot(i));
  NoteRecord savedNote = *note;
  CalibrationEventRecord savedEvent = *event;
  // These three are put wrong on purpose; the load has to set them right from the header and the
  // first sample.
  measurementSettings.samplingCode = 0;
  firstSampleTime = -1;
  sampleValuesValid = 0;
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(measurementSettings.samplingCode, 1);
  EXPECT_EQ(measurementSettings.integrationTimeCode, 3);
  ASSERT_EQ(sampleCount, 8);
  EXPECT_EQ(noteCount, 1);
  EXPECT_EQ(calibrationEventCount, 1);
  // What came from the file counts as written, so a later append does not store it a second time.
  EXPECT_EQ(writtenSampleCount, 8);
  EXPECT_EQ(sampleValuesValid, 1);
  EXPECT_EQ(firstSampleTime, samples[0].sampleTime);
  for (int16_t i = 0; i < 8; ++i)
    EXPECT_EQ(std::memcmp(sampleSlot(i), &samples[size_t(i)], 128), 0) << i;
  EXPECT_EQ(std::memcmp(noteSlot(0), &savedNote, 64), 0);
  EXPECT_EQ(std::memcmp(calibrationEventSlot(0), &savedEvent, 32), 0);
}

TEST_F(DataFileTest, UnknownKindsAreSkipped) {
  ASSERT_EQ(DataFile::create(), 0);
  uint8_t block[128] = {};
  // None of these kinds stands for a record the load keeps. Such a block is passed over and the
  // load goes on, which the sample placed behind them proves.
  const uint8_t kinds[] = {0, 4, 255};
  for (uint8_t k : kinds) {
    block[0] = k;
    appendHost(block, sizeof block);
  }
  SampleRecord& s = addSample();
  appendHost(&s, sizeof s);
  ASSERT_EQ(reload(), 0);
  expectSampleTimes({s.sampleTime});
  EXPECT_EQ(noteCount + calibrationEventCount, 0);
}

TEST_F(DataFileTest, EmptyFileLoadsAndKeepsFirstSampleTime) {
  ASSERT_EQ(DataFile::create(), 0);
  // With no sample in the file there is nothing to derive this time from, so the value set before
  // the load has to survive it, while the written count drops from 50 to 0.
  firstSampleTime = 777;
  writtenSampleCount = 50;
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(sampleCount + noteCount + calibrationEventCount, 0);
  EXPECT_EQ(firstSampleTime, 777);
  EXPECT_EQ(writtenSampleCount, 0);
}

TEST_F(DataFileTest, FilesWithoutAValidHeaderFail) {
  ASSERT_EQ(DataFile::load(), 1);  // missing
  EXPECT_EQ(criticalErrorCode, 0);
  // Shorter than a header, and without the signature.
  writeFile(Bytes(100, 0));
  EXPECT_EQ(DataFile::load(), 1);
  ASSERT_EQ(DataFile::create(), 0);
  Bytes b = fileBytes();
  // Everything else in the file stays valid, so the refusal can come from this one version byte
  // alone.
  b[5] = 2;  // version 2.2
  writeFile(b);
  EXPECT_EQ(DataFile::load(), 1);
  // The directory does not exist. Creating and appending must both report it by returning 1 and
  // leave no critical error behind.
  std::strcpy(dataFileDirectory, "C:\\NOWHERE\\");
  EXPECT_EQ(DataFile::create(), 1);
  EXPECT_EQ(DataFile::appendRecord(addNote("x")), 1);
  EXPECT_EQ(criticalErrorCode, 0);
}

TEST_F(DataFileTest, AFullRegionEndsTheLoad) {
  emsConfigure(0);
  SampleStore::close();
  // A smaller memory gives a store that a test can fill to the last slot.
  emsConfigure(64);
  ASSERT_EQ(SampleStore::open(), 0);
  measurementSettings.samplingCode = 0;
  measurementSettings.integrationTimeCode = 6;
  ASSERT_EQ(DataFile::create(), 0);
  // 55 pages of 16 KB with 128 samples each. The loop below writes exactly this many, so the
  // sample after it is the first without a slot.
  ASSERT_EQ(sampleCapacity, 7040);
  Bytes blocks;
  // Pads a record with zeros to a full block, as the file requires; a record longer than 128 bytes
  // would overrun the buffer.
  auto put = [&](const void* r, size_t n) {
    uint8_t block[128] = {};
    std::memcpy(block, r, n);
    blocks.insert(blocks.end(), block, block + 128);
  };
  SampleRecord s = {};
  s.kind = RECORD_SAMPLE;
  for (int i = 0; i < 7040; ++i) {
    s.sampleTime = 5000 + i;
    put(&s, sizeof s);
    // This note lies among the samples and fits, so the load must keep it and carry on.
    if (i == 100) {
      NoteRecord n = {};
      n.kind = RECORD_NOTE;
      put(&n, sizeof n);
    }
  }
  s.sampleTime = 99999;
  put(&s, sizeof s);  // does not fit
  NoteRecord n = {};
  n.kind = RECORD_NOTE;
  put(&n, sizeof n);  // would fit, but the load has ended
  appendHost(blocks.data(), blocks.size());
  // Running out of room is not an error: the load still returns 0 and reports the surplus through
  // holdsMoreThanStore().
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(sampleCount, 7040);
  EXPECT_EQ(noteCount, 1);
  for (int16_t i = 0; i < 7040; ++i) ASSERT_EQ(sampleSlot(i)->sampleTime, 5000 + i) << i;
  EXPECT_TRUE(DataFile::holdsMoreThanStore());
  // The time of the sample that found no slot. The newest time is thus taken from the file, not
  // from the last sample held.
  EXPECT_EQ(newestSampleTime, 99999);
}

// A full note region ends the load in the middle of a page of samples: the
// samples before the note that did not fit stay, the later ones are counted.
TEST_F(DataFileTest, AFullNoteRegionEndsTheLoadWithinAPage) {
  ASSERT_EQ(DataFile::create(), 0);
  Bytes blocks;
  auto put = [&](const void* r, size_t n) {
    uint8_t block[128] = {};
    std::memcpy(block, r, n);
    blocks.insert(blocks.end(), block, block + 128);
  };
  SampleRecord s = {};
  s.kind = RECORD_SAMPLE;
  NoteRecord n = {};
  n.kind = RECORD_NOTE;
  // Fills the note region exactly, so the next note is the one that ends the load.
  for (int i = 0; i < NOTE_LIMIT; ++i) put(&n, sizeof n);
  for (int i = 0; i < 50; ++i) {
    s.sampleTime = 100 + i;
    put(&s, sizeof s);
    // Stands behind the tenth sample, so times 100 to 109 are kept and 110 to 149 are not.
    if (i == 9) put(&n, sizeof n);  // one note too many
  }
  appendHost(blocks.data(), blocks.size());
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(noteCount, NOTE_LIMIT);
  ASSERT_EQ(sampleCount, 10);
  for (int16_t i = 0; i < 10; ++i) EXPECT_EQ(sampleSlot(i)->sampleTime, 100 + i);
  EXPECT_TRUE(DataFile::holdsMoreThanStore());
  // The last of the fifty samples, 100 + 49, although the store stops at 109.
  EXPECT_EQ(newestSampleTime, 149);
}

TEST_F(DataFileTest, TruncatedFilesLoadTheirWholeBlocksAndContinueOnTheGrid) {
  ASSERT_EQ(DataFile::create(), 0);
  std::vector<int32_t> times;
  for (int i = 0; i < 6; ++i) {
    if (i == 2) {
      // Appended after two samples, so the note becomes block 2.
      ASSERT_EQ(DataFile::appendRecord(addNote("n")), 0);
    }
    times.push_back(addSample().sampleTime);
    // One append for each sample keeps the blocks in the order of the loop.
    ASSERT_EQ(DataFile::appendSamples(), 0);
  }
  const Bytes full = fileBytes();
  ASSERT_EQ(full.size(), DATA_FILE_HEADER_BYTES + 7 * 128);
  // Bytes left over after the last whole block: none, a single one, half a block, and all but one.
  const uint32_t offsets[] = {0, 1, 64, 127};
  for (uint32_t blocks = 0; blocks <= 7; ++blocks)
    for (uint32_t extra : offsets) {
      uint32_t cut = DATA_FILE_HEADER_BYTES + blocks * 128 + extra;
      // With all seven blocks present only the cut without extra bytes lies within the file.
      if (cut > full.size()) continue;
      SCOPED_TRACE(testing::Message() << "cut at " << cut);
      writeFile(Bytes(full.begin(), full.begin() + cut));
      // Example: three blocks and 64 bytes give two samples and one note; the 64 bytes are
      // ignored.
      ASSERT_EQ(reload(), 0);
      // Blocks 0, 1 are samples, block 2 the note, blocks 3..6 samples.
      uint32_t samples = blocks <= 2 ? blocks : blocks - 1;
      EXPECT_EQ(sampleCount, int16_t(samples));
      EXPECT_EQ(noteCount, blocks >= 3 ? 1 : 0);
      // If the counters differed here, the append below would write old samples again or skip the
      // new one.
      EXPECT_EQ(writtenSampleCount, sampleCount);
      // The measurement goes on: the next sample lands on the grid.
      int32_t t = addSample().sampleTime;
      ASSERT_EQ(DataFile::appendSamples(), 0);
      // The new block takes the place of the torn bytes. Were it put behind them, every later
      // record would sit off the grid and be misread.
      EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES + (blocks + 1) * 128);
      ASSERT_EQ(reload(), 0);
      std::vector<int32_t> expected(times.begin(), times.begin() + samples);
      expected.push_back(t);
      expectSampleTimes(expected);
    }
}

TEST_F(DataFileTest, AHeaderCutShortIsWrittenAgainBeforeAppending) {
  measurementSettings.samplingCode = 1;
  ASSERT_EQ(DataFile::create(), 0);
  Bytes header = fileBytes();
  // The signature is there but the settings are incomplete, so the load must refuse the file.
  writeFile(Bytes(header.begin(), header.begin() + 1000));
  EXPECT_EQ(DataFile::load(), 1);
  int32_t t = addSample().sampleTime;
  // The append finds a header too short to use and writes a whole one from the current settings
  // before the sample, so the block starts where a load looks for it.
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES + 128);
  // A different value, so that the 1 expected after the load can only come from the rewritten
  // header.
  measurementSettings.samplingCode = 0;
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(measurementSettings.samplingCode, 1);
  expectSampleTimes({t});
}

TEST_F(DataFileTest, DriveNotReadyLosesNothingAndDuplicatesNothing) {
  ASSERT_EQ(DataFile::create(), 0);
  std::vector<int32_t> times;
  for (int i = 0; i < 3; ++i) times.push_back(addSample().sampleTime);
  dosSetDriveNotReady('C', true);
  EXPECT_EQ(DataFile::appendSamples(), 1);
  EXPECT_EQ(criticalErrorCode, 0);
  // A failed append must not move this counter: it is what makes the next append offer the same
  // three samples again.
  EXPECT_EQ(writtenSampleCount, 0);
  // Unlike samples, a record handed to a failed call is not caught up later; no block for it
  // appears in the file.
  EXPECT_EQ(DataFile::appendRecord(addNote("lost")), 1);
  EXPECT_EQ(criticalErrorCode, 0);
  // A load that cannot read the file must leave the samples in the store, since they are still to
  // be written.
  EXPECT_EQ(DataFile::load(), 1);
  EXPECT_EQ(criticalErrorCode, 0);
  dosSetDriveNotReady('C', false);
  EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES);
  for (int i = 0; i < 2; ++i) times.push_back(addSample().sampleTime);
  // Writes the three samples held back and the two new ones in one go, each once.
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(writtenSampleCount, 5);
  ASSERT_EQ(reload(), 0);
  expectSampleTimes(times);
}

// The appends keep the file open; whatever happens to the file or its drive
// between two of them, the second lands in the file the path names.
TEST_F(DataFileTest, AFileKeptOpenFollowsWhatBecameOfItsPath) {
  enum Change { REMOVED, DRIVE_REMAPPED, NOT_READY_FOR_ONE_APPEND, FILES_RESET };
  struct Case {
    Change change;
    const char* name;
    size_t blocksInFile;  // after the second append
  };
  const Case cases[] = {
      {REMOVED, "file removed", 1},
      {DRIVE_REMAPPED, "drive mapped elsewhere", 1},
      {NOT_READY_FOR_ONE_APPEND, "drive not ready once", 2},
      {FILES_RESET, "files reset, handle reused", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so no data file from an earlier one can be found on it.
    TempDrive other("other");
    dir.mount('C');
    ASSERT_EQ(DataFile::create(), 0);
    const int32_t firstTime = addSample().sampleTime;
    ASSERT_EQ(DataFile::appendSamples(), 0);
    uint16_t stranger = 0;
    switch (c.change) {
      case REMOVED:
        // On a POSIX host a file can be deleted while open, and writes to the old handle would
        // still succeed and be lost. The path has to be looked at again. One block results, as the
        // first sample already counts as written.
        fs::remove(file());
        break;
      case DRIVE_REMAPPED:
        dosMapDrive('C', other.c_str());
        break;
      case NOT_READY_FOR_ONE_APPEND:
        dosSetDriveNotReady('C', true);
        addSample();
        EXPECT_EQ(DataFile::appendSamples(), 1);
        EXPECT_EQ(writtenSampleCount, 1);
        dosSetDriveNotReady('C', false);
        // Takes back the sample whose append failed, so that the file ends up with just the first
        // and the second.
        --sampleCount;
        break;
      case FILES_RESET:
        dosResetFiles();
        dosMapDrive('C', dir.c_str());
        // The new file may get the handle number the data file had. An append that trusted the old
        // number would write its sample in here, which the size check for STRANGER.BIN would show.
        ASSERT_EQ(dosCreate("C:\\STRANGER.BIN", 0, stranger), DOS_OK);
        break;
    }
    criticalErrorCode = 0;
    const int32_t secondTime = addSample().sampleTime;
    ASSERT_EQ(DataFile::appendSamples(), 0);
    const fs::path shown = c.change == DRIVE_REMAPPED ? other / "TEST.KDT" : file();
    EXPECT_EQ(fs::file_size(shown), DATA_FILE_HEADER_BYTES + c.blocksInFile * 128);
    if (c.change == FILES_RESET) {
      EXPECT_EQ(fs::file_size(dir / "STRANGER.BIN"), 0u);
      dosClose(stranger);
    }
    if (c.change == DRIVE_REMAPPED) dosMapDrive('C', dir.c_str());
    // In the two cases left out the first sample is not in the file the path now names.
    if (c.change != DRIVE_REMAPPED && c.change != REMOVED) {
      ASSERT_EQ(reload(), 0);
      expectSampleTimes({firstTime, secondTime});
    }
    // The next case must inherit neither the kept file nor the samples and counters of this one.
    DataFile::forgetFile();
    SampleStore::reset();
  }
}

TEST_F(DataFileTest, ABlockAFailedWriteLeftBehindIsWrittenOnce) {
  ASSERT_EQ(DataFile::create(), 0);
  std::vector<int32_t> times;
  for (int i = 0; i < 3; ++i) times.push_back(addSample().sampleTime);
  ASSERT_EQ(DataFile::appendSamples(), 0);
  // The next write reached the disk although the call failed, and a further
  // one was torn.
  SampleRecord& s = addSample();
  times.push_back(s.sampleTime);
  // The store still counts this sample as unwritten although its block is in the file, followed by
  // 50 bytes of another. The append must come out at four blocks: no second copy and no torn tail.
  appendHost(&s, sizeof s);
  appendHost(&s, 50);
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES + 4 * 128);
  ASSERT_EQ(reload(), 0);
  expectSampleTimes(times);
}

TEST_F(DataFileTest, AMissingFileIsMadeAgainWithItsHeader) {
  measurementSettings.samplingCode = 2;
  ASSERT_EQ(DataFile::create(), 0);
  addSample();
  addSample();
  ASSERT_EQ(DataFile::appendSamples(), 0);
  fs::remove(file());
  std::vector<int32_t> times;
  for (int i = 0; i < 2; ++i) times.push_back(addSample().sampleTime);
  // The first two samples are marked as written and are not brought back; the new file holds a
  // header and the two taken after the removal.
  ASSERT_EQ(DataFile::appendSamples(), 0);
  EXPECT_EQ(fileBytes().size(), DATA_FILE_HEADER_BYTES + 2 * 128);
  measurementSettings.samplingCode = 0;
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(measurementSettings.samplingCode, 2);
  expectSampleTimes(times);

  fs::remove(file());
  // A note has to bring the header back just as samples do, otherwise the load below would refuse
  // the file.
  ASSERT_EQ(DataFile::appendRecord(addNote("po smazani")), 0);
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(noteCount, 1);
  EXPECT_STREQ(noteSlot(0)->text, "po smazani");
}

TEST_F(DataFileTest, SamplesGoToTheFileByTheFlushPeriod) {
  const struct {
    // The code is the sampling code, the period the number of samples gathered before they are
    // written: 30, 3 or 1.
    int16_t code;
    int period;
  } cases[] = {{0, 30}, {1, 3}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    measurementSettings.samplingCode = c.code;
    ASSERT_EQ(DataFile::create(), 0);
    // Left over from the case before, this counter would shift the first write.
    fileFlushCounter = 0;
    firstSampleTime = -1;
    int32_t t0 = 2000000;
    // Two full periods, to see that counting starts afresh after the first write.
    for (int k = 1; k <= 2 * c.period; ++k) {
      stationTimeStamp = stampFromSampleTime(t0 + k, c.code);
      processSample();
      // Integer division rounds down to whole periods: with period 3 and k = 5 it gives 5 / 3 * 3
      // = 3, so two samples still wait in the store.
      EXPECT_EQ(writtenSampleCount, k / c.period * c.period) << k;
    }
  }
}

TEST_F(DataFileTest, HeaderRewriteKeepsRecordsDateAndTime) {
  ASSERT_EQ(DataFile::create(), 0);
  for (int i = 0; i < 3; ++i) addSample();
  ASSERT_EQ(DataFile::appendSamples(), 0);
  uint16_t handle = 0;
  ASSERT_EQ(dosOpen("C:\\TEST.KDT", DOS_OPEN_READWRITE, handle), DOS_OK);
  // DOS packing: years since 1980 from bit 9, month from bit 5, then the day; hours from bit 11,
  // minutes from bit 5, then seconds halved, so the 6 means 12 seconds.
  const uint16_t date = uint16_t((2001 - 1980) << 9 | 2 << 5 | 3),
                 time = uint16_t(4 << 11 | 5 << 5 | 6);
  ASSERT_EQ(dosSetFileTime(handle, date, time), DOS_OK);
  ASSERT_EQ(dosClose(handle), DOS_OK);
  Bytes before = fileBytes();
  std::strcpy(measurementSettings.measurementName, "JINE");
  ASSERT_EQ(rewriteConfigurationBlock(dataFileDirectory, dataFileName), 0);
  Bytes after = fileBytes();
  ASSERT_EQ(after.size(), before.size());
  // The name follows the six bytes of signature and version. Five bytes are compared so that the
  // closing zero is included.
  EXPECT_EQ(std::memcmp(after.data() + 6, "JINE", 5), 0);
  EXPECT_TRUE(std::equal(before.begin() + DATA_FILE_HEADER_BYTES, before.end(),
                         after.begin() + DATA_FILE_HEADER_BYTES));
  ASSERT_EQ(dosOpen("C:\\TEST.KDT", DOS_OPEN_READ, handle), DOS_OK);
  uint16_t d = 0, t = 0;
  ASSERT_EQ(dosGetFileTime(handle, d, t), DOS_OK);
  dosClose(handle);
  // Rewriting the header writes to the file, which would normally renew its time; the old stamp
  // must be put back.
  EXPECT_EQ(d, date);
  EXPECT_EQ(t, time);
  ASSERT_EQ(reload(), 0);
  EXPECT_EQ(sampleCount, 3);
}

}  // namespace
