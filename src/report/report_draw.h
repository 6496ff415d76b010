#pragma once
// The report drawn with cairo: one drawing code for the PDF's pages and for
// the PNG and SVG figures. Output comes back as bytes; the caller writes it.

#include <string>
#include <vector>

#include "report/report_model.h"

/// One measurement as the report shows it.
struct ReportPart {
  const ReportMeasurement* measurement = nullptr;
  ReportPeriod period;
  bool fromGiven = false, toGiven = false;
  SampleSpan span;
  std::vector<int16_t> channels;  // 0-based, in order
};

struct ReportLayout {
  std::string title;       // empty: each measurement's name
  double pageWidth_pt = 595.276;
  double pageHeight_pt = 841.89;
  int perPage = 0;         // plots per page or figure; 0: the format's default
  int width_px = 1600;     // PNG and SVG
  int height_px = 900;
  bool samplesTable = false;    // integral 1: one row per sample
  bool integralsTable = true;   // integral 2: one row per integration interval
  std::string created;     // "2027-01-02 13:11", on every page
};

enum ReportFigureFormat { REPORT_FIGURE_PNG, REPORT_FIGURE_SVG };

/// The whole report as one PDF.
std::string reportPdf(const std::vector<ReportPart>& parts, const ReportLayout& layout);
/// The plots only: one figure per --per-page group of each part.
std::vector<std::string> reportFigures(const std::vector<ReportPart>& parts,
                                       const ReportLayout& layout, ReportFigureFormat format);

/// Frees cairo's font caches at the end of the program (leak checkers
/// otherwise see them as lost).
void reportDrawingDone();

struct ReportRgb {
  double r, g, b;
};
/// The curve colour of a channel: its display slot's colour as printed on
/// white paper, else one of the same six by channel number.
ReportRgb reportChannelColour(const ReportMeasurement& m, int16_t channel);
