#include "export/export_tool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_reader.h"
#include "data/export.h"
#include "data/export_csv.h"
#include "data/export_formats.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/host_source.h"
#include "platform/options.h"
#include "state/time_stamp.h"

namespace {

constexpr const char* TABLE_NAMES[4] = {"samples", "integrals", "notes", "calibrations"};

struct Options {
  int16_t format = EXPORT_ASCII;
  bool tables[4] = {};
  bool anyTable = false;
  bool channelsGiven = false;
  int16_t channels[CHANNEL_COUNT] = {};
  std::string output;
  uint32_t fromStamp = 0;
  uint32_t toStamp = 0xFFFFFFFFu;
  bool info = false;
  bool decimalComma = false;
  bool marks = false;
  bool help = false;
};

const char* const USAGE_REST =
    "  -c, --channels LIST            channel numbers, e.g. 1-4,7 (default: those in use)\n"
    "  -o, --output PATH              a file, a directory for several inputs, or - for stdout\n"
    "      --from TIME, --to TIME     only records in this span (ISO 8601)\n"
    "      --decimal-comma            CSV: decimal comma and ';' between cells\n"
    "      --marks                    CSV: marked values as the program shows them\n"
    "  -i, --info                     a summary of each file instead of an export\n"
    "  -h, --help                     this text\n"
    "      --version                  the program's version\n";

// The names of the formats that match, "a|b|c" or "a, b or c".
std::string formatNames(bool (*match)(const ExportFormat&), const char* between, const char* last) {
  std::vector<const char*> names;
  for (const ExportFormat& f : EXPORT_FORMATS)
    if (match(f)) names.push_back(f.name);
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? last : between;
    text += names[i];
  }
  return text;
}

bool anyFormat(const ExportFormat&) {
  return true;
}

bool takesSeveral(const ExportFormat& f) {
  return f.parts == EXPORT_PARTS_SEVERAL;
}

std::string usage() {
  std::string formats = formatNames(anyFormat, "|", "|");
  formats.resize(formats.size() < 17 ? 17 : formats.size(), ' ');
  return "usage: kvor-export [options] FILE.KDT...\n"
         "  -f, --format " +
         formats + " output format (default " + EXPORT_FORMATS[EXPORT_ASCII].name +
         ")\n"
         "  -t, --table samples|integrals|notes|calibrations\n"
         "                                 what to write; " +
         formatNames(takesSeveral, ", ", " and ") + " take several (default samples)\n" +
         USAGE_REST;
}

int16_t indexOf(const char* const* names, int n, const char* word) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(names[i], word) == 0) return static_cast<int16_t>(i);
  return -1;
}

bool parseNumber(const char*& p, int& value) {
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9' && value < 1000) value = value * 10 + (*p++ - '0');
  return true;
}

}  // namespace

bool exportParseChannels(const char* text, int16_t* channels) {
  const char* p = text;
  for (;;) {
    int first = 0, last = 0;
    if (!parseNumber(p, first)) return false;
    last = first;
    if (*p == '-') {
      ++p;
      if (!parseNumber(p, last)) return false;
    }
    if (first < 1 || last > CHANNEL_COUNT || first > last) return false;
    for (int c = first; c <= last; ++c) channels[c - 1] = 1;
    if (*p == 0) return true;
    if (*p++ != ',') return false;
  }
}

bool exportParseTime(const char* text, bool end, uint32_t& stamp) {
  int year = 0, month = 0, day = 0, hour = end ? 23 : 0, minute = end ? 59 : 0,
      second = end ? 59 : 0;
  const char* p = text;
  if (!parseNumber(p, year) || *p++ != '-' || !parseNumber(p, month) || *p++ != '-' ||
      !parseNumber(p, day))
    return false;
  if (*p == 'T' || *p == ' ') {
    ++p;
    if (!parseNumber(p, hour) || *p++ != ':' || !parseNumber(p, minute)) return false;
    second = end ? 59 : 0;
    if (*p == ':') {
      ++p;
      if (!parseNumber(p, second)) return false;
    }
  }
  if (*p != 0 || year < 1980 || year > 2043 || month < 1 || month > 12 || day < 1 || day > 31 ||
      hour > 23 || minute > 59 || second > 59)
    return false;
  stamp = packTimeStamp(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                        static_cast<uint8_t>(minute), static_cast<uint8_t>(second));
  return true;
}

