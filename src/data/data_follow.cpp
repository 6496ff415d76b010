/*
 * Keeps a caller's records in step with a data file that grows, is rewritten or disappears. A full
 * read goes through restart, which takes the file from its start and notes where it stopped; next
 * first settles whether the same file is still under the path, then look decides between a renewed
 * file and mere additions. The stopping place, the header bytes and the last block read are what
 * later steps compare against. A file that cannot be read or parsed leaves gone_ or
 * restartPending_ set, so the following step starts over.
 */
#include "data/data_follow.h"

#include <cstring>

namespace {

struct Collect {
  DataRecords& records;
  uint8_t* lastBlock;
};

// Each block overwrites the one kept before it, so after a run the kept copy is the block that
// ends at the new end_.
bool collect(void* context, const uint8_t* block) {
  Collect& c = *static_cast<Collect*>(context);
  DataFile::addBlock(c.records, block);
  std::memcpy(c.lastBlock, block, DATA_FILE_BLOCK_BYTES);
  return true;
}

// Tells a new measurement from a configuration saved during the same one: other header differences
// count only as a changed configuration. The name is compared over its whole array, bytes after a
// terminator included.
bool sameSettings(const MeasurementSettings& a, const MeasurementSettings& b) {
  return std::memcmp(a.measurementName, b.measurementName, sizeof a.measurementName) == 0 &&
         a.samplingCode == b.samplingCode && a.integrationTimeCode == b.integrationTimeCode &&
         a.integral2Mode == b.integral2Mode;
}

int32_t readAll(const ByteSource& source, uint64_t offset, uint8_t* buffer, uint32_t length) {
  return source.read(source.context, offset, buffer, length);
}

}  // namespace

int16_t DataFollower::open(const std::string& path, DataRecords& records, std::string& reason,
                           bool polling) {
  path_ = path;
  gone_ = false;
  restartPending_ = false;
  records.clearRecords();
  records.wholeLength = 0;
  records.partBlockBytes = 0;
  // Watching first: whatever is appended after the reading begins wakes the wait.
  watch_.open(path, polling);
  if (!file_.open(path, reason)) {
    gone_ = true;
    return DATA_READ_UNREADABLE;
  }
  const int16_t result = restart(records);
  // The open above gives its own reason; a failed read after it has none yet.
  if (result == DATA_READ_UNREADABLE) reason = "read failed";
  if (result != DATA_READ_OK) {
    file_.close();
    gone_ = true;
  }
  return result;
}

// end_ and current_ change only on success, but header_ and lastBlock_ may already be overwritten
// on failure. So a caller must come back here after a failure, not go on to look.
int16_t DataFollower::restart(DataRecords& records) {
  records.clearRecords();
  records.wholeLength = 0;
  records.partBlockBytes = 0;
  const ByteSource source = file_.source();
  header_.resize(DATA_FILE_HEADER_BYTES);
  const int32_t done = readAll(source, 0, header_.data(), DATA_FILE_HEADER_BYTES);
  if (done < 0) return DATA_READ_UNREADABLE;
  const int16_t result =
      DataFile::parseHeader(header_.data(), static_cast<uint32_t>(done), records.configuration,
                            records.versionMajor, records.versionMinor);
  if (result != DATA_READ_OK) return result;
  Collect into{records, lastBlock_};
  const DataFile::BlockRun run =
      DataFile::readBlocks(source, DATA_FILE_HEADER_BYTES, collect, &into);
  if (run.failed) {
    records.clearRecords();
    return DATA_READ_UNREADABLE;
  }
  end_ = run.end;
  // A file that is good again may later be reported as damaged once more.
  damaged_ = false;
  current_ = records.configuration;
  records.wholeLength = run.end;
  records.partBlockBytes = run.partBytes;
  return DATA_READ_OK;
}

