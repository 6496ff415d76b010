#pragma once
// Following a data file that a running measurement appends to: the blocks
// as they arrive, a new measurement begun in the same file, the file going
// away and coming back.
//
//   DataFollower follower;
//   DataRecords records;
//   if (follower.open(path, records, reason) != DATA_READ_OK) ...;  // what the file holds
//   for (;;) {
//     follower.wait(1000);                // or poll(descriptor()) beside one's sockets
//     FollowStep step = follower.next(records);
//     ...
//   }

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_reader.h"
#include "platform/file_watch.h"
#include "platform/host_source.h"

// Kinds of FollowStep.
constexpr int16_t FOLLOW_NOTHING = 0;          // nothing new; records are empty
constexpr int16_t FOLLOW_RECORDS = 1;          // records hold the blocks appended since
constexpr int16_t FOLLOW_NEW_MEASUREMENT = 2;  // records hold the whole file of a new measurement
constexpr int16_t FOLLOW_VANISHED = 3;         // the file is gone (told once; looked for again)
constexpr int16_t FOLLOW_UNREADABLE = 4;       // reading failed; the next step tries again
constexpr int16_t FOLLOW_DAMAGED = 5;          // a whole header that is no data file of this version (told once)

struct FollowStep {
  int16_t kind = FOLLOW_NOTHING;
  /// The header was rewritten within the same measurement (the program does
  /// so when the configuration is saved while it measures):
  /// records.configuration is the new one.
  bool configurationChanged = false;
};

class DataFollower {
 public:
  /// Opens the file and reads all it holds into records, as loadFrom does.
  /// DATA_READ_*; reason tells why a host file could not be opened (missing,
  /// not a regular file). Polling instead of inotify when polling is set.
  /// After a failure next() goes on looking: a data file that appears there
  /// later comes as FOLLOW_NEW_MEASUREMENT.
  int16_t open(const std::string& path, DataRecords& records, std::string& reason,
               bool polling = false);
  /// What happened since the last step. records is cleared first and then
  /// holds only what the step reports; while the file is there,
  /// records.configuration is its current one and wholeLength and
  /// partBlockBytes tell where the reading stands. A part block at the end
  /// waits until it is whole. A new measurement is told when the file shrank,
  /// was replaced, its measurement settings changed or a block already read
  /// changed.
  FollowStep next(DataRecords& records);
  /// Waits until the file may have changed or timeout_ms passed.
  bool wait(int timeout_ms) { return watch_.wait(timeout_ms); }
  /// See FileWatch::descriptor: -1 while polling.
  int descriptor() const { return watch_.descriptor(); }
  bool polling() const { return watch_.polling(); }
  const std::string& path() const { return path_; }

 private:
  // Reads the open file from its start.
  int16_t restart(DataRecords& records);
  FollowStep look(DataRecords& records);
  // The step for a restart that found no data file: FOLLOW_DAMAGED once.
  FollowStep refused(int16_t result);

  std::string path_;
  FileWatch watch_;
  HostFileSource file_;
  bool gone_ = false;            // no file open: looked for at each step
  bool restartPending_ = false;  // a new measurement is being written
  bool damaged_ = false;         // FOLLOW_DAMAGED told for the file as it is
  uint64_t end_ = 0;             // just after the last whole block read
  std::vector<uint8_t> header_;  // as last read
  uint8_t lastBlock_[DATA_FILE_BLOCK_BYTES] = {};
  std::vector<uint8_t> scratch_;
  ConfigurationRecord current_;  // the file's configuration as last read
  ConfigurationRecord read_;
};
