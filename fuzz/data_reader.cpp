// Arbitrary bytes read as a data file with no store behind it, a part of them
// failing to read, then integrals and the CSV and text exports of every
// channel from the records.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data_reader.h"
#include "data/export.h"
#include "data/export_csv.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool append(void* context, const char* bytes, uint32_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte, when odd, makes reads past a point chosen by the next
  // two fail.
  uint64_t failAt = UINT64_MAX;
  if (size >= 3 && (data[0] & 1)) failAt = DATA_FILE_HEADER_BYTES + (data[1] | data[2] << 8);
  MemoryByteSource memory{data, size, failAt};
  DataRecords records;
  const int16_t result = DataFile::loadFrom(memory.source(), records);
  check(result >= DATA_READ_OK && result <= DATA_READ_OTHER_VERSION);
  if (result != DATA_READ_OK) {
    check(records.samples.empty() && records.notes.empty() && records.calibrationEvents.empty());
    return 0;
  }
  check(size >= DATA_FILE_HEADER_BYTES);
  check(records.wholeLength + records.partBlockBytes == size);
  check((records.wholeLength - DATA_FILE_HEADER_BYTES) % DATA_FILE_BLOCK_BYTES == 0);
  check(records.samples.size() + records.notes.size() + records.calibrationEvents.size() <=
        (records.wholeLength - DATA_FILE_HEADER_BYTES) / DATA_FILE_BLOCK_BYTES);
  DataFile::computeIntegrals(records);
  check(records.integrals.size() <= records.samples.size());
  const DataExportRecords exported(records);
  std::string out;
  ExportOutput o{append, &out};
  for (int table = EXPORT_INTEGRAL1; table <= EXPORT_CALIBRATIONS; ++table) {
    ExportChoice c{};
    c.format = EXPORT_CSV;
    c.options[table] = 1;
    for (int16_t& ch : c.channels) ch = 1;
    c.toStamp = 0xFFFFFFFFu;
    check(writeExportTo(c, exported, o));
  }
  ExportChoice e{};
  e.format = EXPORT_ASCII;
  for (int16_t& option : e.options) option = 1;
  for (int16_t& ch : e.channels) ch = 1;
  e.toStamp = 0xFFFFFFFFu;
  check(writeExportTo(e, exported, o));
  return 0;
}
