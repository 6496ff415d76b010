/*
 * Carries a kvor-report run from the command line to the written files. reportParseOptions fills
 * ReportOptions, then runReportTool loads each input through the caller's loader, makes a
 * ReportPart of it, has everything drawn into memory and only then writes. The order matters: a
 * bad input or a name that clashes with a data file ends the run before the first write. Exit
 * status 2 stands for a refused request and 1 for an input, drawing or writing that failed; help
 * and version return the status of their own printing.
 */
#include "report/report_tool.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "export/export_tool.h"
#include "platform/host_files.h"
#include "platform/options.h"

namespace {

// The defaults named here are set elsewhere, the figure size and the tables in ReportLayout, so
// text and code must change together.
const char* const USAGE =
    "usage: kvor-report [options] FILE.KDT... -o REPORT.pdf|.svg|.png\n"
    "  -o, --output FILE           the report; its extension picks PDF, SVG or PNG\n"
    "      --from TIME, --to TIME  only this period (ISO 8601: 2027-01-02T08:00)\n"
    "  -c, --channels LIST         channels, e.g. 1-4,7 (default: those in use)\n"
    "      --title TEXT            the title (default: the measurement's name)\n"
    "      --paper a4|letter       PDF: the paper (default a4)\n"
    "      --landscape             PDF: pages across\n"
    "      --tables LIST           PDF: value tables, 1 (every sample),\n"
    "                              2 (integration means), 1,2 or none (default 2)\n"
    "      --size WxH              PNG, SVG: the figure in pixels (default 1600x900)\n"
    "      --per-page N            plots per page (PDF, default 3; 2 on a\n"
    "                              landscape page) or per figure (PNG, SVG,\n"
    "                              default all)\n"
    "  -h, --help                  this text\n"
    "      --version               the program's version\n";

// PDF points are 1/72 inch: 210 mm / 25.4 * 72 = 595.276, and 8.5 in * 72 = 612.
constexpr double A4_WIDTH_PT = 595.276, A4_HEIGHT_PT = 841.89;
constexpr double LETTER_WIDTH_PT = 612.0, LETTER_HEIGHT_PT = 792.0;

std::string quoted(const char* v) {
  return std::string("'") + v + "'";
}

// Takes plain decimal digits only, without sign or blanks, and leaves value untouched on failure.
// The first test also refuses an empty text, which the loop alone would read as 0.
bool parseCount(const char* text, int low, int high, int& value) {
  if (*text < '0' || *text > '9') return false;
  long v = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Stopping as soon as the limit is passed keeps v small, however many digits follow.
    if (v > high) return false;
  }
  if (v < low) return false;
  value = static_cast<int>(v);
  return true;
}

std::string lowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "out.d/report" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = path.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return e;
}

}  // namespace

