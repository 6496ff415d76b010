// Arbitrary bytes read as a data file, then fed to kvor-export's batches in
// two parts split where the input says: the integrals completed batch by
// batch must be those of the file read whole, and every CSV value must read
// back to the same float (a mark: an empty cell).

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/data_reader.h"
#include "data/export.h"
#include "data/export_csv.h"
#include "export/export_feed.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool append(void* context, const char* bytes, uint32_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

bool sameIntegral(const IntegralRecord& a, const IntegralRecord& b) {
  return a.stamp == b.stamp && std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

// The sample rows of the CSV against the records, cell by cell.
void checkCsv(const DataRecords& records) {
  ExportChoice c{};
  c.format = EXPORT_CSV;
  c.options[EXPORT_INTEGRAL1] = 1;
  for (int16_t& ch : c.channels) ch = 1;
  c.toStamp = 0xFFFFFFFFu;
  std::string text;
  ExportOutput out{append, &text};
  const DataExportRecords data(records);
  check(writeCsvExport(c, data, out));
  size_t at = text.find("\r\n") + 2;  // past the heading
  for (const SampleRecord& r : records.samples) {
    const size_t end = text.find("\r\n", at);
    check(end != std::string::npos);
    size_t cell = text.find(',', at);
    for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
      check(cell != std::string::npos && cell < end);
      const size_t next = std::min(text.find(',', cell + 1), end);
      const std::string value = text.substr(cell + 1, next - cell - 1);
      const float v = r.values[ch];
      if (records.configuration.channels[ch].kind == CHANNEL_UNUSED ||
          exportValueMark(v, false) != 0) {
        check(value.empty());
      } else {
        const float back = std::strtof(value.c_str(), nullptr);
        check(std::isnan(v) ? std::isnan(back)
                            : std::bit_cast<uint32_t>(back) == std::bit_cast<uint32_t>(v));
      }
      cell = next;
    }
    check(cell == end);
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteSource memory{data, size};
  DataRecords whole;
  if (DataFile::loadFrom(memory.source(), whole) != DATA_READ_OK) return 0;
  checkCsv(whole);
  DataRecords first = whole;
  DataFile::computeIntegrals(whole);
  // The split: where the last byte says, among the samples.
  const size_t split = first.samples.empty() ? 0 : data[size - 1] % (first.samples.size() + 1);
  DataRecords second;
  second.configuration = first.configuration;
  second.samples.assign(first.samples.begin() + long(split), first.samples.end());
  first.samples.resize(split);
  MeasurementFeed feed;
  feed.begin("FUZZ.KDT", first.configuration);
  feed.take(first);
  feed.take(second);
  check(feed.pending.integrals.size() == whole.integrals.size());
  for (size_t i = 0; i < whole.integrals.size(); ++i)
    check(sameIntegral(feed.pending.integrals[i], whole.integrals[i]));
  check(feed.pending.samples.size() == whole.samples.size());
  return 0;
}