FollowStep DataFollower::next(DataRecords& records) {
  records.clearRecords();
  FollowStep step;
  std::string reason;
  if (gone_) {
    if (!file_.open(path_, reason)) return step;
    const int16_t result = restart(records);
    if (result != DATA_READ_OK) {
      // Not a data file yet: the header may be on its way.
      step = refused(result);
      // Closed only after refused, which asks the open file for its length.
      file_.close();
      records.clearRecords();
      return step;
    }
    gone_ = false;
    step.kind = FOLLOW_NEW_MEASUREMENT;
    return step;
  }
  HostFileIdentity now;
  if (!hostFileIdentity(path_, now)) {
    file_.close();
    gone_ = true;
    step.kind = FOLLOW_VANISHED;
    return step;
  }
  if (!(now == file_.identity())) {
    // Another file under the name: read it from its start.
    if (!file_.open(path_, reason)) {
      gone_ = true;
      step.kind = FOLLOW_VANISHED;
      return step;
    }
    // Stays set while the new file's header is incomplete. The identity matches from the next step
    // on, so nothing else would remember that a full read is due.
    restartPending_ = true;
  }
  if (!restartPending_) return look(records);
  const int16_t result = restart(records);
  if (result != DATA_READ_OK) {
    records.clearRecords();
    return refused(result);
  }
  restartPending_ = false;
  step.kind = FOLLOW_NEW_MEASUREMENT;
  return step;
}

FollowStep DataFollower::look(DataRecords& records) {
  FollowStep step;
  const ByteSource source = file_.source();
  const int64_t length = file_.length();
  scratch_.resize(DATA_FILE_HEADER_BYTES);
  // A failed length becomes a failed read here, so the cast to unsigned below never sees a
  // negative number.
  const int32_t done =
      length < 0 ? -1 : readAll(source, 0, scratch_.data(), DATA_FILE_HEADER_BYTES);
  if (done < 0) {
    step.kind = FOLLOW_UNREADABLE;
    return step;
  }
  uint8_t major = 0, minor = 0;
  bool renewed = static_cast<uint64_t>(length) < end_ ||
                 DataFile::parseHeader(scratch_.data(), static_cast<uint32_t>(done), read_, major,
                                       minor) != DATA_READ_OK ||
                 !sameSettings(read_.measurement, current_.measurement);
  // A rewritten file can have the same settings and already be longer than before; only its
  // content at the old end gives it away. With no block read yet there is nothing to compare.
  if (!renewed && end_ > DATA_FILE_HEADER_BYTES) {
    uint8_t block[DATA_FILE_BLOCK_BYTES];
    const int32_t got = readAll(source, end_ - DATA_FILE_BLOCK_BYTES, block, sizeof block);
    if (got < 0) {
      step.kind = FOLLOW_UNREADABLE;
      return step;
    }
    renewed = got != DATA_FILE_BLOCK_BYTES || std::memcmp(block, lastBlock_, sizeof block) != 0;
  }
  if (renewed) {
    restartPending_ = true;
    const int16_t result = restart(records);
    if (result != DATA_READ_OK) {
      records.clearRecords();
      return refused(result);
    }
    restartPending_ = false;
    step.kind = FOLLOW_NEW_MEASUREMENT;
    return step;
  }
  if (scratch_ != header_) {
    header_.swap(scratch_);
    current_ = read_;
    step.configurationChanged = true;
  }
  records.configuration = current_;
  const uint64_t before = end_;
  Collect into{records, lastBlock_};
  const DataFile::BlockRun run = DataFile::readBlocks(source, end_, collect, &into);
  if (run.failed) {
    records.clearRecords();
    step.kind = FOLLOW_UNREADABLE;
    return step;
  }
  end_ = run.end;
  records.wholeLength = run.end;
  records.partBlockBytes = run.partBytes;
  // With 300 bytes appended after end_, two blocks are taken, end_ moves by 256 and 44 bytes stay
  // as the part block, read again next time. A part block alone leaves the kind at FOLLOW_NOTHING.
  if (run.end > before) step.kind = FOLLOW_RECORDS;
  return step;
}

// A file shorter than a header yields FOLLOW_NOTHING, since its header may still be being written.
FollowStep DataFollower::refused(int16_t result) {
  FollowStep step;
  if (result == DATA_READ_UNREADABLE) {
    step.kind = FOLLOW_UNREADABLE;
  } else if (!damaged_ && file_.length() >= static_cast<int64_t>(DATA_FILE_HEADER_BYTES)) {
    damaged_ = true;
    step.kind = FOLLOW_DAMAGED;
  }
  return step;
}
