// Arbitrary bytes loaded as a measurement data file, then exported in the
// three formats with every channel: foreign names, units, decimals, kinds
// and values must keep each format's layout (every table line as wide as its
// heading, the dBASE length from its header).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_drive.h"

#include "config/config.h"
#include "data/export.h"
#include "data/processing.h"
#include "data/sample_store.h"
#include "ui/system.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool append(void* context, const char* bytes, uint32_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

std::string exportOf(int16_t format, const int16_t* options) {
  ExportChoice c = exportChoiceFromSettings(format);
  std::memcpy(c.options, options, sizeof c.options);
  for (int16_t& ch : c.channels) ch = 1;
  std::string out;
  ExportOutput o{append, &out};
  check(exportWritesAnything(c));
  check(writeExportTo(c, o));
  return out;
}

uint32_t le(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The first table of a text export: the three heading lines, the rule line
// and one line per sample, each 9 + 11 * 24 characters before its CR LF.
void checkAsciiTable(const std::string& text) {
  const size_t width = 9 + 11 * CHANNEL_COUNT;
  size_t at = text.find("\r\n", text.find("\r\n") + 2) + 2;  // past the title and its line
  for (int32_t line = 0; line < 3 + sampleCount; ++line) {
    const size_t end = text.find("\r\n", at);
    check(end != std::string::npos && end - at == width);
    at = end + 2;
  }
  check(text.compare(at, 4, "\r\n\r\n") == 0);
}

void checkDbase(const std::string& dbf) {
  check(dbf.size() >= 32 && dbf[0] == 3);
  const uint32_t records = le(dbf, 4, 4), header = le(dbf, 8, 2), record = le(dbf, 10, 2);
  check(records == static_cast<uint32_t>(sampleCount));
  check(header == 32 * (3 + CHANNEL_COUNT) + 1 && record == 17 + 10 * CHANNEL_COUNT);
  check(dbf.size() == header + records * record + 1 && dbf.back() == '\x1A');
  check(dbf[header - 1] == '\x0D');
  for (uint32_t r = 0; r < records; ++r) check(dbf[header + r * record] == ' ');
  // Field names: upper-case ASCII letters, digits and "_", a letter first,
  // NUL-padded, each one once.
  for (int f = 0; f < 2 + CHANNEL_COUNT; ++f) {
    const char* name = dbf.data() + 32 + 32 * f;
    check(name[0] >= 'A' && name[0] <= 'Z');
    size_t n = 0;
    while (n < 11 && name[n] != 0) {
      const char c = name[n++];
      check((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    }
    check(n <= 10);
    for (size_t i = n; i < 11; ++i) check(name[i] == 0);
    for (int g = 0; g < f; ++g) check(std::strncmp(name, dbf.data() + 32 + 32 * g, 11) != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setUpFuzzDrive("kvor-fuzz-export-"), true);
  (void)ready;
  if (loadFuzzDataFile(data, size) != 0) return 0;
  rebuildIntegrals();
  const int16_t samples[EXPORT_OPTION_COUNT] = {1, 0, 0, 0};
  const int16_t everything[EXPORT_OPTION_COUNT] = {1, 1, 1, 1};
  checkAsciiTable(exportOf(EXPORT_ASCII, everything));
  exportOf(EXPORT_QUATTRO, everything);
  checkDbase(exportOf(EXPORT_DBASE, samples));
  return 0;
}
