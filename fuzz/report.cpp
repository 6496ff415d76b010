// Arbitrary bytes read as a data file, then drawn as the report: the PDF with
// every table and a small PNG figure of every channel in use (all 24 when
// none is).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "data/data_reader.h"
#include "report/report_draw.h"
#include "report/report_model.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteSource memory{data, size};
  DataRecords records;
  if (DataFile::loadFrom(memory.source(), records) != DATA_READ_OK) return 0;
  DataFile::computeIntegrals(records);
  ReportMeasurement m;
  m.path = "FUZZ.KDT";
  reportMeasurementFrom(std::move(records), m);
  ReportPart part;
  part.measurement = &m;
  part.span = reportSampleSpan(m, part.period);
  if (part.span.count() == 0) return 0;
  part.channels = reportChosenChannels(m, nullptr);
  if (part.channels.empty())
    for (int16_t c = 0; c < CHANNEL_COUNT; ++c) part.channels.push_back(c);
  ReportLayout layout;
  layout.samplesTable = true;
  layout.created = "2027-01-02 12:00";
  layout.width_px = 320;
  layout.height_px = 200;
  const std::vector<ReportPart> parts = {part};
  check(!reportPdf(parts, layout).empty());
  for (const std::string& figure : reportFigures(parts, layout, REPORT_FIGURE_PNG))
    check(!figure.empty());
  // The font caches go each time, or the leak check takes them for lost.
  reportDrawingDone();
  return 0;
}