// Returns true for help and version as well, so the caller must look at o.help before using the
// rest. On false, o may be partly filled and error holds the reason.
bool reportParseOptions(int argc, char** argv, ReportOptions& o, std::string& error) {
  // Options may come in any order, so these only note what was given; whether it suits the output
  // is decided once the extension is known.
  bool paperGiven = false, landscape = false, sizeGiven = false, tablesGiven = false;
  bool letter = false;
  const std::vector<CommandOption> table = {
      {"title", true,
       [&](const char* v) {
         o.layout.title = v;
         return std::string();
       }},
      {"paper", true,
       [&](const char* v) {
         paperGiven = true;
         if (std::strcmp(v, "a4") == 0) letter = false;
         else if (std::strcmp(v, "letter") == 0) letter = true;
         else return "unknown paper " + quoted(v) + " (a4 or letter)";
         return std::string();
       }},
      flagOption("landscape", landscape),
      {"tables", true,
       [&](const char* v) {
         tablesGiven = true;
         const std::string t = v;
         // Both flags are set anew, so a repeated --tables replaces the earlier list. "none"
         // leaves both false and is told from a bad list by name.
         o.layout.samplesTable = t == "1" || t == "1,2" || t == "2,1";
         o.layout.integralsTable = t == "2" || t == "1,2" || t == "2,1";
         return o.layout.samplesTable || o.layout.integralsTable || t == "none"
                    ? std::string()
                    : "bad table list " + quoted(v) + " (1, 2, 1,2 or none)";
       }},
      {"size", true,
       [&](const char* v) {
         sizeGiven = true;
         const std::string t = v;
         // "1600x900" splits at position 4 into "1600" and "900". A missing side gives an empty
         // text, which parseCount refuses.
         const size_t x = t.find_first_of("xX");
         if (x == std::string::npos ||
             !parseCount(t.substr(0, x).c_str(), 200, 20000, o.layout.width_px) ||
             !parseCount(t.substr(x + 1).c_str(), 150, 20000, o.layout.height_px))
           return "bad size " + quoted(v) + " (WIDTHxHEIGHT in pixels, 200x150 to 20000x20000)";
         return std::string();
       }},
      {"per-page", true,
       [&](const char* v) {
         // The upper limit in the message is written out, so it has to follow CHANNEL_COUNT.
         return parseCount(v, 1, CHANNEL_COUNT, o.layout.perPage)
                    ? std::string()
                    : "bad number of plots " + quoted(v) + " (1..24)";
       }},
  };
  // The selection options write straight into o through these pointers, so o must outlive the
  // parsing.
  std::vector<CommandOption> options =
      toolSelectionOptions({&o.output, &o.period.fromStamp, &o.period.toStamp, &o.fromGiven,
                            &o.toGiven, &o.channelsGiven, o.channels, "2027-01-02T08:30:00"});
  options.insert(options.end(), table.begin(), table.end());
  switch (parseCommandLine(argc, argv, options, error, &o.inputs)) {
    // Help and version leave before the checks below, so they need neither an input nor an output.
    case COMMAND_LINE_HELP:
      o.helpStatus = printProgramText("kvor-report", USAGE);
      o.help = true;
      return true;
    case COMMAND_LINE_VERSION:
      o.helpStatus = printProgramText("kvor-report", programVersionText("kvor-report"));
      o.help = true;
      return true;
    case COMMAND_LINE_ERROR:
      return false;
    case COMMAND_LINE_RUN:
      break;
  }
  if (o.inputs.empty()) {
    error = "no data file given";
    return false;
  }
  if (o.output.empty()) {
    error = "no report given (-o REPORT.pdf, .svg or .png)";
    return false;
  }
  const std::string extension = lowerExtension(o.output);
  if (extension == "pdf") o.kind = REPORT_OUTPUT_PDF;
  else if (extension == "svg") o.kind = REPORT_OUTPUT_SVG;
  else if (extension == "png") o.kind = REPORT_OUTPUT_PNG;
  else {
    error = o.output + ": the report must end in .pdf, .svg or .png";
    return false;
  }
  const bool pdf = o.kind == REPORT_OUTPUT_PDF;
  // Only the first misplaced option is named, in the order paper, landscape, tables.
  if (!pdf && (paperGiven || landscape || tablesGiven)) {
    error = std::string(paperGiven ? "--paper" : landscape ? "--landscape" : "--tables") +
            " is for a PDF report only";
    return false;
  }
  if (pdf && sizeGiven) {
    error = "--size is for PNG and SVG figures only (a PDF takes --paper)";
    return false;
  }
  // Packed stamps order as their times, so they compare directly. Equal bounds pass and select
  // that one moment.
  if (o.fromGiven && o.toGiven && o.period.fromStamp > o.period.toStamp) {
    error = "--from lies after --to";
    return false;
  }
  o.layout.pageWidth_pt = letter ? LETTER_WIDTH_PT : A4_WIDTH_PT;
  o.layout.pageHeight_pt = letter ? LETTER_HEIGHT_PT : A4_HEIGHT_PT;
  // Landscape is the same sheet with its sides exchanged: A4 becomes 841.89 wide and 595.276 high.
  if (landscape) std::swap(o.layout.pageWidth_pt, o.layout.pageHeight_pt);
  return true;
}

// A single figure keeps the name as given. Three figures for "out/plot.png" become
// "out/plot-1.png" to "out/plot-3.png"; without an extension the number simply ends the name.
std::vector<std::string> reportFigureNames(const std::string& output, size_t figures) {
  if (figures == 1) return {output};
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasDot ? output.substr(0, dot) : output;
  const std::string extension = hasDot ? output.substr(dot) : "";
  std::vector<std::string> names;
  for (size_t i = 1; i <= figures; ++i) names.push_back(stem + "-" + std::to_string(i) + extension);
  return names;
}

