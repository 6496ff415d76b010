#include "data/data_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "config/config.h"
#include "data/data_reader.h"
#include "data/notes.h"
#include "data/processing.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "ui/system.h"

DataFileState dataFileState;

namespace {

uint32_t& goodLength = dataFileState.goodLength;

// Zeros for the write that cuts a file back to its good length.
uint8_t readBuffer[DATA_FILE_BLOCK_BYTES];

// The file stays open from one append to the next while it is the same file
// and still there, so its path is resolved once; a failure closes it, and the
// next append opens it again through its path.
struct KeptFile {
  bool open = false;
  uint16_t handle = 0;
  uint32_t opening = 0;
  char path[DOS_PATH_SIZE + 1] = {};
};
KeptFile kept;

void releaseKept() {
  if (!kept.open) return;
  kept.open = false;
  // Closed already when the files were reset under it (tests).
  if (dosHandleOpening(kept.handle) == kept.opening) dosClose(kept.handle);
}

void resetDataFileState() {
  releaseKept();
  dataFileState = {};
}
const StateReset dataFileStateReset(resetDataFileState);

// Blocks gathered for one write.
constexpr int GATHER_BLOCKS = 32;
uint8_t gatherBuffer[GATHER_BLOCKS * DATA_FILE_BLOCK_BYTES];

// path holds DOS_PATH_SIZE + 1 bytes.
bool buildPath(char* path) {
  return dataFileName[0] != 0 && joinPath(path, DOS_PATH_SIZE + 1, dataFileDirectory, dataFileName);
}

bool failed(uint16_t dosResult) {
  return dosResult != DOS_OK || criticalErrorCode != 0;
}

// Closes an open file before the critical error is forgotten, so that a
// failing close leaves nothing behind either.
int16_t failWith(DosHandle& file) {
  file.close();
  criticalErrorCode = 0;
  return 1;
}

// A failed append closes the kept file before the critical error is
// forgotten; the next append opens it again.
int16_t failKept() {
  releaseKept();
  criticalErrorCode = 0;
  return 1;
}

uint32_t wholeBlockLength(uint32_t length) {
  if (length < DATA_FILE_HEADER_BYTES) return length;
  return length - (length - DATA_FILE_HEADER_BYTES) % DATA_FILE_BLOCK_BYTES;
}

// Opens the file for appending and leaves it positioned at the end of its
// last sound block. A missing file is made again with the configuration
// image, so that what follows stays loadable.
bool openForAppend(DosHandle& file) {
  char path[DOS_PATH_SIZE + 1];
  if (!buildPath(path)) return false;
  prepareDriveForPath(dataFileDirectory);
  criticalErrorCode = 0;
  uint16_t result = file.open(path, DOS_OPEN_WRITE);
  if (result == DOS_FILE_NOT_FOUND && criticalErrorCode == 0) {
    criticalErrorCode = 0;
    if (failed(file.create(path, 0))) return false;
    if (writeConfigurationImage(file.get()) != 0 || criticalErrorCode != 0) return false;
    goodLength = DATA_FILE_HEADER_BYTES;
  } else if (failed(result)) {
    return false;
  }
  uint32_t length = 0, position = 0;
  if (failed(dosFileLength(file.get(), length))) return false;
  if (length < DATA_FILE_HEADER_BYTES) {
    // The header itself was cut short: without it nothing could be loaded.
    if (failed(dosSeek(file.get(), 0, DOS_SEEK_SET, position)) ||
        writeConfigurationImage(file.get()) != 0 || criticalErrorCode != 0)
      return false;
    length = DATA_FILE_HEADER_BYTES;
    goodLength = DATA_FILE_HEADER_BYTES;
  }
  uint32_t end = wholeBlockLength(length);
  if (goodLength >= DATA_FILE_HEADER_BYTES && goodLength < end) end = goodLength;
  if (failed(dosSeek(file.get(), static_cast<int32_t>(end), DOS_SEEK_SET, position))) return false;
  if (end < length) {
    uint16_t done = 0;
    if (failed(dosWrite(file.get(), readBuffer, 0, done))) return false;
  }
  goodLength = end;
  return true;
}

bool writeBlock(uint16_t handle, const void* block) {
  uint16_t done = 0;
  if (failed(dosWrite(handle, block, DATA_FILE_BLOCK_BYTES, done)) || done != DATA_FILE_BLOCK_BYTES)
    return false;
  goodLength += DATA_FILE_BLOCK_BYTES;
  return true;
}

// The handle the appends write through: the kept file while it is the one
// the path names and holds what this program left in it (bytes beyond the
// good length, from a write that failed after all or another writer, are cut
// off by a new opening), else a new opening, which is kept.
bool appendHandle(uint16_t& handle) {
  char path[DOS_PATH_SIZE + 1];
  if (!buildPath(path)) return false;
  uint32_t length = 0;
  if (kept.open && goodLength >= DATA_FILE_HEADER_BYTES && std::strcmp(kept.path, path) == 0 &&
      dosHandleStillThere(kept.handle, kept.opening) &&
      !failed(dosFileLength(kept.handle, length)) && length == goodLength) {
    handle = kept.handle;
    return true;
  }
  criticalErrorCode = 0;
  releaseKept();
  DosHandle file;
  if (!openForAppend(file)) {
    file.close();
    return false;
  }
  kept.open = true;
  kept.handle = file.release();
  kept.opening = dosHandleOpening(kept.handle);
  std::memcpy(kept.path, path, sizeof kept.path);
  handle = kept.handle;
  return true;
}

// The samples from writtenSampleCount on and a waiting one beyond the store,
// in as few writes as the gathering buffer allows (one for a sample).
bool writePendingSamples(uint16_t handle) {
  int16_t next = writtenSampleCount;
  bool beyond = sampleBeyondStorePending != 0;
  while (next < sampleCount || beyond) {
    uint16_t blocks = 0;
    while (blocks < GATHER_BLOCKS && (next < sampleCount || beyond)) {
      const SampleRecord* r = next < sampleCount ? sampleSlot(next++) : &sampleBeyondStore;
      if (r == &sampleBeyondStore) beyond = false;
      std::memcpy(gatherBuffer + blocks * DATA_FILE_BLOCK_BYTES, r, DATA_FILE_BLOCK_BYTES);
      ++blocks;
    }
    const uint16_t bytes = static_cast<uint16_t>(blocks * DATA_FILE_BLOCK_BYTES);
    uint16_t done = 0;
    if (failed(dosWrite(handle, gatherBuffer, bytes, done)) || done != bytes) return false;
    goodLength += bytes;
    fileSampleCount += blocks;
    writtenSampleCount = next;
  }
  return true;
}

int16_t appendBlock(const void* record, size_t recordBytes) {
  uint8_t block[DATA_FILE_BLOCK_BYTES] = {};
  std::memcpy(block, record, recordBytes);
  uint16_t handle = 0;
  if (!appendHandle(handle)) return failKept();
  uint32_t lengthBefore = goodLength;
  if (!writeBlock(handle, block)) return failKept();
  if (failed(dosCommit(handle))) {
    goodLength = lengthBefore;
    return failKept();
  }
  return 0;
}

int32_t blockSampleTime(const uint8_t* block) {
  int32_t t = 0;
  std::memcpy(&t, block + offsetof(SampleRecord, sampleTime), sizeof t);
  return t;
}

// One block of the file into the store; false when its region is full,
// which ends the loading of records (samples are still counted).
bool loadBlock(const uint8_t* block) {
  switch (block[0]) {
    case RECORD_SAMPLE: {
      ++fileSampleCount;
      if (sampleCount >= sampleCapacity) return false;
      SampleRecord* r = sampleSlot(sampleCount);
      std::memcpy(r, block, sizeof *r);
      if (sampleCount == 0) firstSampleTime = r->sampleTime;
      ++sampleCount;
      writtenSampleCount = sampleCount;
      sampleValuesValid = 1;
      return true;
    }
    case RECORD_NOTE:
      if (noteCount >= NOTE_LIMIT) return false;
      std::memcpy(noteSlot(noteCount), block, sizeof(NoteRecord));
      noteSlot(noteCount)->reserved[0] = 0;  // in the file, so not waiting for it
      ++noteCount;
      return true;
    case RECORD_CALIBRATION_EVENT:
      if (calibrationEventCount >= CALIBRATION_EVENT_LIMIT) return false;
      std::memcpy(calibrationEventSlot(calibrationEventCount), block,
                  sizeof(CalibrationEventRecord));
      ++calibrationEventCount;
      return true;
    default:
      return true;
  }
}

// The data file through the DOS file service, for the shared reader; a read
// that goes on where the last one ended needs no seek.
struct DosSource {
  uint16_t handle = 0;
  uint64_t position = UINT64_MAX;
};

int32_t readDos(void* context, uint64_t offset, void* buffer, uint32_t length) {
  DosSource& file = *static_cast<DosSource*>(context);
  uint32_t position = 0;
  if (offset != file.position &&
      (offset > INT32_MAX ||
       failed(dosSeek(file.handle, static_cast<int32_t>(offset), DOS_SEEK_SET, position))))
    return -1;
  file.position = UINT64_MAX;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t rest = length - done;
    const uint16_t piece = rest > 0x8000 ? 0x8000 : static_cast<uint16_t>(rest);
    uint16_t got = 0;
    if (failed(dosRead(file.handle, static_cast<uint8_t*>(buffer) + done, piece, got))) return -1;
    done += got;
    if (got < piece) break;
  }
  file.position = offset + done;
  return static_cast<int32_t>(done);
}