namespace {

bool parseOptions(int argc, char** argv, Options& o, std::vector<std::string>& inputs) {
  auto quoted = [](const char* v) {
    std::string text(1, '\'');
    text.append(v).append(1, '\'');
    return text;
  };
  const std::vector<CommandOption> table = {
      {"format", true,
       [&](const char* v) {
         const ExportFormat* f = exportFormatNamed(v);
         o.format = f != nullptr ? f->id : -1;
         return f == nullptr ? "unknown format " + quoted(v) + " (" +
                                   formatNames(anyFormat, ", ", " or ") + ")"
                             : std::string();
       },
       'f'},
      {"table", true,
       [&](const char* v) {
         const std::string list = v;
         size_t start = 0;
         for (;;) {
           const size_t comma = list.find(',', start);
           const std::string word = list.substr(start, comma - start);
           const int16_t t = indexOf(TABLE_NAMES, 4, word.c_str());
           if (t < 0) return "unknown table " + quoted(word.c_str());
           o.tables[t] = true;
           o.anyTable = true;
           if (comma == std::string::npos) return std::string();
           start = comma + 1;
         }
       },
       't'},
      {"channels", true,
       [&](const char* v) {
         o.channelsGiven = true;
         return exportParseChannels(v, o.channels)
                    ? std::string()
                    : "bad channel list " + quoted(v) + " (numbers 1..24, e.g. 1-4,7)";
       },
       'c'},
      {"output", true,
       [&](const char* v) {
         o.output = v;
         return std::string();
       },
       'o'},
      {"from", true,
       [&](const char* v) {
         return exportParseTime(v, false, o.fromStamp)
                    ? std::string()
                    : "bad time " + quoted(v) + " (e.g. 2026-12-21T08:30:00)";
       }},
      {"to", true,
       [&](const char* v) {
         return exportParseTime(v, true, o.toStamp)
                    ? std::string()
                    : "bad time " + quoted(v) + " (e.g. 2026-12-21T08:30:00)";
       }},
      {"decimal-comma", false,
       [&](const char*) {
         o.decimalComma = true;
         return std::string();
       }},
      {"marks", false,
       [&](const char*) {
         o.marks = true;
         return std::string();
       }},
      {"info", false,
       [&](const char*) {
         o.info = true;
         return std::string();
       },
       'i'},
  };
  std::string error;
  switch (parseCommandLine(argc, argv, table, error, &inputs)) {
    case COMMAND_LINE_HELP:
      std::fputs(usage().c_str(), stdout);
      o.help = true;
      return true;
    case COMMAND_LINE_VERSION:
      std::printf("kvor-export %s\n", programVersion());
      o.help = true;
      return true;
    case COMMAND_LINE_ERROR:
      std::fprintf(stderr, "kvor-export: %s\n", error.c_str());
      return false;
    case COMMAND_LINE_RUN:
      break;
  }
  if (inputs.empty()) {
    std::fputs("kvor-export: no data file given\n", stderr);
    std::fputs(usage().c_str(), stderr);
    return false;
  }
  if (!o.anyTable) o.tables[0] = true;
  int tables = 0;
  for (bool t : o.tables) tables += t;
  // The program's QUATTRO export writes both integral tables when both are chosen.
  const ExportFormat& format = EXPORT_FORMATS[o.format];
  if (format.parts == EXPORT_PARTS_ONE && tables > 1) {
    std::fprintf(stderr, "kvor-export: format %s writes one table\n", format.name);
    return false;
  }
  std::string allowed;
  bool refused = false;
  for (int t = 0; t < EXPORT_OPTION_COUNT; ++t) {
    if (!(format.allowedParts & exportPartBit(t))) {
      refused = refused || o.tables[t];
      continue;
    }
    if (!allowed.empty()) allowed += " or ";
    allowed += TABLE_NAMES[t];
  }
  if (refused) {
    std::fprintf(stderr, "kvor-export: format %s writes %s only\n", format.name, allowed.c_str());
    return false;
  }
  if (o.fromStamp > o.toStamp) {
    std::fputs("kvor-export: --from lies after --to\n", stderr);
    return false;
  }
  return true;
}

std::string lowerExtension(int16_t format) {
  return std::string(".") + EXPORT_FORMATS[format].name;
}

// One data file read whole, in place; a message and false for what is
// refused.
bool loadInput(const std::string& path, DataRecords& records) {
  HostFileSource file;
  std::string reason;
  if (!file.open(path, reason)) {
    std::fprintf(stderr, "kvor-export: %s: cannot be read: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  switch (DataFile::loadFrom(file.source(), records)) {
    case DATA_READ_OK:
      break;
    case DATA_READ_UNREADABLE:
      std::fprintf(stderr, "kvor-export: %s: cannot be read: read failed\n", path.c_str());
      return false;
    case DATA_READ_OTHER_VERSION:
      std::fprintf(stderr, "kvor-export: %s: a data file of another version (%d.%d)\n",
                   path.c_str(), records.versionMajor, records.versionMinor);
      return false;
    default:
      if (file.length() < DATA_FILE_HEADER_BYTES) {
        std::fprintf(stderr, "kvor-export: %s: not a data file (shorter than its header)\n",
                     path.c_str());
      } else {
        std::fprintf(stderr, "kvor-export: %s: not a data file of this program\n", path.c_str());
      }
      return false;
  }
  if (records.partBlockTrails())
    std::fprintf(stderr,
                 "kvor-export: %s: warning: the last record is cut short (%u bytes of %u); "
                 "the whole records before it are exported\n",
                 path.c_str(), records.partBlockBytes, unsigned(DATA_FILE_BLOCK_BYTES));
  DataFile::computeIntegrals(records);
  return true;
}

// Output is collected in memory and written whole (see hostWriteFileWhole).
bool appendString(void* context, const char* bytes, uint32_t length) {
  static_cast<std::string*>(context)->append(bytes, length);
  return true;
}

// Every channel in use; none when only notes or calibration events are asked
// for, as the program writes those alone only with no channel ticked.
void defaultChannels(const Options& o, const ChannelConfig* table, int16_t* out) {
  const bool values = o.tables[0] || o.tables[1];
  for (int c = 0; c < CHANNEL_COUNT; ++c)
    out[c] = values && table[c].kind != CHANNEL_UNUSED ? 1 : 0;
}

bool produce(const Options& o, const DataRecords& records, std::string& bytes) {
  const DataExportRecords data(records);
  ExportOutput out{appendString, &bytes};
  int16_t chosen[CHANNEL_COUNT];
  if (o.channelsGiven) {
    std::memcpy(chosen, o.channels, sizeof chosen);
  } else {
    defaultChannels(o, records.configuration.channels, chosen);
  }
  ExportChoice c{};
  c.format = o.format;
  for (int t = 0; t < EXPORT_OPTION_COUNT; ++t) c.options[t] = o.tables[t] ? 1 : 0;
  std::memcpy(c.channels, chosen, sizeof chosen);
  c.fromStamp = o.fromStamp;
  c.toStamp = o.toStamp;
  const DosDate today = dosGetDate();
  c.year = today.year;
  c.month = today.month;
  c.day = today.day;
  c.decimalComma = o.decimalComma;
  c.marks = o.marks;
  if (!exportWritesAnything(c)) return false;
  return writeExportTo(c, data, out);
}

std::string utf8(const char* field, int size) {
  char out[3 * 96 + 1];
  kamenickyToUtf8(field, size < 96 ? size : 96, out);
  return out;
}

void printInfo(const std::string& path, const DataRecords& records) {
  static const char* const SAMPLING[3] = {"1 s", "10 s", "60 s"};
  static const char* const INTEGRATION[12] = {"1 min",  "2 min",  "5 min", "10 min",
                                              "20 min", "30 min", "1 h",   "2 h",
                                              "3 h",    "6 h",    "12 h",  "24 h"};
  static const char* const KINDS[4] = {"unused", "physical", "substitute", "computed"};
  const MeasurementSettings& m = records.configuration.measurement;
  std::printf("%s\n", path.c_str());
  std::printf("  measurement: %s\n", utf8(m.measurementName, MEASUREMENT_NAME_SIZE - 1).c_str());
  if (!records.samples.empty()) {
    char first[20], last[20];
    isoDateTime(records.samples.front().stationStamp, first);
    isoDateTime(records.samples.back().stationStamp, last);
    std::printf("  first: %s\n  last: %s\n", first, last);
  } else {
    std::printf("  first: -\n  last: -\n");
  }
  const int s = m.samplingCode, t = m.integrationTimeCode;
  std::printf("  sampling: %s\n", s >= 0 && s < 3 ? SAMPLING[s] : "?");
  std::printf("  integration: %s\n", t >= 0 && t < 12 ? INTEGRATION[t] : "?");
  std::printf("  channels:\n");
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    const ChannelConfig& ch = records.configuration.channels[c];
    if (ch.kind == CHANNEL_UNUSED) continue;
    std::printf("    %2d %s [%s] %s", c + 1, utf8(ch.name, CHANNEL_NAME_SIZE - 1).c_str(),
                utf8(ch.units, CHANNEL_UNITS_SIZE - 1).c_str(),
                ch.kind >= 0 && ch.kind < 4 ? KINDS[ch.kind] : "?");
    if (ch.kind == CHANNEL_COMPUTED)
      std::printf(" = %s", utf8(ch.expression, CHANNEL_EXPRESSION_SIZE - 1).c_str());
    if (ch.kind == CHANNEL_PHYSICAL && ch.recalcGeneral)
      std::printf(", recalculated: %s",
                  utf8(ch.recalcExpression, RECALC_EXPRESSION_SIZE - 1).c_str());
    std::printf("\n");
  }
  std::printf("  samples: %zu\n  integral records: %zu\n  notes: %zu\n  calibration events: %zu\n",
              records.samples.size(), records.integrals.size(), records.notes.size(),
              records.calibrationEvents.size());
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withExtension(const std::string& path, int16_t format) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
  return stem + lowerExtension(format);
}

std::string targetFor(const Options& o, const std::string& input, size_t inputs) {
  if (o.output.empty()) return withExtension(input, o.format);
  if (o.output == "-") return o.output;
  if (inputs > 1 || hostIsDirectory(o.output)) {
    std::string dir = o.output;
    if (dir.back() != '/') dir += '/';
    return dir + baseName(withExtension(input, o.format));
  }
  return o.output;
}

}  // namespace

