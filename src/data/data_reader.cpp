/*
 * Turns the bytes of any ByteSource into a configuration and typed records. The header is read and
 * parsed first; then readBlocks walks the 128-byte blocks and hands each to a visitor, which here
 * sorts them by their first byte into the vectors of DataRecords. loadFrom joins these steps,
 * while computeIntegrals is a separate pass over samples already loaded.
 */
#include "data/data_reader.h"

#include <cstring>

#include "data/processing.h"

// The configuration, the versions and the length fields stay as they are; callers that start a
// file over reset the lengths themselves.
void DataRecords::clearRecords() {
  samples.clear();
  notes.clear();
  calibrationEvents.clear();
  integrals.clear();
}

namespace {

constexpr uint32_t READ_CHUNK_BYTES = 128 * DATA_FILE_BLOCK_BYTES;

bool intoRecords(void* context, const uint8_t* block) {
  DataFile::addBlock(*static_cast<DataRecords*>(context), block);
  return true;
}

void intoIntegrals(void* context, const IntegralRun& run) {
  IntegralRecord r;
  // Bytes not set below go out as zero.
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_INTEGRAL;
  r.stamp = run.stamp;
  std::memcpy(r.values, run.means, sizeof r.values);
  static_cast<std::vector<IntegralRecord>*>(context)->push_back(r);
}

}  // namespace

namespace DataFile {

int16_t parseHeader(const uint8_t* bytes, uint32_t size, ConfigurationRecord& record,
                    uint8_t& versionMajor, uint8_t& versionMinor) {
  static_assert(DATA_FILE_HEADER_BYTES == CONFIG_IMAGE_SIZE);
  // The version is handed out even when the header is then refused, so a caller can name it. Below
  // 6 bytes both outputs keep their old values.
  if (size >= 6) {
    versionMajor = bytes[4];
    versionMinor = bytes[5];
  }
  // Only the image's data part is parsed; the whole header must be there.
  if (size < DATA_FILE_HEADER_BYTES) return DATA_READ_NOT_DATA;
  switch (parseConfigurationImage(bytes, record)) {
    case CONFIG_IMAGE_READ:
      return DATA_READ_OK;
    case CONFIG_IMAGE_OTHER_VERSION:
      return DATA_READ_OTHER_VERSION;
    default:
      return DATA_READ_NOT_DATA;
  }
}

int16_t readHeader(const ByteSource& source, ConfigurationRecord& record, uint8_t& versionMajor,
                   uint8_t& versionMinor) {
  static thread_local uint8_t image[DATA_FILE_HEADER_BYTES];
  const int32_t done = source.read(source.context, 0, image, sizeof image);
  if (done < 0) return DATA_READ_UNREADABLE;
  return parseHeader(image, static_cast<uint32_t>(done), record, versionMajor, versionMinor);
}

// run.end advances only past blocks the visitor accepted, so it can serve as the offset of a later
// call. The visitor must copy what it keeps: the next read reuses the buffer, and so would a
// nested call on the same thread.
BlockRun readBlocks(const ByteSource& source, uint64_t offset, BlockVisitor visit, void* context) {
  static thread_local uint8_t chunk[READ_CHUNK_BYTES];
  BlockRun run;
  run.end = offset;
  for (;;) {
    const int32_t done = source.read(source.context, run.end, chunk, sizeof chunk);
    if (done < 0) {
      run.failed = true;
      return run;
    }
    const uint32_t blocks = static_cast<uint32_t>(done) / DATA_FILE_BLOCK_BYTES;
    for (uint32_t b = 0; b < blocks; ++b) {
      if (!visit(context, chunk + b * DATA_FILE_BLOCK_BYTES)) {
        // end still points at the refused block.
        run.stopped = true;
        return run;
      }
      run.end += DATA_FILE_BLOCK_BYTES;
    }
    // A short read counts as the end of the file, so a source must fill the buffer while it has
    // data. For 16684 bytes the first read gives 128 blocks, the second 300 bytes: two blocks and
    // a part of 44. A length that fills the last chunk exactly costs one more read, which returns
    // 0.
    if (static_cast<uint32_t>(done) < sizeof chunk) {
      run.partBytes = static_cast<uint32_t>(done) % DATA_FILE_BLOCK_BYTES;
      return run;
    }
  }
}

void addBlock(DataRecords& records, const uint8_t* block) {
  switch (block[0]) {
    case RECORD_SAMPLE: {
      SampleRecord& r = records.samples.emplace_back();
      std::memcpy(&r, block, sizeof r);
      break;
    }
    case RECORD_NOTE: {
      NoteRecord& n = records.notes.emplace_back();
      std::memcpy(&n, block, sizeof n);
      n.reserved[0] = 0;  // in the file, so not waiting for it
      break;
    }
    case RECORD_CALIBRATION_EVENT: {
      CalibrationEventRecord& e = records.calibrationEvents.emplace_back();
      std::memcpy(&e, block, sizeof e);
      break;
    }
    // Blocks of an unknown kind are passed over without an error, yet the reading position still
    // moves past them.
    default:
      break;
  }
}

int16_t loadFrom(const ByteSource& source, DataRecords& records) {
  records.clearRecords();
  records.wholeLength = 0;
  records.partBlockBytes = 0;
  const int16_t header =
      readHeader(source, records.configuration, records.versionMajor, records.versionMinor);
  if (header != DATA_READ_OK) return header;
  const BlockRun run = readBlocks(source, DATA_FILE_HEADER_BYTES, intoRecords, &records);
  if (run.failed) {
    // A read that fails midway leaves no partial records behind.
    records.clearRecords();
    return DATA_READ_UNREADABLE;
  }
  records.wholeLength = run.end;
  records.partBlockBytes = run.partBytes;
  return DATA_READ_OK;
}

// Clearing first lets this be called again without doubling the results. The run starts at the
// first sample's time, so samples must be in the order of the file.
void computeIntegrals(DataRecords& records) {
  records.integrals.clear();
  if (records.samples.empty()) return;
  const MeasurementSettings& settings = records.configuration.measurement;
  IntegralRun run{};
  startIntegralRun(run, settings, records.samples.front().sampleTime);
  for (const SampleRecord& r : records.samples)
    addToIntegralRun(run, settings.samplingCode, r.sampleTime, r.values, intoIntegrals,
                     &records.integrals);
}

}  // namespace DataFile
