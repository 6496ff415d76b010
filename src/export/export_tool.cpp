/*
 * Runs the kvor-export command: it reads measurement data files and prints a summary, writes an
 * export file for each, or puts their records into a database. parseOptions settles and checks all
 * choices, then runExportTool takes one of three ways: following a file, loading into a database,
 * or the loop over files. In that loop an export is built whole in memory before its target is
 * written. The database and following ways pass records through a MeasurementFeed, whose pending
 * records are cleared only after a successful write. The exit status is 2 for refused options or
 * channels and 1 for a file or target that failed.
 */
#include "export/export_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_follow.h"
#include "data/data_reader.h"
#include "data/export.h"
#include "data/export_csv.h"
#include "data/export_formats.h"
#include "export/export_db.h"
#include "export/export_feed.h"
#include "export/export_signals.h"
#include "export/host_load.h"
#include "platform/clock.h"
#include "platform/host_files.h"
#include "platform/host_source.h"
#include "platform/options.h"
#include "state/time_stamp.h"

namespace {

// The position of a name is the index into Options::tables and into the tables of an ExportBatch,
// so the order must not change.
constexpr const char* TABLE_NAMES[4] = {"samples", "integrals", "notes", "calibrations"};

// The databases, after the file formats of EXPORT_FORMATS: they are written
// batch by batch into a database that stays, not as a file made whole.
constexpr int16_t TOOL_SQLITE = EXPORT_FORMAT_COUNT;
constexpr int16_t TOOL_POSTGRES = EXPORT_FORMAT_COUNT + 1;
// Indexed by the format number less EXPORT_FORMAT_COUNT, so the order must match TOOL_SQLITE and
// TOOL_POSTGRES.
constexpr const char* DATABASE_NAMES[2] = {"sqlite", "postgres"};

bool isDatabase(int16_t format) {
  return format >= EXPORT_FORMAT_COUNT;
}

// EXPORT_FORMATS has no entry for a database, so the test must come before the lookup.
const char* formatName(int16_t format) {
  return isDatabase(format) ? DATABASE_NAMES[format - EXPORT_FORMAT_COUNT]
                            : EXPORT_FORMATS[format].name;
}

// Waits between tries at a database that went away: doubled up to this.
constexpr uint64_t FOLLOW_RETRY_FIRST_MS = 250;
// Failed tries in a row wait 250, 500, 1000, 2000, 4000 and then 8000 ms each.
constexpr uint64_t FOLLOW_RETRY_MAX_MS = 8000;
constexpr int FOLLOW_WAIT_MS = 250;

struct Options {
  int16_t format = EXPORT_ASCII;
  bool tables[4] = {};
  // Whether --table was given at all. The default depends on the format, which may come later on
  // the command line, so it is filled in after parsing.
  bool anyTable = false;
  bool channelsGiven = false;
  // 1 for each channel named, by index from 0; it counts only with channelsGiven.
  int16_t channels[CHANNEL_COUNT] = {};
  std::string output;
  // The defaults span the whole range of a stamp, so no flag is needed for a limit that was not
  // given.
  uint32_t fromStamp = 0;
  uint32_t toStamp = 0xFFFFFFFFu;
  bool info = false;
  bool decimalComma = false;
  bool marks = false;
  bool follow = false;
  bool help = false;
  int helpStatus = 0;  // of writing the text of --help or --version
};

const char* const USAGE_REST =
    "  -c, --channels LIST  channel numbers, e.g. 1-4,7 (default: those in use)\n"
    "  -o, --output PATH    a file, a directory for several inputs, or - for\n"
    "                       stdout; sqlite: the database file; postgres: a\n"
    "                       connection string (no password in it: PGPASSWORD or\n"
    "                       ~/.pgpass)\n"
    "  --from TIME, --to TIME\n"
    "                       only records in this span (ISO 8601)\n"
    "  --decimal-comma      CSV: decimal comma and ';' between cells\n"
    "  --marks              CSV: marked values as the program shows them\n"
    "  --follow             then what is appended, until SIGTERM or SIGINT\n"
    "                       (sqlite, postgres, csv to stdout)\n"
    "  -i, --info           a summary of each file instead of an export\n"
    "  -h, --help           this text\n"
    "  --version            the version, copyright and licence of the program\n";

// The names of the formats that match, "a|b|c" or "a, b or c".
std::string formatNames(bool (*match)(const ExportFormat&), const char* between, const char* last,
                        bool databases = false) {
  std::vector<const char*> names;
  for (const ExportFormat& f : EXPORT_FORMATS)
    if (match(f)) names.push_back(f.name);
  if (databases) names.insert(names.end(), std::begin(DATABASE_NAMES), std::end(DATABASE_NAMES));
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
  const std::string formats = formatNames(anyFormat, "|", "|", true);
  return "Usage: kvor-export [options] FILE.KDT...\n"
         "  -f, --format " +
         formats + "\n                       output format (default " +
         EXPORT_FORMATS[EXPORT_ASCII].name +
         ")\n"
         "  -t, --table samples|integrals|notes|calibrations\n"
         "                       what to write; " +
         formatNames(takesSeveral, ", ", " and ") +
         " take several,\n"
         "                       and so do sqlite and postgres (default samples;\n"
         "                       all four into a database)\n" +
         USAGE_REST;
}

// Gives the index of the exact name, or -1.
int16_t indexOf(const char* const* names, int n, const char* word) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(names[i], word) == 0) return static_cast<int16_t>(i);
  return -1;
}

