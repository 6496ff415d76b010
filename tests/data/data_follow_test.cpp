/*
 * Checks a follower that watches a data file while another program writes it, and tells what
 * became of it. Each test builds file contents as strings, a header made by the program itself
 * plus hand-made blocks, and changes the file through the host as a measurement would. The
 * follower is opened once, then wait() and next() are called in turn, and each step is compared
 * with the records delivered beside it. The whole suite runs twice, once with file notifications
 * and once with polling, and both must tell the same story.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/config.h"
#include "data/data_file.h"
#include "data/data_follow.h"
#include "data/processing.h"
#include "platform/files.h"
#include "support/temp_drive.h"
#include "ui/system.h"

namespace fs = std::filesystem;

namespace {

// The program's header for a measurement of the given name.
std::string headerFor(const TempDrive& dir, const char* name, const char* channelName = "Teplota") {
  // Starts from a known configuration, so that two headers differ only through the arguments given
  // here. The global configuration stays changed afterwards.
  resetConfiguration();
  std::strcpy(measurementSettings.measurementName, name);
  std::strcpy(channels[0].name, channelName);
  channels[0].kind = CHANNEL_PHYSICAL;
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "HEAD.KDT");
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(DataFile::create(), 0);
  // The file is kept open after create(); letting go of it keeps a later call from working on this
  // one.
  DataFile::forgetFile();
  return fileText(dir / "HEAD.KDT");
}

std::string sampleBlock(int32_t time) {
  SampleRecord r{};
  r.kind = RECORD_SAMPLE;
  r.stationStamp = 0x5A000000u + uint32_t(time);
  r.sampleTime = time;
  // Derived from the time, so that samples differ in their values too.
  r.values[0] = float(time) / 2;
  // Zero bytes fill whatever the record leaves of the block; the record must not be longer than a
  // block.
  std::string b(DATA_FILE_BLOCK_BYTES, '\0');
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

// The text is cut to leave room for its closing zero, which the cleared record supplies.
std::string noteBlock(const char* text) {
  NoteRecord n{};
  n.kind = RECORD_NOTE;
  n.stamp = 0x5B000000u;
  std::strncpy(n.text, text, NOTE_TEXT_BYTES - 1);
  std::string b(DATA_FILE_BLOCK_BYTES, '\0');
  std::memcpy(b.data(), &n, sizeof n);
  return b;
}

// The times rise by one from the first: samples(100, 2) gives blocks for 100 and 101, and a count
// of 0 gives an empty string.
std::string samples(int32_t first, int count) {
  std::string blocks;
  for (int i = 0; i < count; ++i) blocks += sampleBlock(first + i);
  return blocks;
}

// What the program does to a data file: whole blocks appended, a block cut
// short, the file made again.
struct GrowingFile {
  fs::path path;
  void append(const std::string& bytes) const {
    // The temporary stream closes at the end of the statement, so the bytes are visible to the
    // follower when this returns.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  }
  // Empties and refills the same file; it does not replace it by another of that name, which one
  // test does by renaming.
  void rewrite(const std::string& bytes) const {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The header rewritten in place, the blocks kept.
  void rewriteHeader(const std::string& header) const {
    // Opening for both reading and writing keeps the contents. The file must exist, and the header
    // must be as long as the old one or it would run into the blocks.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.write(header.data(), std::streamsize(header.size()));
  }
};

// The parameter is true for polling and false for notifications.
class DataFollowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir.mount('C');
    dosSetCriticalErrorHandler([](uint8_t code) { criticalErrorCode = int16_t(code + 1); });
    header = headerFor(dir, "Kotel");
  }
  void TearDown() override {
    dosSetCriticalErrorHandler(nullptr);
    dosResetFiles();
    resetConfiguration();
  }
  bool polling() const { return GetParam(); }
  // The next step that is not NOTHING, looking as a follower's loop does.
  FollowStep nextChange(DataFollower& f, DataRecords& records) {
    // Bounded, so that a follower that never notices the change fails the test instead of hanging
    // it: 200 rounds of 50 ms are about ten seconds.
    for (int i = 0; i < 200; ++i) {
      f.wait(50);
      // Looks whatever wait() returned, so a missed wake-up costs time but not the change.
      const FollowStep step = f.next(records);
      // A changed configuration can arrive with the kind FOLLOW_NOTHING, hence the second
      // condition.
      if (step.kind != FOLLOW_NOTHING || step.configurationChanged) return step;
    }
    return FollowStep{};
  }
  TempDrive dir;
  std::string header;
  // Uses dir, so it has to be declared after it: members are initialised in the order of
  // declaration.
  GrowingFile file{dir / "RUN.KDT"};
};

TEST_P(DataFollowTest, YieldsTheWholeBlocksAsTheyAreAppended) {
  file.rewrite(header + samples(100, 2));
  DataFollower f;
  DataRecords records;
  std::string reason;
  ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_OK) << reason;
  EXPECT_EQ(f.polling(), polling());
  // Polling has no descriptor to wait on, which shows as a negative number.
  EXPECT_EQ(f.descriptor() < 0, polling());
  ASSERT_EQ(records.samples.size(), 2u);
  EXPECT_STREQ(records.configuration.measurement.measurementName, "Kotel");
  // Opening has already delivered the two samples, so they must not come again as news.
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  EXPECT_FALSE(f.wait(0));

  // Another file in the same directory is no change of this one.
  std::ofstream(dir / "OTHER.KDT") << "x";
  EXPECT_FALSE(f.wait(0));

  file.append(samples(102, 3) + noteBlock("Start"));
  // Polling sees the new length at once, while a notification is given up to five seconds to
  // arrive.
  EXPECT_TRUE(f.wait(polling() ? 0 : 5000));
  FollowStep step = f.next(records);
  EXPECT_EQ(step.kind, FOLLOW_RECORDS);
  EXPECT_FALSE(step.configurationChanged);
  // Three and not five: each step replaces the records with the new ones instead of adding to
  // them.
  ASSERT_EQ(records.samples.size(), 3u);
  EXPECT_EQ(records.samples[0].sampleTime, 102);
  EXPECT_EQ(records.samples[2].sampleTime, 104);
  ASSERT_EQ(records.notes.size(), 1u);
  EXPECT_STREQ(records.notes[0].text, "Start");
  // Two blocks from the opening and four appended now.
  EXPECT_EQ(records.wholeLength, header.size() + 6 * 128);

  // A block cut short waits until it is whole.
  const std::string next = sampleBlock(105);
  // 60 of 128 bytes: no record yet, just a count of the bytes waiting. The other 68 complete it.
  file.append(next.substr(0, 60));
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  EXPECT_TRUE(records.samples.empty());
  EXPECT_EQ(records.partBlockBytes, 60u);
  file.append(next.substr(60));
  step = nextChange(f, records);
  EXPECT_EQ(step.kind, FOLLOW_RECORDS);
  ASSERT_EQ(records.samples.size(), 1u);
  EXPECT_EQ(records.samples[0].sampleTime, 105);
  EXPECT_EQ(records.partBlockBytes, 0u);
}

TEST_P(DataFollowTest, NoticesANewMeasurementInTheSameFile) {
  const std::string otherName = headerFor(dir, "Turbina");
  struct Case {
    const char* what;
    // Lambdas without captures fit a plain function pointer, so each case carries its own way of
    // changing the file.
    void (*change)(const GrowingFile& file, const std::string& header, const std::string& other);
    int32_t firstTime;
    size_t count;
  } cases[] = {
      {"made again, shorter",
       [](const GrowingFile& f, const std::string& h, const std::string&) {
         // Four blocks become two, so the file is shorter than what was already read.
         f.rewrite(h + samples(900, 2));
       },
       900, 2},
      {"made again and grown past the point read",
       [](const GrowingFile& f, const std::string& h, const std::string&) {
         // Four blocks become nine. By length alone this could pass for five appended blocks, yet
         // all nine must be delivered as a new measurement.
         f.rewrite(h + samples(900, 9));
       },
       900, 9},
      {"another measurement, as long",
       [](const GrowingFile& f, const std::string&, const std::string& o) {
         // Length and sample blocks stay the same; the header alone tells the two apart.
         f.rewrite(o + samples(100, 4));
       },
       100, 4},
      {"replaced under its name",
       [](const GrowingFile& f, const std::string& h, const std::string&) {
         // Written under another name and moved over the old one, so the path now leads to a
         // different file while the old one may still be open.
         const fs::path fresh = f.path.string() + ".new";
         std::ofstream(fresh, std::ios::binary) << h + samples(700, 5);
         fs::rename(fresh, f.path);
       },
       700, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file.rewrite(header + samples(100, 4));
    DataFollower f;
    DataRecords records;
    std::string reason;
    ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_OK) << reason;
    c.change(file, header, otherName);
    const FollowStep step = nextChange(f, records);
    EXPECT_EQ(step.kind, FOLLOW_NEW_MEASUREMENT);
    // The records hold the new measurement from its first block, not from the point reached in the
    // old one.
    ASSERT_EQ(records.samples.size(), c.count);
    EXPECT_EQ(records.samples[0].sampleTime, c.firstTime);
    // Then it follows the new one.
    file.append(samples(2000, 1));
    EXPECT_EQ(nextChange(f, records).kind, FOLLOW_RECORDS);
    ASSERT_EQ(records.samples.size(), 1u);
    EXPECT_EQ(records.samples[0].sampleTime, 2000);
  }
}

TEST_P(DataFollowTest, AConfigurationSavedWhileMeasuringIsNoNewMeasurement) {
  file.rewrite(header + samples(100, 3));
  DataFollower f;
  DataRecords records;
  std::string reason;
  ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_OK) << reason;
  // The measurement keeps its name and only a channel name changes, so the follower must hold its
  // place in the file.
  file.rewriteHeader(headerFor(dir, "Kotel", "Vzduch"));
  FollowStep step = nextChange(f, records);
  EXPECT_EQ(step.kind, FOLLOW_NOTHING);
  EXPECT_TRUE(step.configurationChanged);
  EXPECT_STREQ(records.configuration.channels[0].name, "Vzduch");
  file.append(samples(103, 2));
  step = nextChange(f, records);
  EXPECT_EQ(step.kind, FOLLOW_RECORDS);
  EXPECT_FALSE(step.configurationChanged);
  // Just the two appended samples; the three read before the header changed are not delivered
  // again.
  EXPECT_EQ(records.samples.size(), 2u);
  EXPECT_STREQ(records.configuration.channels[0].name, "Vzduch");
}

TEST_P(DataFollowTest, AVanishedFileIsToldOnceAndFoundAgain) {
  file.rewrite(header + samples(100, 3));
  DataFollower f;
  DataRecords records;
  std::string reason;
  ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_OK) << reason;
  fs::remove(file.path);
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_VANISHED);
  // The file is still missing, but that has been told already.
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  // The header on its way is not yet a measurement.
  file.rewrite(header.substr(0, 1000));
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  file.append(header.substr(1000) + samples(50, 2));
  // Once the header is whole, the file counts as new, even though it is the same header as before.
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_NEW_MEASUREMENT);
  ASSERT_EQ(records.samples.size(), 2u);
  EXPECT_EQ(records.samples[1].sampleTime, 51);
}

TEST_P(DataFollowTest, AFileDamagedWhileFollowedIsToldOnce) {
  file.rewrite(header + samples(100, 3));
  DataFollower f;
  DataRecords records;
  std::string reason;
  ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_OK) << reason;
  // Long enough for a header and one block, so this is wrong content and not a file still being
  // written.
  file.rewrite(std::string(header.size() + DATA_FILE_BLOCK_BYTES, 'Z'));
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_DAMAGED);
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  file.rewrite(header + samples(200, 2));
  // After damage the follower keeps looking, and a valid file under the same path is taken up from
  // its start.
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_NEW_MEASUREMENT);
  ASSERT_EQ(records.samples.size(), 2u);
  // Gone, then back as no data file: told again.
  fs::remove(file.path);
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_VANISHED);
  file.rewrite(std::string(header.size(), 'Z'));
  // The disappearance in between ends the silence about damage, so it is told once more.
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_DAMAGED);
  EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
}

TEST_P(DataFollowTest, OpenRefusesWhatIsNoDataFile) {
  // Opening a FIFO for reading normally blocks until a writer comes. The follower has to see what
  // kind of file it is and refuse, or the test would hang.
  ASSERT_EQ(mkfifo((dir / "PIPE.KDT").c_str(), 0600), 0);
  file.rewrite(header.substr(0, 200));
  struct Case {
    fs::path path;
    int16_t result;
    const char* reason;
  } cases[] = {
      {dir / "PIPE.KDT", DATA_READ_UNREADABLE, "not a regular file (a FIFO)"},
      {dir / "NONE.KDT", DATA_READ_UNREADABLE, "no such file"},
      {file.path, DATA_READ_NOT_DATA, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DataFollower f;
    DataRecords records;
    std::string reason;
    EXPECT_EQ(f.open(c.path.string(), records, reason, polling()), c.result);
    EXPECT_EQ(reason, c.reason);
    // After a refused open the follower can still be asked, and it has nothing to tell.
    EXPECT_EQ(f.next(records).kind, FOLLOW_NOTHING);
  }
  // A file that becomes a data file after a failed open is then followed.
  DataFollower f;
  DataRecords records;
  std::string reason;
  ASSERT_EQ(f.open(file.path.string(), records, reason, polling()), DATA_READ_NOT_DATA);
  // Supplies the rest of the header from byte 200 on, so the file refused a moment ago becomes
  // valid without being opened again.
  file.append(header.substr(200) + samples(10, 3));
  EXPECT_EQ(nextChange(f, records).kind, FOLLOW_NEW_MEASUREMENT);
  EXPECT_EQ(records.samples.size(), 3u);
}

// The generated names end in Inotify or Polling, so a failure shows at once which way of watching
// it concerns.
INSTANTIATE_TEST_SUITE_P(Watch, DataFollowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Polling" : "Inotify";
                         });

}  // namespace