// The store takes blocks until a region is full; past that, samples are only
// counted, as the file goes on being the record of the measurement.
struct StoreLoad {
  bool full = false;
};

bool intoStore(void* context, const uint8_t* block) {
  StoreLoad& load = *static_cast<StoreLoad*>(context);
  if (block[0] == RECORD_SAMPLE) newestSampleTime = blockSampleTime(block);
  if (!load.full) {
    load.full = !loadBlock(block);
  } else if (block[0] == RECORD_SAMPLE) {
    ++fileSampleCount;
  }
  return true;
}

// The blocks after the header into the store. Runs of samples are read
// straight into their page of the store; a block of another kind found there
// goes to its own region and the samples after it move up. Once a region is
// full, or the sample region is, the rest goes through intoStore. False when
// the file cannot be read.
bool readIntoStore(const ByteSource& source, StoreLoad& into) {
  static thread_local uint8_t chunk[STORE_RECORDS_PER_PAGE * DATA_FILE_BLOCK_BYTES];
  uint64_t at = DATA_FILE_HEADER_BYTES;
  for (;;) {
    const bool direct = !into.full && sampleCount < sampleCapacity;
    uint8_t* target = chunk;
    int room = STORE_RECORDS_PER_PAGE;
    if (direct) {
      target = reinterpret_cast<uint8_t*>(sampleSlot(sampleCount));
      room = std::min(sampleCapacity - sampleCount,
                      STORE_RECORDS_PER_PAGE - sampleCount % STORE_RECORDS_PER_PAGE);
    }
    const int32_t done =
        source.read(source.context, at, target, static_cast<uint32_t>(room) * DATA_FILE_BLOCK_BYTES);
    if (done < 0) return false;
    const int blocks = done / static_cast<int32_t>(DATA_FILE_BLOCK_BYTES);
    int kept = 0;
    for (int b = 0; b < blocks; ++b) {
      uint8_t* block = target + b * DATA_FILE_BLOCK_BYTES;
      if (!direct || into.full || block[0] != RECORD_SAMPLE) {
        intoStore(&into, block);
        continue;
      }
      newestSampleTime = blockSampleTime(block);
      ++fileSampleCount;
      if (kept != b) std::memmove(target + kept * DATA_FILE_BLOCK_BYTES, block, DATA_FILE_BLOCK_BYTES);
      if (sampleCount + kept == 0) firstSampleTime = newestSampleTime;
      ++kept;
    }
    if (kept > 0) {
      sampleCount = static_cast<int16_t>(sampleCount + kept);
      writtenSampleCount = sampleCount;
      sampleValuesValid = 1;
    }
    at += static_cast<uint64_t>(blocks) * DATA_FILE_BLOCK_BYTES;
    if (done < room * static_cast<int32_t>(DATA_FILE_BLOCK_BYTES)) return true;
  }
}