int runExportTool(int argc, char** argv) {
  Options o;
  std::vector<std::string> inputs;
  if (!parseOptions(argc, argv, o, inputs)) return 2;
  if (o.help) return 0;
  if (inputs.size() > 1 && !o.output.empty() && o.output != "-" && !hostIsDirectory(o.output)) {
    std::fprintf(stderr, "kvor-export: %s: several inputs need a directory for --output\n",
                 o.output.c_str());
    return 2;
  }
  int status = 0;
  DataRecords records;
  for (const std::string& input : inputs) {
    if (!loadInput(input, records)) {
      status = 1;
      continue;
    }
    if (o.info) {
      printInfo(input, records);
      continue;
    }
    std::string bytes;
    if (!produce(o, records, bytes)) {
      std::fprintf(stderr, "kvor-export: %s: nothing to export for these choices\n", input.c_str());
      status = 1;
      continue;
    }
    const std::string target = targetFor(o, input, inputs.size());
    if (hostSameFile(target, input)) {
      std::fprintf(stderr, "kvor-export: %s: the output would replace the data file itself\n",
                   input.c_str());
      status = 1;
      continue;
    }
    std::string reason;
    if (!hostWriteFileWhole(target, bytes, reason)) {
      std::fprintf(stderr, "kvor-export: %s: cannot write %s: %s\n", input.c_str(), target.c_str(),
                   reason.c_str());
      status = 1;
    }
  }
  return status;
}