int runReportTool(int argc, char** argv, const std::string& created, ReportLoader load) {
  ReportOptions o;
  std::string error;
  if (!reportParseOptions(argc, argv, o, error)) {
    printUsageError("kvor-report", error);
    return 2;
  }
  if (o.help) return o.helpStatus;
  o.layout.created = created;

  // Every input is read and checked before anything is written.
  std::vector<ReportMeasurement> measurements(o.inputs.size());
  std::vector<ReportPart> parts;
  int status = 0;
  for (size_t i = 0; i < o.inputs.size(); ++i) {
    const std::string& input = o.inputs[i];
    ReportMeasurement& m = measurements[i];
    std::string reason;
    if (!load(input, m, reason)) {
      std::fprintf(stderr, "kvor-report: %s: %s\n", input.c_str(), reason.c_str());
      // The loop goes on after a failed input, so one run reports the trouble with the other files
      // too.
      status = 1;
      continue;
    }
    m.path = input;
    ReportPart p;
    // The part points into measurements, which was sized for all inputs beforehand; growing it
    // inside this loop would leave earlier parts dangling.
    p.measurement = &m;
    p.period = o.period;
    p.fromGiven = o.fromGiven;
    p.toGiven = o.toGiven;
    p.span = reportSampleSpan(m, o.period);
    // Only channels asked for by name are checked, and the first unused one ends the run at once.
    // Without a list, reportChosenChannels picks the channels in use by itself.
    if (o.channelsGiven) {
      for (int c = 0; c < CHANNEL_COUNT; ++c)
        if (o.channels[c] != 0 && m.channels[c].kind == CHANNEL_UNUSED) {
          std::fprintf(stderr, "kvor-report: %s: channel %d is not in use\n", input.c_str(),
                       c + 1);
          return 2;
        }
    }
    p.channels = reportChosenChannels(m, o.channelsGiven ? o.channels : nullptr);
    // An empty span has two causes with messages of their own; front() and back() are reached only
    // when samples exist.
    if (p.span.count() == 0) {
      if (m.samples.empty())
        std::fprintf(stderr, "kvor-report: %s: the file holds no samples\n", input.c_str());
      else
        std::fprintf(stderr,
                     "kvor-report: %s: no samples in the period asked for (the file holds "
                     "%s to %s)\n",
                     input.c_str(), reportDateTimeText(m.samples.front().stationStamp).c_str(),
                     reportDateTimeText(m.samples.back().stationStamp).c_str());
      status = 1;
      continue;
    }
    if (p.channels.empty()) {
      std::fprintf(stderr, "kvor-report: %s: no channel in use\n", input.c_str());
      status = 1;
      continue;
    }
    parts.push_back(std::move(p));
  }
  // One failed input holds back the whole report, even if the other parts are ready.
  if (status != 0) {
    std::fputs("kvor-report: nothing written\n", stderr);
    return status;
  }

  std::vector<std::string> outputs;
  if (o.kind == REPORT_OUTPUT_PDF)
    outputs.push_back(reportPdf(parts, o.layout));
  else
    outputs = reportFigures(parts, o.layout,
                            o.kind == REPORT_OUTPUT_SVG ? REPORT_FIGURE_SVG : REPORT_FIGURE_PNG);
  // Names and outputs run in parallel: names[i] is the file for outputs[i].
  const std::vector<std::string> names = reportFigureNames(o.output, outputs.size());
  // The names depend on how many figures were drawn, so this comparison has to wait for the
  // drawing. It covers every name against every input before the first write.
  for (const std::string& name : names)
    for (const std::string& input : o.inputs)
      if (hostSameFile(name, input)) {
        std::fprintf(stderr, "kvor-report: %s: the report would replace the data file itself\n",
                     name.c_str());
        return 2;
      }
  for (size_t i = 0; i < outputs.size(); ++i) {
    // An empty string is how a failed drawing shows. Figures written in earlier rounds stay on
    // disk.
    if (outputs[i].empty()) {
      std::fprintf(stderr, "kvor-report: %s: the drawing failed\n", names[i].c_str());
      return 1;
    }
    std::string reason;
    if (!hostWriteFileWhole(names[i], outputs[i], reason)) {
      std::fprintf(stderr, "kvor-report: cannot write %s: %s\n", names[i].c_str(),
                   reason.c_str());
      return 1;
    }
  }
  return 0;
}