// Reads digits at p and moves p behind them; without a digit it returns false and changes nothing.
// It stops once the value has reached 1000, which rules out an overflow: "2026" is read whole,
// while "12345" gives 1234 and leaves the 5, on which the caller's check of the next character
// fails.
bool parseNumber(const char*& p, int& value) {
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9' && value < 1000) value = value * 10 + (*p++ - '0');
  return true;
}

}  // namespace

// Sets the entries of the listed channels to 1 and clears none, so the caller supplies a zeroed
// array and a repeated option adds to it. "1-4,7" sets the entries 0 to 3 and 6. An empty text or
// a comma at the end is refused, as a number must follow. After a refusal the channels before the
// bad one stay set.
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
    // This must precede the loop, as it keeps c - 1 inside the array.
    if (first < 1 || last > CHANNEL_COUNT || first > last) return false;
    for (int c = first; c <= last; ++c) channels[c - 1] = 1;
    if (*p == 0) return true;
    if (*p++ != ',') return false;
  }
}

// Missing parts are filled towards the outer edge of the span: "2026-12-21" is 00:00:00 as a start
// and 23:59:59 as an end, and "2026-12-21T08:30" as an end is 08:30:59. stamp is written only when
// the whole text is valid.
bool exportParseTime(const char* text, bool end, uint32_t& stamp) {
  int year = 0, month = 0, day = 0, hour = end ? 23 : 0, minute = end ? 59 : 0,
      second = end ? 59 : 0;
  const char* p = text;
  // Each separator is tested before the next number is read. A text that ends early fails at its
  // terminator, and the chain stops there, so nothing behind it is read.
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
  // Anything left over, such as a "Z" or a zone offset, is refused. The month must be checked
  // before it is used as an index into DAYS.
  if (*p != 0 || year < 1980 || year > 2043 || month < 1 || month > 12 || day < 1 || hour > 23 ||
      minute > 59 || second > 59)
    return false;
  // February has 29 here, and the leap year test takes the day away again: 2026-02-29 passes the
  // table but fails because 2026 is not divisible by 4.
  static const int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > DAYS[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  stamp = packTimeStamp(static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                        static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                        static_cast<uint8_t>(minute), static_cast<uint8_t>(second));
  return true;
}

// Builds the options --output, --from, --to and --channels around the caller's variables. The
// handlers copy s, but s holds pointers, so the variables behind them must live as long as the
// returned options. A handler returns an empty string when it accepts a value and the error text
// otherwise.
std::vector<CommandOption> toolSelectionOptions(const ToolSelection& s) {
  auto quoted = [](const char* v) { return std::string("'") + v + "'"; };
  auto timeValue = [s, quoted](const char* v, bool end, uint32_t* stamp, bool* given) {
    // The caller may pass a null flag when it need not know whether the time was given.
    if (given != nullptr) *given = true;
    return exportParseTime(v, end, *stamp)
               ? std::string()
               : "bad time " + quoted(v) + " (e.g. " + s.exampleTime + ")";
  };
  return {
      {"output", true,
       [s](const char* v) {
         *s.output = v;
         return std::string();
       },
       'o'},
      {"from", true,
       [s, timeValue](const char* v) { return timeValue(v, false, s.fromStamp, s.fromGiven); }},
      {"to", true,
       [s, timeValue](const char* v) { return timeValue(v, true, s.toStamp, s.toGiven); }},
      {"channels", true,
       [s, quoted](const char* v) {
         *s.channelsGiven = true;
         return exportParseChannels(v, s.channels)
                    ? std::string()
                    : "bad channel list " + quoted(v) + " (numbers 1..24, e.g. 1-4,7)";
       },
       'c'},
  };
}

namespace {

// Checks that hold for files and databases alike. Equal stamps are accepted, since a span includes
// both its ends.
bool commonOptions(const Options& o, const std::vector<std::string>& inputs) {
  if (o.fromStamp > o.toStamp) {
    std::fputs("kvor-export: --from lies after --to\n", stderr);
    return false;
  }
  if (o.follow && (inputs.size() != 1 || o.info)) {
    std::fputs("kvor-export: --follow takes one data file and no --info\n", stderr);
    return false;
  }
  return true;
}

// Checks the choices for a database and completes them: without --table all four tables are
// written. With --info no target is needed, so neither its presence nor the connection string is
// checked.
bool databaseOptions(Options& o, const std::vector<std::string>& inputs) {
  const char* name = formatName(o.format);
  for (const auto& [given, option] :
       {std::pair{o.decimalComma, "--decimal-comma"}, std::pair{o.marks, "--marks"}}) {
    if (given) {
      std::fprintf(stderr, "kvor-export: %s applies to csv only, not to %s\n", option, name);
      return false;
    }
  }
  if (!o.anyTable)
    for (bool& t : o.tables) t = true;
  if (!o.info && (o.output.empty() || o.output == "-")) {
    std::fprintf(stderr, "kvor-export: %s needs -o %s\n", name,
                 o.format == TOOL_SQLITE ? "FILE.sqlite" : "CONNINFO");
    return false;
  }
  if (o.format == TOOL_POSTGRES && !o.info) {
    bool password = false;
    std::string reason;
    if (!exportConninfoHasPassword(o.output, password, reason)) {
      std::fprintf(stderr, "kvor-export: a bad connection string: %s\n", reason.c_str());
      return false;
    }
    // The command line is seen by every user of the machine.
    if (password) {
      std::fputs(
          "kvor-export: a password in the connection string is refused; give it in "
          "PGPASSWORD, ~/.pgpass or a passfile\n",
          stderr);
      return false;
    }
    // Files named in the connection string are tried before any connection is made, so that the
    // message can name the keyword and the path.
    for (const auto& [keyword, path] : exportConninfoFiles(o.output))
      if (!hostCheckReadableFile(path, reason)) {
        std::fprintf(stderr, "kvor-export: -o %s=%s: %s\n", keyword.c_str(), path.c_str(),
                     reason.c_str());
        return false;
      }
  }
  return commonOptions(o, inputs);
}

// Returns true for --help and --version as well, with their text already printed. The caller must
// therefore look at o.help before it uses the inputs or the format, which are not checked in that
// case.
bool parseOptions(int argc, char** argv, Options& o, std::vector<std::string>& inputs) {
  auto quoted = [](const char* v) {
    std::string text(1, '\'');
    text.append(v).append(1, '\'');
    return text;
  };
  const std::vector<CommandOption> table = {
      {"format", true,
       [&](const char* v) {
         // The file formats are searched first, then the databases, and only a number still
         // negative is an error. For "sqlite" the first search gives -1 and the loop replaces it
         // with EXPORT_FORMAT_COUNT.
         const ExportFormat* f = exportFormatNamed(v);
         o.format = f != nullptr ? f->id : -1;
         for (int16_t d = 0; d < 2; ++d)
           if (std::strcmp(v, DATABASE_NAMES[d]) == 0) o.format = int16_t(EXPORT_FORMAT_COUNT + d);
         return o.format < 0 ? "unknown format " + quoted(v) + " (" +
                                   formatNames(anyFormat, ", ", " or ", true) + ")"
                             : std::string();
       },
       'f'},
      {"table", true,
       [&](const char* v) {
         const std::string list = v;
         size_t start = 0;
         // Takes one name for each turn. For "samples,notes" the comma is at 7, the word is
         // "samples" and start becomes 8; the next search finds no comma, and substr cuts the
         // oversized length at the end of the text. An empty name, as after a last comma, is
         // refused as unknown. Repeated options add up.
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
      {"follow", false,
       [&](const char*) {
         o.follow = true;
         return std::string();
       }},
      {"info", false,
       [&](const char*) {
         o.info = true;
         return std::string();
       },
       'i'},
  };
  std::vector<CommandOption> options = table;
  // The two null pointers are the flags for given times, not needed because the default stamps
  // already mean no limit.
  for (CommandOption& c :
       toolSelectionOptions({&o.output, &o.fromStamp, &o.toStamp, nullptr, nullptr,
                             &o.channelsGiven, o.channels, "2026-12-21T08:30:00"}))
    options.push_back(std::move(c));
  std::string error;
  switch (parseCommandLine(argc, argv, options, error, &inputs)) {
    case COMMAND_LINE_HELP:
      o.helpStatus = printProgramText("kvor-export", usage());
      o.help = true;
      return true;
    case COMMAND_LINE_VERSION:
      o.helpStatus = printProgramText("kvor-export", programVersionText("kvor-export"));
      o.help = true;
      return true;
    case COMMAND_LINE_ERROR:
      printUsageError("kvor-export", error);
      return false;
    case COMMAND_LINE_RUN:
      break;
  }
  if (inputs.empty()) {
    printUsageError("kvor-export", "no data file given");
    return false;
  }
  // Databases must leave here, since their numbers lie behind the end of EXPORT_FORMATS, which is
  // indexed below.
  if (isDatabase(o.format)) return databaseOptions(o, inputs);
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
  // The loop runs to its end even after a refused table, because the message lists every table
  // that the format does write.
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
  for (const auto& [given, name] :
       {std::pair{o.decimalComma, "--decimal-comma"}, std::pair{o.marks, "--marks"}}) {
    if (given && o.format != EXPORT_CSV) {
      std::fprintf(stderr, "kvor-export: %s applies to csv only, not to %s\n", name, format.name);
      return false;
    }
  }
  if (o.follow && (o.format != EXPORT_CSV || o.output != "-")) {
    std::fputs(
        "kvor-export: --follow writes into sqlite, postgres or csv to standard output (-o -)\n",
        stderr);
    return false;
  }
  return commonOptions(o, inputs);
}

std::string lowerExtension(int16_t format) {
  return std::string(".") + EXPORT_FORMATS[format].name;
}

// One data file read whole, in place; a message and false for what is
// refused.
bool loadInput(const std::string& path, DataRecords& records, bool integrals = true) {
  std::string reason;
  if (toolLoadDataFile("kvor-export", "exported", path, records, integrals, reason)) return true;
  std::fprintf(stderr, "kvor-export: %s: %s\n", path.c_str(), reason.c_str());
  return false;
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

// Takes at most 96 bytes of the field, which bounds the result to the buffer of three UTF-8 bytes
// for each and the terminator. Longer fields are cut.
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
  // The codes come from the data file, so each is checked against its table before it is used as
  // an index, and an unknown one prints "?".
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

// A dot counts as the start of an extension only behind the last slash: "x.d/log" keeps its whole
// path and gets the extension added, while in "x.d/log.KDT" only ".KDT" is replaced.
std::string withExtension(const std::string& path, int16_t format) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                               ? path.substr(0, dot)
                               : path;
  return stem + lowerExtension(format);
}

// The channels an export writes: those named or every one in use. A named
// channel that the file does not use is refused with the reason.
bool chosenChannels(const Options& o, const std::string& input, const DataRecords& records,
                    int16_t* chosen) {
  const ChannelConfig* table = records.configuration.channels;
  // A database gets every channel in use, even when only notes or calibrations are asked for. The
  // file formats go through defaultChannels, which picks none in that case.
  if (!o.channelsGiven) {
    if (isDatabase(o.format)) {
      for (int c = 0; c < CHANNEL_COUNT; ++c) chosen[c] = table[c].kind != CHANNEL_UNUSED;
    } else {
      defaultChannels(o, table, chosen);
    }
    return true;
  }
  std::memcpy(chosen, o.channels, sizeof o.channels);
  // Without samples or integrals no channel values are written, so a named channel that is not in
  // use does no harm and is not refused.
  if (!o.tables[0] && !o.tables[1]) return true;
  std::string unused;
  // Gathers all unused channels before refusing, so that one message names them together, as in
  // "3, 9".
  for (int c = 0; c < CHANNEL_COUNT; ++c) {
    if (chosen[c] != 1 || table[c].kind != CHANNEL_UNUSED) continue;
    if (!unused.empty()) unused += ", ";
    unused += std::to_string(c + 1);
  }
  if (unused.empty()) return true;
  std::fprintf(stderr, "kvor-export: %s: channel %s not in use in this file\n", input.c_str(),
               unused.c_str());
  return false;
}

// Appends the finished export to bytes and writes no file itself. It returns false when the
// choices leave nothing to write or when writeExportTo reports a failure.
bool produce(const Options& o, const DataRecords& records, const int16_t* chosen,
             std::string& bytes) {
  const DataExportRecords data(records);
  ExportOutput out{appendString, &bytes};
  ExportChoice c{};
  c.format = o.format;
  for (int t = 0; t < EXPORT_OPTION_COUNT; ++t) c.options[t] = o.tables[t] ? 1 : 0;
  std::memcpy(c.channels, chosen, sizeof c.channels);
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

// A SQLite file that is there must be a regular file: a FIFO or a device
// would be waited on or written to as if it were a database.
bool sqliteTargetUsable(const Options& o) {
  HostFileIdentity identity;
  // A target without an identity, such as a file not yet there, passes, because opening the
  // database creates it.
  if (o.format != TOOL_SQLITE || !hostFileIdentity(o.output, identity)) return true;
  HostFileSource file;
  std::string reason;
  if (file.open(o.output, reason)) return true;
  std::fprintf(stderr, "kvor-export: %s: cannot be a database: %s\n", o.output.c_str(),
               reason.c_str());
  return false;
}

std::unique_ptr<ExportDatabase> databaseFor(const Options& o) {
  return o.format == TOOL_SQLITE ? exportSqliteDatabase(o.output)
                                 : exportPostgresDatabase(o.output);
}

// How the target is named in messages; a connection string is shown only
// as "the database": its options are the user's own business.
std::string databaseName(const Options& o) {
  return o.format == TOOL_SQLITE ? o.output : std::string("the database");
}

// One measurement into the database, its pending records in one batch.
bool writeBatch(const Options& o, ExportDatabase& db, MeasurementFeed& feed, std::string& reason) {
  int16_t chosen[CHANNEL_COUNT];
  const ChannelConfig* table = feed.pending.configuration.channels;
  // A named channel that is not in use is left out here without a message. The callers have
  // checked the list before, but a later measurement of a followed file can use other channels
  // than the first.
  for (int c = 0; c < CHANNEL_COUNT; ++c)
    chosen[c] = (o.channelsGiven ? o.channels[c] == 1 : true) && table[c].kind != CHANNEL_UNUSED;
  const ExportBatch batch{feed.measurement(), feed.pending, chosen,
                          o.tables,           o.fromStamp,  o.toStamp};
  uint64_t added = 0;
  if (!db.write(batch, added, reason)) return false;
  // Only a successful write clears the records. After a failure they stay pending, and the
  // following export sends them again with the next try.
  feed.pending.clearRecords();
  return true;
}

// Loads all inputs through one open database. An input that fails sets the status and the next one
// is still tried, so the measurements written before and after it are kept.
int exportIntoDatabase(const Options& o, const std::vector<std::string>& inputs) {
  if (!sqliteTargetUsable(o)) return 1;
  std::unique_ptr<ExportDatabase> db = databaseFor(o);
  std::string reason;
  if (!db->open(reason)) {
    std::fprintf(stderr, "kvor-export: %s: %s\n", databaseName(o).c_str(), reason.c_str());
    return 1;
  }
  int status = 0;
  DataRecords records;
  for (const std::string& input : inputs) {
    if (o.format == TOOL_SQLITE && hostSameFile(o.output, input)) {
      std::fprintf(stderr, "kvor-export: %s: the output would replace the data file itself\n",
                   input.c_str());
      status = 1;
      continue;
    }
    if (!loadInput(input, records, false)) {
      status = 1;
      continue;
    }
    int16_t chosen[CHANNEL_COUNT];
    if (!chosenChannels(o, input, records, chosen)) {
      status = std::max(status, 2);
      continue;
    }
    // A feed of its own for each input keeps the records of one measurement out of the batch of
    // another. A feed that has not started has nothing to write, which is no error.
    MeasurementFeed feed;
    feed.begin(input, records.configuration);
    feed.take(records);
    if (!feed.started()) continue;
    if (!writeBatch(o, *db, feed, reason)) {
      std::fprintf(stderr, "kvor-export: %s: cannot write into %s: %s\n", input.c_str(),
                   databaseName(o).c_str(), reason.c_str());
      status = 1;
    }
  }
  db->close();
  return status;
}

// A measurement of the followed file and whether its CSV heading is out.
struct FollowedMeasurement {
  MeasurementFeed feed;
  bool headingWritten = false;
};

// The pending records of one measurement to the target: true when written
// (or nothing was waiting); retry tells that the database went away.
bool followWrite(const Options& o, ExportDatabase* db, FollowedMeasurement& m, std::string& reason,
                 bool& retry) {
  retry = false;
  if (!m.feed.started() || !m.feed.anyPending()) return true;
  // No database means CSV to standard output.
  if (db == nullptr) {
    int16_t chosen[CHANNEL_COUNT];
    if (!chosenChannels(o, m.feed.measurement().dataFile, m.feed.pending, chosen)) {
      reason = "a channel is not in use";
      return false;
    }
    std::string bytes;
    produce(o, m.feed.pending, chosen, bytes);
    // produce() puts the heading before every batch, so from the second one on the first line is
    // cut off: in "h\r\n1\r\n" the line end is at 1, three bytes go and "1\r\n" remains. If there
    // is no line end, nothing but a heading can be there and all of it goes.
    if (m.headingWritten) {
      const size_t end = bytes.find("\r\n");
      bytes.erase(0, end == std::string::npos ? bytes.size() : end + 2);
    }
    if (!hostWriteFileWhole("-", bytes, reason)) return false;
    m.headingWritten = true;
    m.feed.pending.clearRecords();
    return true;
  }
  // A lost connection is opened again before the batch is sent. If that fails, another try is
  // worthwhile only while the database still counts as lost; an error of another kind is final.
  if (db->lost() && !db->open(reason)) {
    retry = db->lost();
    return false;
  }
  if (writeBatch(o, *db, m.feed, reason)) return true;
  retry = db->lost();
  return false;
}

// Opens the target and the data file, then repeats three steps: write what is pending, wait, and
// take what the file has gained. Reading goes on while a database is away, so records gather in
// the queue until it is back. It returns 0 when stopped by a signal.
int exportFollowing(const Options& o, const std::string& input) {
  std::unique_ptr<ExportDatabase> db;
  std::string reason;
  if (isDatabase(o.format)) {
    if (!sqliteTargetUsable(o)) return 1;
    db = databaseFor(o);
    if (o.format == TOOL_SQLITE && hostSameFile(o.output, input)) {
      std::fprintf(stderr, "kvor-export: %s: the output would replace the data file itself\n",
                   input.c_str());
      return 1;
    }
    if (!db->open(reason)) {
      std::fprintf(stderr, "kvor-export: %s: %s\n", databaseName(o).c_str(), reason.c_str());
      return 1;
    }
  }
  // From here on a signal no longer ends the process but is noticed in the loop. While the
  // database is being opened above, it still acts as usual.
  exportCatchStopSignals();
  DataFollower follower;
  DataRecords step;
  const int16_t opened = follower.open(input, step, reason);
  if (opened != DATA_READ_OK) {
    std::fprintf(stderr, "kvor-export: %s: cannot be read: %s\n", input.c_str(),
                 opened == DATA_READ_OTHER_VERSION ? "a data file of another version"
                 : !reason.empty()                 ? reason.c_str()
                                                   : "not a data file of this program");
    return 1;
  }
  // The first configuration is checked before anything is written, so a wrong channel list ends
  // with status 2.
  if (o.channelsGiven) {
    int16_t chosen[CHANNEL_COUNT];
    if (!chosenChannels(o, input, step, chosen)) return 2;
  }
  // Measurements in file order: a new one waits until those before it are written.
  std::deque<FollowedMeasurement> queue(1);
  // The queue keeps at least one entry. New records go into the back, and writing takes place at
  // the front, so the order of the file is kept.
  queue.back().feed.begin(input, step.configuration);
  queue.back().feed.take(step);
  uint64_t retryAt = 0, backoff = 0;
  bool gone = false;
  for (;;) {
    // Read once, before the writing. A signal that comes later in this turn takes effect in the
    // next, after the records read in between have had their turn to be written.
    const bool stopping = exportStopRequested();
    while (!queue.empty() && clockNowMs() >= retryAt) {
      bool retry = false;
      if (followWrite(o, db.get(), queue.front(), reason, retry)) {
        if (backoff != 0) std::fprintf(stderr, "kvor-export: %s: writing again\n", input.c_str());
        backoff = 0;
        // The last measurement stays in the queue, as the file may still grow. followWrite returns
        // true at once when nothing is pending, so the entry costs nothing while the file is
        // quiet.
        if (queue.size() == 1) break;
        queue.pop_front();
        continue;
      }
      // Only a database that went away is worth another try, and not when the export is about to
      // stop.
      if (!retry || stopping) {
        std::fprintf(stderr, "kvor-export: %s: cannot write into %s: %s\n", input.c_str(),
                     db != nullptr ? databaseName(o).c_str() : "standard output", reason.c_str());
        return 1;
      }
      // backoff is 0 only at the first failure of an outage, so the message comes once and not
      // with every try.
      if (backoff == 0)
        std::fprintf(stderr, "kvor-export: %s: %s went away (%s); trying again\n", input.c_str(),
                     databaseName(o).c_str(), reason.c_str());
      backoff = std::min(backoff == 0 ? FOLLOW_RETRY_FIRST_MS : backoff * 2, FOLLOW_RETRY_MAX_MS);
      retryAt = clockNowMs() + backoff;
      break;
    }
    if (stopping) return 0;
    follower.wait(FOLLOW_WAIT_MS);
    const FollowStep next = follower.next(step);
    switch (next.kind) {
      case FOLLOW_RECORDS:
        gone = false;
        queue.back().feed.take(step);
        break;
      case FOLLOW_NEW_MEASUREMENT:
        gone = false;
        // An entry that has neither started nor holds records is used again. Otherwise the new
        // measurement gets its own entry behind the old one, whose records may still wait to be
        // written.
        if (queue.back().feed.started() || queue.back().feed.anyPending()) queue.emplace_back();
        queue.back().feed.begin(input, step.configuration);
        queue.back().feed.take(step);
        break;
      case FOLLOW_DAMAGED:
        std::fprintf(stderr,
                     "kvor-export: %s: no data file of this version now (damaged or replaced); "
                     "waiting for one\n",
                     input.c_str());
        break;
      case FOLLOW_VANISHED:
        // gone limits the message to one for each disappearance; it is cleared when records or a
        // new measurement arrive.
        if (!gone)
          std::fprintf(stderr, "kvor-export: %s: the file is gone; waiting for it\n",
                       input.c_str());
        gone = true;
        break;
      default:
        // A changed configuration belongs to the newest measurement, the back of the queue; the
        // entries before it keep theirs.
        if (next.configurationChanged) queue.back().feed.pending.configuration = step.configuration;
        break;
    }
  }
}

// Without -o the target lies beside the input: "d/a.KDT" gives "d/a" with the extension of the
// format. With a directory "out" the same input gives "out/a" with that extension. The empty
// output is handled first, so back() below has a character to look at.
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

// The order of the tests matters: help comes before any use of the inputs, and following before
// the plain database load, because a followed export may have a database as its target too. With
// --info both are passed over and the files are only read.
int runExportTool(int argc, char** argv) {
  Options o;
  std::vector<std::string> inputs;
  if (!parseOptions(argc, argv, o, inputs)) return 2;
  if (o.help) return o.helpStatus;
  if (!o.info && o.follow) return exportFollowing(o, inputs.front());
  if (!o.info && isDatabase(o.format)) return exportIntoDatabase(o, inputs);
  if (inputs.size() > 1 && !o.output.empty() && o.output != "-" && !hostIsDirectory(o.output)) {
    std::fprintf(stderr, "kvor-export: %s: several inputs need a directory for --output\n",
                 o.output.c_str());
    return 2;
  }
  std::vector<std::string> targets;
  if (!o.info) {
    // All targets are worked out before the first file is read, so a clash leaves nothing half
    // done: "a/x.KDT" and "b/x.KDT" with one output directory would share a target. Standard
    // output is exempt, as several exports may follow one another there. Each target has the index
    // of its input.
    for (const std::string& input : inputs) {
      targets.push_back(targetFor(o, input, inputs.size()));
      if (targets.back() == "-") continue;
      for (size_t k = 0; k + 1 < targets.size(); ++k) {
        if (targets[k] != targets.back()) continue;
        std::fprintf(stderr, "kvor-export: %s and %s would both be written to %s\n",
                     inputs[k].c_str(), input.c_str(), targets.back().c_str());
        return 2;
      }
    }
  }
  int status = 0;
  DataRecords records;
  // A file that fails is reported and the rest are still exported; the status keeps the highest
  // value met.
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    if (!loadInput(input, records)) {
      status = std::max(status, 1);
      continue;
    }
    if (o.info) {
      printInfo(input, records);
      continue;
    }
    int16_t chosen[CHANNEL_COUNT];
    if (!chosenChannels(o, input, records, chosen)) {
      status = 2;
      continue;
    }
    std::string bytes;
    if (!produce(o, records, chosen, bytes)) {
      std::fprintf(stderr, "kvor-export: %s: nothing to export for these choices\n", input.c_str());
      status = std::max(status, 1);
      continue;
    }
    // With --info targets is empty, but that case has left the loop body above.
    const std::string& target = targets[i];
    if (hostSameFile(target, input)) {
      std::fprintf(stderr, "kvor-export: %s: the output would replace the data file itself\n",
                   input.c_str());
      status = std::max(status, 1);
      continue;
    }
    std::string reason;
    if (!hostWriteFileWhole(target, bytes, reason)) {
      std::fprintf(stderr, "kvor-export: %s: cannot write %s: %s\n", input.c_str(), target.c_str(),
                   reason.c_str());
      status = std::max(status, 1);
    }
  }
  return status;
}