// The header of the file being loaded, parsed before it is taken over.
ConfigurationRecord loadedImage;

}  // namespace

namespace DataFile {

int16_t create() {
  releaseKept();
  writtenSampleCount = 0;
  fileSampleCount = 0;
  goodLength = 0;
  char path[DOS_PATH_SIZE + 1];
  DosHandle file;
  if (!buildPath(path)) return failWith(file);
  prepareDriveForPath(dataFileDirectory);
  criticalErrorCode = 0;
  if (failed(file.create(path, 0))) return failWith(file);
  // A file this start made but could not fill (a full disk) would look like
  // a measurement's file without one: it goes again.
  if (writeConfigurationImage(file.get()) != 0 || criticalErrorCode != 0 ||
      failed(dosCommit(file.get()))) {
    failWith(file);
    dosDelete(path);
    return failWith(file);
  }
  SampleStore::reset();
  if (failed(file.close())) {
    criticalErrorCode = 0;
    dosDelete(path);
    return failWith(file);
  }
  goodLength = DATA_FILE_HEADER_BYTES;
  return 0;
}

int16_t load() {
  releaseKept();
  goodLength = 0;
  loadStoppedFull = false;
  loadCutShort = false;
  char path[DOS_PATH_SIZE + 1];
  DosHandle file;
  if (!buildPath(path)) return failWith(file);
  prepareDriveForPath(dataFileDirectory);
  criticalErrorCode = 0;
  if (failed(file.open(path, DOS_OPEN_READ))) return failWith(file);
  uint16_t handle = file.get();
  uint32_t length = 0;
  if (failed(dosFileLength(handle, length)) || length < DATA_FILE_HEADER_BYTES)
    return failWith(file);
  DosSource dosSource{handle};
  const ByteSource source{readDos, &dosSource};
  uint8_t major = 0, minor = 0;
  if (readHeader(source, loadedImage, major, minor) != DATA_READ_OK) return failWith(file);
  takeConfigurationImage(loadedImage);
  SampleStore::reset();
  // Without this a file with no samples would leave the count of the
  // previous measurement, and its first samples would never be written.
  writtenSampleCount = 0;
  fileSampleCount = 0;
  // A trailing part block is what a write cut by a power loss leaves; the
  // whole blocks before it are sound, and the next append cuts it off.
  goodLength = wholeBlockLength(length);
  loadCutShort = goodLength < length;
  StoreLoad into;
  if (!readIntoStore(source, into)) return failWith(file);
  loadStoppedFull = into.full;
  if (failed(file.close())) return failWith(file);
  return 0;
}

bool holdsMoreThanStore() {
  return fileSampleCount > sampleCount;
}

int16_t appendSamples() {
  // Notes whose own append failed go with the samples once the file takes
  // writes again.
  if (writtenSampleCount >= sampleCount && !sampleBeyondStorePending) {
    appendPendingNotes();
    return 0;
  }
  uint16_t handle = 0;
  if (!appendHandle(handle)) return failKept();
  int16_t countBefore = writtenSampleCount;
  int32_t fileCountBefore = fileSampleCount;
  uint32_t lengthBefore = goodLength;
  // A sample is acknowledged only once its block is on the disk. When that is
  // unknown, the blocks are written again after cutting back to where this
  // append began.
  if (!writePendingSamples(handle) || failed(dosCommit(handle))) {
    writtenSampleCount = countBefore;
    fileSampleCount = fileCountBefore;
    goodLength = lengthBefore;
    return failKept();
  }
  sampleBeyondStorePending = 0;
  appendPendingNotes();
  return 0;
}

int16_t appendRecord(const NoteRecord* note) {
  return appendBlock(note, sizeof *note);
}

int16_t appendRecord(const CalibrationEventRecord* event) {
  return appendBlock(event, sizeof *event);
}

void release() {
  releaseKept();
}

void forgetFile() {
  releaseKept();
  goodLength = 0;
}

}  // namespace DataFile
