#pragma once
// A data file read from any byte source into records of its own, with no
// store behind it and no limit but memory: for the tools, and under the
// program's own load.

#include <cstdint>
#include <vector>

#include "config/config.h"
#include "data/sample_store.h"
#include "platform/byte_source.h"

constexpr uint32_t DATA_FILE_HEADER_BYTES = 16384;
constexpr uint16_t DATA_FILE_BLOCK_BYTES = 128;

/// What a data file holds.
struct DataRecords {
  /// The file's configuration as stored, its program settings included.
  ConfigurationRecord configuration;
  std::vector<SampleRecord> samples;
  std::vector<NoteRecord> notes;
  std::vector<CalibrationEventRecord> calibrationEvents;
  /// Integral 2 records; filled only by DataFile::computeIntegrals.
  std::vector<IntegralRecord> integrals;
  /// Bytes read: the header and every whole block after it.
  uint64_t wholeLength = 0;
  /// Bytes after the last whole block: what a cut write leaves (0..127).
  uint32_t partBlockBytes = 0;
  /// The version bytes of the file's header (for OTHER_VERSION).
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;

  bool partBlockTrails() const { return partBlockBytes != 0; }
  /// Empties the record vectors (the configuration stays).
  void clearRecords();
};

// Results of the readers.
constexpr int16_t DATA_READ_OK = 0;
constexpr int16_t DATA_READ_UNREADABLE = 1;     // the source failed to read
constexpr int16_t DATA_READ_NOT_DATA = 2;       // shorter than the header or not our header
constexpr int16_t DATA_READ_OTHER_VERSION = 3;  // our header, another version

namespace DataFile {

/// Visits one whole block of the file; false stops the reading.
using BlockVisitor = bool (*)(void* context, const uint8_t* block);

/// Where a run of blocks ended.
struct BlockRun {
  /// Offset just after the last whole block read.
  uint64_t end = 0;
  /// Bytes after end (less than a block), when the source ended there.
  uint32_t partBytes = 0;
  bool failed = false;   // the source failed to read
  bool stopped = false;  // the visitor said stop
};

/// The header of the file: the image parsed into record. DATA_READ_*;
/// versionMajor/Minor are set whenever the header was read far enough.
int16_t readHeader(const ByteSource& source, ConfigurationRecord& record, uint8_t& versionMajor,
                   uint8_t& versionMinor);
/// The same for size bytes of a header already read.
int16_t parseHeader(const uint8_t* bytes, uint32_t size, ConfigurationRecord& record,
                    uint8_t& versionMajor, uint8_t& versionMinor);

/// Hands every whole block from offset (a block boundary) to the end of the
/// source to visit, in file order.
BlockRun readBlocks(const ByteSource& source, uint64_t offset, BlockVisitor visit, void* context);

/// Adds one block to the records by its kind; other kinds are skipped.
void addBlock(DataRecords& records, const uint8_t* block);

/// The whole file into records (cleared first): header, then every whole
/// block; a trailing part block is left out and counted in partBlockBytes.
/// DATA_READ_*; on failure the records are empty.
int16_t loadFrom(const ByteSource& source, DataRecords& records);

/// records.integrals from the samples, as the program rebuilds them for the
/// store (every record, no capacity limit).
void computeIntegrals(DataRecords& records);

}  // namespace DataFile
