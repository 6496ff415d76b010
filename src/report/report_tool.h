#pragma once
// kvor-report: a period of one or more measurements as a PDF report, or its
// plots as PNG or SVG figures.

#include <string>
#include <vector>

#include "report/report_draw.h"
#include "report/report_model.h"

enum ReportOutputKind { REPORT_OUTPUT_PDF, REPORT_OUTPUT_SVG, REPORT_OUTPUT_PNG };

struct ReportOptions {
  std::vector<std::string> inputs;
  std::string output;
  ReportOutputKind kind = REPORT_OUTPUT_PDF;
  ReportPeriod period;
  bool fromGiven = false, toGiven = false;
  bool channelsGiven = false;
  int16_t channels[CHANNEL_COUNT] = {};
  ReportLayout layout;
  bool help = false;  // --help or --version answered
  int helpStatus = 0;  // and whether their text could be written
};

/// Parses the command line; false with the reason in error (status 2).
bool reportParseOptions(int argc, char** argv, ReportOptions& o, std::string& error);

/// Reads one data file into m; false with the reason ("damaged data file").
using ReportLoader = bool (*)(const std::string& path, ReportMeasurement& m, std::string& reason);

/// The names the figures get: the output itself for one, "NAME-1.png",
/// "NAME-2.png", ... for several.
std::vector<std::string> reportFigureNames(const std::string& output, size_t figures);

/// Exit status: 0 written, 1 an input or the output failed (nothing
/// written), 2 bad options. created is the creation time shown on the pages.
int runReportTool(int argc, char** argv, const std::string& created, ReportLoader load);
