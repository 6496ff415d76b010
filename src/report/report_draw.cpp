/*
 * Draws parts of measurements with cairo and returns finished PDF, SVG or PNG files as bytes in
 * strings. For a PDF, planPages turns each part into blocks that are drawn later: reportPdf runs
 * the stacking ones on a scratch surface to learn their height, places all blocks on pages and
 * then draws them. reportFigures has no such plan and calls drawPlotStack on one surface for each
 * group of channels. The blocks keep pointers to the parts and a reference to the layout, so both
 * must outlive them, and a part's span must hold at least one sample.
 */
#include "report/report_draw.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>


namespace {

constexpr const char* FONT_FACE = "DejaVu Sans";
constexpr double PAGE_MARGIN_PT = 40.0;
constexpr double FOOTER_PT = 26.0;
constexpr double TABLE_FONT_PT = 7.5;
constexpr double TABLE_ROW_PT = 11.0;
// The six display colours of the program, darkened where the screen's
// light tones (yellow, pale grey) would vanish on paper.
constexpr ReportRgb SLOT_PRINT_COLOURS[6] = {
    {0.86, 0.10, 0.10}, {0.80, 0.58, 0.00}, {0.05, 0.60, 0.15},
    {0.10, 0.32, 0.86}, {0.70, 0.10, 0.70}, {0.40, 0.40, 0.40},
};
constexpr ReportRgb NOTE_COLOUR = {0.25, 0.25, 0.25};
constexpr ReportRgb CALIBRATION_COLOUR = {0.00, 0.55, 0.55};
constexpr ReportRgb MARK_COLOUR = {0.60, 0.00, 0.00};
constexpr ReportRgb GRID_COLOUR = {0.86, 0.86, 0.86};

const char* const SAMPLING_TEXTS[3] = {"1 s", "10 s", "60 s"};
const char* const INTEGRATION_TEXTS[12] = {"1 min",  "2 min", "5 min", "10 min",
                                           "20 min", "30 min", "1 h",  "2 h",
                                           "3 h",    "6 h",    "12 h", "24 h"};
const char* const KIND_TEXTS[4] = {"unused", "physical", "substitute", "computed"};

// The code comes from the measurement, so one outside the table gives "?" instead of a read past
// its end; integrationText does the same.
const char* samplingText(const ReportMeasurement& m) {
  const int s = m.settings.samplingCode;
  return s >= 0 && s < 3 ? SAMPLING_TEXTS[s] : "?";
}

const char* integrationText(const ReportMeasurement& m) {
  const int t = m.settings.integrationTimeCode;
  return t >= 0 && t < 12 ? INTEGRATION_TEXTS[t] : "?";
}

// y grows downward as in cairo, so bottom() is the larger y.
struct Box {
  double x, y, w, h;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

void setColour(cairo_t* cr, ReportRgb c) {
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

enum Align { ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE };

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, FONT_FACE, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// The advance, not the width of the ink, so blanks at the end count as well. It is measured in the
// font set last on cr, so font() has to come first.
double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// Text on its baseline y, aligned on x.
void text(cairo_t* cr, double x, double y, const std::string& t, Align align = ALIGN_LEFT) {
  // Alignment only shifts the start: a text 30 wide at x = 100 starts at 70 when right-aligned and
  // at 85 when centred.
  const double w = align == ALIGN_LEFT ? 0.0 : textWidth(cr, t);
  cairo_move_to(cr, align == ALIGN_RIGHT ? x - w : align == ALIGN_CENTRE ? x - w / 2 : x, y);
  cairo_show_text(cr, t.c_str());
}

// Cut to fit width, with an ellipsis.
std::string fitted(cairo_t* cr, std::string t, double width) {
  // Tested without the ellipsis first, so a text that just fits is left whole.
  if (textWidth(cr, t) <= width) return t;
  while (!t.empty() && textWidth(cr, t + "…") > width) {
    // One whole character off the end.
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    // The loop above has removed the continuation bytes (10xxxxxx) of a UTF-8 character and this
    // takes its first byte: of "β" (CE B2), B2 goes first and then CE.
    if (!t.empty()) t.pop_back();
  }
  // When not even one character fits, the ellipsis stands alone and may be wider than width.
  return t + "…";
}

// Broken into lines of width at the blanks (a blank pair first); a word
// longer than a line (a path) is broken where it reaches the end.
std::vector<std::string> wrapped(cairo_t* cr, const std::string& t, double width) {
  std::vector<std::string> lines;
  std::string rest = t;
  while (textWidth(cr, rest) > width) {
    size_t cut = std::string::npos;
    // A blank pair parts whole phrases, so a break there is taken even where a single blank
    // further on would fit too.
    for (const char* blank : {"  ", " "}) {
      // Keeps the last blank whose text before it still fits; the first one too far right ends the
      // search. at > 0 stops a blank at the very start from giving an empty line.
      for (size_t at = rest.find(blank); at != std::string::npos && at > 0;
           at = rest.find(blank, at + 1)) {
        if (textWidth(cr, rest.substr(0, at)) > width) break;
        cut = at;
      }
      if (cut != std::string::npos) break;
    }
    if (cut == std::string::npos) {
      // No blank fits, so the cut moves back from the end byte by byte, past continuation bytes,
      // and stays at 1 or more so that the pass still takes something off rest.
      cut = rest.size();
      while (cut > 1 && textWidth(cr, rest.substr(0, cut)) > width) {
        --cut;
        while (cut > 1 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
      }
      // Only these hard breaks are limited: once three lines exist, the remainder goes to fitted
      // below and ends in an ellipsis. Breaks at blanks go on without a limit.
      if (lines.size() >= 3) break;
    }
    lines.push_back(rest.substr(0, cut));
    // The blanks at the break are dropped, so the next line does not start indented.
    const size_t next = rest.find_first_not_of(' ', cut);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
  }
  lines.push_back(fitted(cr, rest, width));
  return lines;
}

// Falls back from the title in the layout to the stored name and then to the file's path, so a
// measurement without a name still gets a heading.
std::string titleOf(const ReportPart& p, const ReportLayout& layout) {
  if (!layout.title.empty()) return reportCleanUtf8(layout.title);
  const std::string name =
      reportUtf8(p.measurement->settings.measurementName, MEASUREMENT_NAME_SIZE - 1);
  return name.empty() ? reportCleanUtf8(p.measurement->path) : name;
}

// Channels count from 0 in the data and from 1 on paper: index 0 is printed as "1".
std::string channelHeading(const ReportMeasurement& m, int16_t c) {
  std::string t = std::to_string(c + 1) + " " + reportChannelName(m.channels[c]);
  const std::string units = reportChannelUnits(m.channels[c]);
  if (!units.empty()) t += " [" + units + "]";
  return t;
}

int64_t spanStart(const ReportPart& p) {
  return reportSampleSeconds(*p.measurement, p.measurement->samples[p.span.first]);
}

// last is one past the end of the span. A span of one sample is given the length of one sampling
// interval, where timeX would otherwise divide by zero.
int64_t spanEnd(const ReportPart& p) {
  const int64_t end = reportSampleSeconds(*p.measurement, p.measurement->samples[p.span.last - 1]);
  return std::max(end, spanStart(p) + reportSamplingSeconds(p.measurement->settings.samplingCode));
}

// ---------------------------------------------------------------- plots

struct PlotStyle {
  double font_u;          // base text size in device units
  double columnsPerUnit;  // envelope columns per device unit of plot width
  bool timeLabels = true;
  bool compact = false;   // the heading inside the frame, little room around it
};

// The fraction is taken off the bottom because larger values lie higher: with ticks from 0 to 10
// and a frame 200 high, the value 5 lies 100 above bottom(). v.high must differ from v.low.
double plotY(const Box& f, const ValueTicks& v, double value) {
  return f.bottom() - (value - v.low) / (v.high - v.low) * f.h;
}

// Each column holds an envelope: first and last connect it to its neighbours, and low and high
// give the upright stroke between, so a short peak stays visible where many samples share a
// column.
void drawCurve(cairo_t* cr, const Box& f, const ValueTicks& v, const ReducedCurve& curve,
               int32_t columns, double lineWidth) {
  const double columnWidth = f.w / columns;
  // The centre of a column: with 100 columns in a frame 200 wide, column 0 lies 1 to the right of
  // the frame's edge.
  auto x = [&](int32_t column) { return f.x + (column + 0.5) * columnWidth; };
  cairo_set_line_width(cr, lineWidth);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Each run is stroked as a path of its own, which leaves the gaps between runs open. A run must
  // not be empty, as its front is read.
  for (const CurveRun& run : curve.runs) {
    cairo_move_to(cr, x(run.front().column), plotY(f, v, run.front().first));
    for (const CurveColumn& c : run) {
      const double cx = x(c.column);
      cairo_line_to(cr, cx, plotY(f, v, c.first));
      cairo_line_to(cr, cx, plotY(f, v, c.low));
      cairo_line_to(cr, cx, plotY(f, v, c.high));
      cairo_line_to(cr, cx, plotY(f, v, c.last));
    }
    // A lone sample is a dot of the line's width.
    if (run.size() == 1 && run.front().low == run.front().high)
      cairo_rel_line_to(cr, std::max(columnWidth, lineWidth) * 0.5, 0.0);
    cairo_stroke(cr);
  }
}

// High marks hang from the top edge and low marks rise from the bottom one. All of them form one
// path, so a single stroke draws them.
void drawMarks(cairo_t* cr, const Box& f, const ReducedCurve& curve, int32_t columns,
               double length) {
  setColour(cr, MARK_COLOUR);
  cairo_set_line_width(cr, std::max(1.5, length / 3));
  // drawCurve leaves round caps behind, which would make the ticks longer than length.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  const double columnWidth = f.w / columns;
  for (int32_t c : curve.highMarks) {
    cairo_move_to(cr, f.x + (c + 0.5) * columnWidth, f.y);
    cairo_rel_line_to(cr, 0, length);
  }
  for (int32_t c : curve.lowMarks) {
    cairo_move_to(cr, f.x + (c + 0.5) * columnWidth, f.bottom());
    cairo_rel_line_to(cr, 0, -length);
  }
  cairo_stroke(cr);
}

// A label centred on x, moved inward where it would run over the box's edge.
void centredInside(cairo_t* cr, const Box& box, double x, double y, const std::string& t) {
  const double w = textWidth(cr, t);
  // In a box from 0 to 100, a text 40 wide centred on 95 would start at 75 and is moved to 60. The
  // inner max keeps the upper limit from falling below the lower one, which std::clamp does not
  // allow; a text wider than the box starts at its left edge.
  const double left = std::clamp(x - w / 2, box.x, std::max(box.x, box.right() - w));
  text(cr, left, y, t);
}

// Notes and calibration events belong to the report when they fall in the
// period shown: from the first sample shown to the last.
bool shownHolds(const ReportPart& p, uint32_t stamp) {
  const std::vector<SampleRecord>& s = p.measurement->samples;
  // Both ends count, so an entry with the stamp of the last sample itself still belongs to the
  // period.
  return stamp >= s[p.span.first].stationStamp && stamp <= s[p.span.last - 1].stationStamp;
}

bool shownChannel(const ReportPart& p, int16_t channel) {
  return std::find(p.channels.begin(), p.channels.end(), channel) != p.channels.end();
}

// Linear from t0 at the left edge to t1 at the right: over 0..3600 s in a frame 400 wide, t = 900
// lies 100 from the left. t1 must be later than t0.
double timeX(const Box& f, int64_t t0, int64_t t1, int64_t t) {
  return f.x + double(t - t0) / double(t1 - t0) * f.w;
}

void drawNotes(cairo_t* cr, const Box& f, const ReportPart& p, int64_t t0, int64_t t1,
               double fontSize) {
  const ReportMeasurement& m = *p.measurement;
  for (const NoteRecord& n : m.notes) {
    if (!shownHolds(p, n.stamp)) continue;
    const int64_t t = reportSeconds(n.stamp);
    // Tested again in seconds, the unit of the axis, so that timeX gets no time outside the frame.
    if (t < t0 || t > t1) continue;
    const double x = timeX(f, t0, t1, t);
    setColour(cr, NOTE_COLOUR);
    const double dash[2] = {fontSize * 0.4, fontSize * 0.3};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, std::max(0.6, fontSize / 12));
    cairo_move_to(cr, x, f.y);
    cairo_line_to(cr, x, f.bottom());
    cairo_stroke(cr);
    // The dash pattern stays set in the context; without this the curve drawn next would be dashed
    // too.
    cairo_set_dash(cr, nullptr, 0, 0);
    // The label runs down along the line, inside the frame, where it fits.
    if (f.h < 8 * fontSize) continue;
    font(cr, fontSize);
    // Once turned, the text runs along the frame's height, so that and not the width is its room.
    const std::string label = fitted(cr, reportUtf8(n.text, NOTE_TEXT_BYTES), f.h - fontSize);
    cairo_save(cr);
    // Moving the origin first makes the turn happen about the label's start. A positive angle is
    // clockwise here, as y grows downward, so the label reads from top to bottom.
    cairo_translate(cr, x + fontSize * 0.3, f.y + fontSize * 0.4);
    cairo_rotate(cr, std::numbers::pi / 2);
    text(cr, 0, 0, label);
    cairo_restore(cr);
  }
}

// Every event gets two triangles that point into the frame from its top and bottom edges; both go
// into one path and are filled together.
void drawCalibrations(cairo_t* cr, const Box& f, const ReportPart& p, int16_t channel,
                      int64_t t0, int64_t t1, double size) {
  setColour(cr, CALIBRATION_COLOUR);
  for (const CalibrationEventRecord& e : p.measurement->events) {
    if (e.channel != channel || !shownHolds(p, e.stamp)) continue;
    const int64_t t = reportSeconds(e.stamp);
    if (t < t0 || t > t1) continue;
    const double x = timeX(f, t0, t1, t);
    cairo_move_to(cr, x - size / 2, f.y);
    cairo_line_to(cr, x + size / 2, f.y);
    cairo_line_to(cr, x, f.y + size);
    cairo_close_path(cr);
    cairo_move_to(cr, x - size / 2, f.bottom());
    cairo_line_to(cr, x + size / 2, f.bottom());
    cairo_line_to(cr, x, f.bottom() - size);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

// One channel's plot in box: heading, value axis with the unit, time axis,
// the frame and, clipped to it, grid, notes, curve, marks, calibrations.
void drawPlot(cairo_t* cr, const Box& box, const ReportPart& p, int16_t channel,
              const PlotStyle& style) {
  const ReportMeasurement& m = *p.measurement;
  const double u = style.font_u;
  const double above = style.compact ? 0.2 * u : 1.6 * u;
  // Time labels need two rows, the times at 1.35 u and the dates at 2.45 u below the frame, hence
  // 2.8 u.
  const double below = style.timeLabels ? 2.8 * u : style.compact ? 0.2 * u : 0.8 * u;
  // The 6.5 u on the left hold the value labels and the turned unit; 0.5 u stays free on the
  // right. At u = 8 a box 500 wide leaves a frame 444 wide.
  const Box frame{box.x + 6.5 * u, box.y + above, box.w - 7.0 * u, box.h - above - below};
  // A box too small for a frame gets nothing at all, not even its heading.
  if (frame.w < 4 * u || frame.h < 1.0 * u) return;
  const ChannelStatistics st = reportChannelStatistics(m, p.span, channel);
  // Without values the axis runs from 0 to 1, so the empty plot still has its grid and frame. The
  // last argument follows the height: 200 at u = 8 gives 11, which is held to 10.
  const ValueTicks v = reportValueTicks(st.values > 0 ? st.minimum : 0.0,
                                        st.values > 0 ? st.maximum : 1.0,
                                        std::clamp(static_cast<int>(frame.h / (2.2 * u)), 2, 10));
  const int64_t t0 = spanStart(p), t1 = spanEnd(p);
  // Reckons with 7.5 u of width for each time label: a frame 444 wide at u = 8 asks for 7.
  const TimeTicks ticks =
      reportTimeTicks(t0, t1, std::max(2, static_cast<int>(frame.w / (7.5 * u))));
  const ReportRgb colour = reportChannelColour(m, channel);

  // Runs at one of two moments: at once for a heading above the frame, or at the very end for a
  // compact one, which lies inside the frame and has to cover the curve.
  auto heading = [&] {
    font(cr, u * 1.05, true);
    const std::string h = channelHeading(m, channel);
    const double baseline = style.compact ? frame.y + 1.15 * u : box.y + 1.1 * u;
    const double x = style.compact ? frame.x + 0.4 * u : frame.x;
    if (style.compact) {
      // A nearly opaque white ground keeps the compact heading readable over the curve and the
      // grid.
      cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
      cairo_rectangle(cr, x - 0.2 * u, frame.y + 0.1 * u, textWidth(cr, h) + 0.4 * u, 1.35 * u);
      cairo_fill(cr);
    }
    setColour(cr, colour);
    text(cr, x, baseline, h);
    if (st.values == 0) {
      font(cr, u);
      setColour(cr, NOTE_COLOUR);
      text(cr, frame.right() - 0.4 * u, baseline, "no values in the period", ALIGN_RIGHT);
    }
  };
  if (!style.compact) heading();

  // Grid and value labels.
  font(cr, u);
  cairo_set_line_width(cr, std::max(0.5, u / 16));
  for (double at : v.at) {
    const double y = plotY(frame, v, at);
    // Set on every turn, because the label of the turn before has switched the colour to black.
    setColour(cr, GRID_COLOUR);
    cairo_move_to(cr, frame.x, y);
    cairo_line_to(cr, frame.right(), y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The end labels stay beside the frame, clear of the time labels.
    const double baseline = std::clamp(y + 0.35 * u, frame.y + 0.75 * u, frame.bottom() - 0.1 * u);
    text(cr, frame.x - 0.4 * u, baseline, reportTickValueText(at, v.decimals), ALIGN_RIGHT);
  }
  // No time from zero on has day -1, so the first tick gets its date as well.
  int64_t previousDay = -1;
  for (int64_t t : ticks.at_s) {
    const double x = timeX(frame, t0, t1, t);
    setColour(cr, GRID_COLOUR);
    cairo_move_to(cr, x, frame.y);
    cairo_line_to(cr, x, frame.bottom());
    cairo_stroke(cr);
    if (!style.timeLabels) continue;
    cairo_set_source_rgb(cr, 0, 0, 0);
    centredInside(cr, box, x, frame.bottom() + 1.35 * u, reportTickTimeText(t, ticks.step_s));
    // Only the first tick of a day carries the date: ticks at 64800, 86400 and 108000 s fall on
    // days 0, 1 and 1, so the first two get one.
    const int64_t day = t / 86400;
    if (ticks.step_s < 86400 && day != previousDay)
      centredInside(cr, box, x, frame.bottom() + 2.45 * u, reportTickDateText(t));
    previousDay = day;
  }
  // The loop leaves the date row empty when the steps are a day or longer, and does not run
  // without ticks; the date of the start then goes to the left edge.
  if (style.timeLabels && (ticks.step_s >= 86400 || ticks.at_s.empty())) {
    text(cr, frame.x, frame.bottom() + 2.45 * u, reportTickDateText(t0), ALIGN_LEFT);
  }
  // The unit along the value axis.
  // A compact plot has its unit in the heading only.
  const std::string units = reportChannelUnits(m.channels[channel]);
  if (!units.empty() && !style.compact) {
    cairo_save(cr);
    cairo_translate(cr, box.x + 0.9 * u, frame.y + frame.h / 2);
    // The negative quarter turn makes the unit read upward, centred on the middle of the frame,
    // where the origin has just been moved.
    cairo_rotate(cr, -std::numbers::pi / 2);
    setColour(cr, colour);
    text(cr, 0, 0, units, ALIGN_CENTRE);
    cairo_restore(cr);
  }

  // The clip lasts until the restore. The border is stroked after that, since clipping at the
  // frame would cut away the outer half of its line.
  cairo_save(cr);
  cairo_rectangle(cr, frame.x, frame.y, frame.w, frame.h);
  cairo_clip(cr);
  // Later strokes cover earlier ones, so the notes go first, under the curve, the marks and the
  // calibrations.
  drawNotes(cr, frame, p, t0, t1, u * 0.85);
  // Limits the work and the file size whatever the number of samples: a frame 444 wide with 2
  // columns per unit is drawn from 888 columns.
  const int32_t columns = std::max(1, static_cast<int32_t>(frame.w * style.columnsPerUnit));
  const ReducedCurve curve = reportReduceCurve(m, p.span, channel, t0, t1, columns);
  setColour(cr, colour);
  drawCurve(cr, frame, v, curve, columns, std::max(1.0, u / 8));
  drawMarks(cr, frame, curve, columns, u * 0.9);
  drawCalibrations(cr, frame, p, channel, t0, t1, u * 0.7);
  cairo_restore(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, std::max(0.8, u / 10));
  cairo_rectangle(cr, frame.x, frame.y, frame.w, frame.h);
  cairo_stroke(cr);
  if (style.compact) heading();
}

// Repeats the colours and shapes of drawNotes, drawCalibrations and drawMarks by hand, so a change
// to one of those has to be made here too.
void drawLegend(cairo_t* cr, double x, double y, double u) {
  font(cr, u * 0.9);
  const double dash[2] = {u * 0.4, u * 0.3};
  setColour(cr, NOTE_COLOUR);
  cairo_set_line_width(cr, std::max(0.6, u / 12));
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, x, y - u);
  cairo_line_to(cr, x, y + 0.2 * u);
  cairo_stroke(cr);
  // Solid again, or the stroke of the marked value below would be dashed.
  cairo_set_dash(cr, nullptr, 0, 0);
  text(cr, x + 0.6 * u, y, "note");
  // Moves past the sign, its text and a gap of 1.5 u. The string measured has to be the one drawn,
  // or the next entry lands in the wrong place.
  x += 0.6 * u + textWidth(cr, "note") + 1.5 * u;
  setColour(cr, CALIBRATION_COLOUR);
  cairo_move_to(cr, x - 0.35 * u, y - 0.8 * u);
  cairo_line_to(cr, x + 0.35 * u, y - 0.8 * u);
  cairo_line_to(cr, x, y - 0.1 * u);
  cairo_fill(cr);
  setColour(cr, NOTE_COLOUR);
  text(cr, x + 0.6 * u, y, "calibration");
  x += 0.6 * u + textWidth(cr, "calibration") + 1.5 * u;
  setColour(cr, MARK_COLOUR);
  cairo_set_line_width(cr, std::max(1.0, u * 0.15));
  cairo_move_to(cr, x, y - 0.8 * u);
  cairo_line_to(cr, x, y - 0.2 * u);
  cairo_stroke(cr);
  setColour(cr, NOTE_COLOUR);
  text(cr, x + 0.6 * u, y, "marked value (at the top: high, at the bottom: low)");
  x += 0.6 * u + textWidth(cr, "marked value (at the top: high, at the bottom: low)") + 1.5 * u;
  text(cr, x, y, "a break in the sampling is a gap");
}

// Plots stacked in the box, with the legend under them.
void drawPlotStack(cairo_t* cr, const Box& box, const ReportPart& p,
                   const std::vector<int16_t>& channels, const PlotStyle& style) {
  const double u = style.font_u;
  const double legend = 1.6 * u;
  const double n = static_cast<double>(channels.size());
  // Full plots need 9 u each. At u = 8, which asks for 72, a box 400 high gives five plots 77.4
  // each and keeps them full; six would get 64.5 and turn compact.
  if ((box.h - legend) / n >= 9 * u) {
    const double each = (box.h - legend) / n;
    for (size_t i = 0; i < channels.size(); ++i)
      drawPlot(cr, {box.x, box.y + each * i, box.w, each}, p, channels[i], style);
  } else {
    // Many plots in little room share the time labels under the last one
    // and carry their headings inside the frame.
    const double labels = 2.6 * u;
    // The room for the time labels is taken off first and given back to the last plot alone. 2.6 u
    // is what its lower margin has more than the others' (2.8 u against 0.2 u), so the frames come
    // out equally high while the text keeps its size.
    const double each = (box.h - legend - labels) / n;
    PlotStyle compact = style;
    compact.compact = true;
    // The text shrinks with the plots: a share of 16.8 gives a size of 7, and the frame is then
    // two text sizes high. It does not go below 5, so very small shares may end in drawPlot's
    // early return.
    compact.font_u = std::max(std::min(u, each / 2.4), 5.0);
    for (size_t i = 0; i < channels.size(); ++i) {
      compact.timeLabels = i + 1 == channels.size();
      drawPlot(cr, {box.x, box.y + each * i, box.w, each + (compact.timeLabels ? labels : 0)}, p,
               channels[i], compact);
    }
  }
  drawLegend(cr, box.x + 6.5 * style.font_u, box.bottom() - 0.3 * style.font_u,
             style.font_u);
}

// Cuts the channels into runs in their given order, the last one shorter where needed: seven by
// three gives 3, 3 and 1. No channels give no groups. perGroup must be at least 1, as the loop
// would not advance with 0.
std::vector<std::vector<int16_t>> groups(const std::vector<int16_t>& channels, int perGroup) {
  std::vector<std::vector<int16_t>> out;
  for (size_t i = 0; i < channels.size(); i += static_cast<size_t>(perGroup))
    out.emplace_back(channels.begin() + static_cast<long>(i),
                     channels.begin() + static_cast<long>(
                                            std::min(channels.size(), i + size_t(perGroup))));
  return out;
}

// ---------------------------------------------------------------- pages

// Draws into the box and gives the height it took.
using PageDrawer = std::function<double(cairo_t*, const Box&)>;

// A whole page, or a short part (a summary, a table of a few rows or none)
// that shares a page with the parts next to it where they fit.
struct PageBlock {
  // Called twice for a block that stacks, once to measure and once to draw, so it has to do the
  // same both times.
  PageDrawer draw;
  // When false, reportPdf gives the block a page of its own and does not measure it.
  bool stacks = false;
};

// The heading may hold one newline, which makes drawTable set it in two rows; right aligns the
// heading and the cells alike.
struct Column {
  std::string heading;
  double width;  // share of the content width
  bool right;
};

// A table page: a caption, a header row and rows [first, last) of the rows
// the routine gives.
struct TablePage {
  std::string caption;
  std::vector<Column> columns;
  // Counted in the whole table and not on the page, and handed to row unchanged.
  size_t first, last;
  std::function<std::vector<std::string>(size_t row)> row;
  std::string note;  // under the rows
  std::string none;  // in place of the table when it has no rows
};

bool twoLineHeadings(const TablePage& t) {
  for (const Column& col : t.columns)
    if (col.heading.find('\n') != std::string::npos) return true;
  return false;
}

// The height drawTable takes, for stacking short tables on one page.
double tableHeight(const TablePage& t) {
  if (t.first == t.last && !t.none.empty()) return 32;
  // The spacing of drawTable in one sum: ten rows under one-line headings without a note take 28 +
  // 110 + 4 = 142. A change to the layout there has to be made here too, or stacked blocks
  // overlap.
  return 28 + (twoLineHeadings(t) ? 9 : 0) + TABLE_ROW_PT * double(t.last - t.first) + 4 +
         (t.note.empty() ? 0 : TABLE_ROW_PT + 2);
}

double drawTable(cairo_t* cr, const Box& c, const TablePage& t) {
  font(cr, 10.5, true);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text(cr, c.x, c.y + 10, t.caption);
  // Without a none text, an empty table goes on and shows its header row alone.
  if (t.first == t.last && !t.none.empty()) {
    font(cr, 9.5);
    text(cr, c.x, c.y + 26, fitted(cr, t.none, c.w));
    return tableHeight(t);
  }
  // Widths in points, widened to their headings and narrowed only when the
  // page is too narrow for them.
  font(cr, TABLE_FONT_PT, true);
  std::vector<double> widths;
  double total = 0;
  for (const Column& col : t.columns) {
    // A channel's heading (name and unit) may be cut; a table's own words may not.
    const bool own = col.heading.find('\n') == std::string::npos;
    // The 5 leaves room for the padding: a heading 30 wide widens a column of 20 to 35, while one
    // of two lines keeps the width given and is cut by fitted.
    const double w = own ? std::max(col.width, textWidth(cr, col.heading) + 5) : col.width;
    widths.push_back(w);
    total += w;
  }
  // All columns shrink by the same factor, 600 wanted in 500 by 0.83, but none are stretched, so a
  // narrow table ends before the right margin.
  const double scale = total > c.w ? c.w / total : 1.0;
  std::vector<double> xs;
  double x = c.x;
  for (double w : widths) {
    xs.push_back(x);
    x += w * scale;
  }
  // One edge more than there are columns, so that xs[k + 1] is valid for the last one too.
  xs.push_back(x);
  const double right = x;
  // A heading of two lines ("name\nunit") takes two rows.
  double y = c.y + 28 + (twoLineHeadings(t) ? 9 : 0);
  for (size_t k = 0; k < t.columns.size(); ++k) {
    // The text keeps 2 points from either edge of its column.
    const double w = xs[k + 1] - xs[k] - 4;
    const std::string& heading = t.columns[k].heading;
    const size_t cut = heading.find('\n');
    const double x = t.columns[k].right ? xs[k + 1] - 2 : xs[k] + 2;
    const Align align = t.columns[k].right ? ALIGN_RIGHT : ALIGN_LEFT;
    if (cut == std::string::npos) {
      text(cr, x, y, fitted(cr, heading, w), align);
    } else {
      text(cr, x, y - 9, fitted(cr, heading.substr(0, cut), w), align);
      text(cr, x, y, fitted(cr, heading.substr(cut + 1), w), align);
    }
  }
  cairo_set_line_width(cr, 0.6);
  cairo_move_to(cr, c.x, y + 3);
  cairo_line_to(cr, right, y + 3);
  cairo_stroke(cr);
  // Back to the plain face before the cells are measured and cut.
  font(cr, TABLE_FONT_PT);
  for (size_t r = t.first; r < t.last; ++r) {
    y += TABLE_ROW_PT;
    // Counted from the first row of the page, so every page starts with an unshaded row.
    if ((r - t.first) % 2 == 1) {
      cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
      // The shade has to be painted before the cells, or it would cover them.
      cairo_rectangle(cr, c.x, y - TABLE_ROW_PT + 3.5, right - c.x, TABLE_ROW_PT);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
    }
    const std::vector<std::string> cells = t.row(r);
    // Stops at the shorter of the two, so missing cells stay blank and surplus ones are not drawn.
    for (size_t k = 0; k < t.columns.size() && k < cells.size(); ++k) {
      const double w = xs[k + 1] - xs[k] - 4;
      text(cr, t.columns[k].right ? xs[k + 1] - 2 : xs[k] + 2, y, fitted(cr, cells[k], w),
           t.columns[k].right ? ALIGN_RIGHT : ALIGN_LEFT);
    }
  }
  if (!t.note.empty()) {
    font(cr, TABLE_FONT_PT * 0.95);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, c.x, y + TABLE_ROW_PT + 2, fitted(cr, t.note, c.w));
  }
  return tableHeight(t);
}

// Reckons with the tallest table: in a content box 494 high, 40 rows with two-line headings and a
// note come to exactly 494 in tableHeight. At least one row is given, since addTablePages steps by
// this number and would not advance with 0.
size_t tableRowsPerPage(const Box& content) {
  // Caption, a heading of up to two lines, the rule.
  return static_cast<size_t>(std::max(1.0, (content.h - 43 - TABLE_ROW_PT) / TABLE_ROW_PT));
}

// Adds the pages of a table of rows (paginated down) with the channels
// split into groups that fit across.
void addTablePages(std::vector<PageBlock>& pages, const Box& content, const std::string& caption,
                   size_t rows, const std::vector<Column>& fixed,
                   const std::vector<Column>& perChannel,
                   std::function<std::vector<std::string>(size_t row, size_t firstChannel,
                                                          size_t channelCount)>
                       cells,
                   size_t channelCount, const std::string& note, const std::string& none) {
  double fixedWidth = 0, channelWidth = 0;
  for (const Column& c : fixed) fixedWidth += c.width;
  for (const Column& c : perChannel) channelWidth += c.width;
  // Widths are in table points at the page's width.
  size_t acrossGroup = channelCount;
  if (channelWidth > 0) {
    const double room = content.w - fixedWidth;
    // Only whole channels go across: 515 less 84 for the time leaves 431, which holds eight
    // columns of 52. One channel is taken even when it is too wide; drawTable then scales the
    // columns.
    acrossGroup = std::max<size_t>(1, static_cast<size_t>(room / channelWidth));
  }
  const size_t down = tableRowsPerPage(content);
  // Rounded up, so ten channels by eight make two groups. A table without channel columns still
  // gets one pass.
  const size_t groupsAcross =
      channelCount == 0 ? 1 : (channelCount + acrossGroup - 1) / acrossGroup;
  // All the rows of one group of channels come before the first row of the next group.
  for (size_t g = 0; g < groupsAcross; ++g) {
    const size_t firstChannel = g * acrossGroup;
    const size_t count = channelCount == 0 ? 0 : std::min(acrossGroup, channelCount - firstChannel);
    std::vector<Column> columns = fixed;
    for (size_t k = 0; k < count; ++k)
      for (const Column& c : perChannel) columns.push_back(c);
    // The per-channel headings come from the caller's cells of row "header".
    for (size_t first = 0; first < std::max<size_t>(rows, 1); first += down) {
      TablePage t;
      const size_t last = std::min(rows, first + down);
      t.caption = caption;
      std::string where;
      if (rows > down) {
        char part[64];
        std::snprintf(part, sizeof part, "rows %zu–%zu of %zu", first + 1, last, rows);
        where = part;
      }
      if (groupsAcross > 1) {
        if (!where.empty()) where += ", ";
        where += "columns " + std::to_string(g + 1) + " of " + std::to_string(groupsAcross);
      }
      if (!where.empty()) t.caption += " (" + where + ")";
      t.columns = columns;
      // SIZE_MAX in place of a row asks for the headings, so every cells routine has to test for
      // it before it uses the row as an index.
      const std::vector<std::string> headings = cells(SIZE_MAX, firstChannel, count);
      for (size_t k = 0; k < t.columns.size() && k < headings.size(); ++k)
        t.columns[k].heading = headings[k];
      t.first = first;
      t.last = last;
      t.note = note;
      t.none = none;
      // Everything is captured by value, because the page is drawn after this function has
      // returned.
      t.row = [cells, firstChannel, count](size_t r) { return cells(r, firstChannel, count); };
      // A table whose rows need more than one page does not stack: each of its pieces takes a page
      // of its own, even a short last one.
      pages.push_back({[t](cairo_t* cr, const Box& c) { return drawTable(cr, c, t); },
                       rows <= down});
      // The empty table has had its one block, with the caption and the none text.
      if (rows == 0) break;
    }
  }
}

double drawSummary(cairo_t* cr, const Box& c, const ReportPart& p, const ReportLayout& layout) {
  const ReportMeasurement& m = *p.measurement;
  double y = c.y + 18;
  font(cr, 17, true);
  cairo_set_source_rgb(cr, 0, 0, 0);
  text(cr, c.x, y, fitted(cr, titleOf(p, layout), c.w));
  y += 26;
  font(cr, 9.5);
  size_t marked = 0;
  // Added up over the channels shown, so one sample marked in three of them counts as three.
  for (int16_t ch : p.channels) marked += reportChannelStatistics(m, p.span, ch).marks;
  const SampleRecord& first = m.samples[p.span.first];
  const SampleRecord& last = m.samples[p.span.last - 1];
  std::string period = reportDateTimeText(first.stationStamp) + " – " +
                       reportDateTimeText(last.stationStamp);
  // The samples found may start later or end sooner than the period asked for, so both are given.
  // The blank pair before the bracket is where wrapped looks for a break first.
  if (p.fromGiven || p.toGiven) {
    period += "  (asked for ";
    period += p.fromGiven ? reportDateTimeText(p.period.fromStamp) : "the start";
    period += " – ";
    period += p.toGiven ? reportDateTimeText(p.period.toStamp) : "the end";
    period += ")";
  }
  const std::string lines[][2] = {
      {"Measurement", reportUtf8(m.settings.measurementName, MEASUREMENT_NAME_SIZE - 1)},
      {"Data file", reportCleanUtf8(m.path)},
      {"Station start", m.samples.empty() ? "-" : reportDateTimeText(m.samples[0].stationStamp)},
      {"Period shown", period},
      {"Sampling", std::string(samplingText(m)) + ", integration time " + integrationText(m)},
      {"Samples", std::to_string(p.span.count()) + " in the period, " +
                      std::to_string(m.samples.size()) + " in the file"},
      {"Marked values", std::to_string(marked)},
      {"Notes, calibrations", std::to_string(std::count_if(m.notes.begin(), m.notes.end(),
                                                           [&](const NoteRecord& n) {
                                                             return shownHolds(p, n.stamp);
                                                           })) +
                                  ", " +
                                  std::to_string(std::count_if(
                                      m.events.begin(), m.events.end(),
                                      [&](const CalibrationEventRecord& e) {
                                        return shownHolds(p, e.stamp) &&
                                               shownChannel(p, e.channel);
                                      }))},
  };
  for (const auto& line : lines) {
    font(cr, 9.5, true);
    text(cr, c.x, y, line[0]);
    // Has to come before wrapped, which measures in the current font; in bold the lines would
    // break too early.
    font(cr, 9.5);
    for (const std::string& part : wrapped(cr, line[1], c.w - 110)) {
      text(cr, c.x + 110, y, part);
      y += 14;
    }
  }
  y += 10;
  TablePage t;
  t.caption = "Channels";
  // The widths add up to 506 points; on narrower content drawTable scales them all down.
  t.columns = {{"No.", 20, true},     {"Name", 52, false},    {"Unit", 36, false},
               {"Kind", 48, false},   {"Minimum", 50, true},  {"at", 84, false},
               {"Maximum", 50, true}, {"at", 84, false},      {"Mean", 50, true},
               {"Marks", 32, true}};
  t.first = 0;
  t.last = p.channels.size();
  // May capture by reference, unlike the tables of planPages, since this one is drawn before the
  // function returns.
  t.row = [&](size_t r) {
    const int16_t ch = p.channels[r];
    const ChannelConfig& cc = m.channels[ch];
    const ChannelStatistics st = reportChannelStatistics(m, p.span, ch);
    // A channel without values keeps its row and its count of marks, with dashes for the figures.
    const bool any = st.values > 0;
    return std::vector<std::string>{
        std::to_string(ch + 1),
        reportChannelName(cc),
        reportChannelUnits(cc),
        cc.kind >= 0 && cc.kind < 4 ? KIND_TEXTS[cc.kind] : "?",
        any ? reportValueText(st.minimum, cc.decimals) : "-",
        any ? reportDateTimeText(st.minimumStamp) : "",
        any ? reportValueText(st.maximum, cc.decimals) : "-",
        any ? reportDateTimeText(st.maximumStamp) : "",
        any ? reportValueText(static_cast<float>(st.mean), cc.decimals) : "-",
        std::to_string(st.marks)};
  };
  // The part above the table plus the table itself; reportPdf places the next block by this
  // height.
  return y - c.y + drawTable(cr, {c.x, y, c.w, c.bottom() - y}, t);
}

std::string footerLeft(const ReportLayout& layout) {
  return "kvor-report · created " + layout.created;
}

// Placed from the edge of the page and not from the content, so it stays put whatever the blocks
// draw: on a page 842 high the text stands at 816 and the rule at 807.
void drawFooter(cairo_t* cr, double width, double height, int page, int pages,
                const ReportLayout& layout) {
  font(cr, 7.5);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  const double y = height - PAGE_MARGIN_PT + 14;
  text(cr, PAGE_MARGIN_PT, y, footerLeft(layout));
  text(cr, width - PAGE_MARGIN_PT, y,
       "page " + std::to_string(page) + " / " + std::to_string(pages), ALIGN_RIGHT);
  cairo_set_line_width(cr, 0.5);
  cairo_move_to(cr, PAGE_MARGIN_PT, y - 9);
  cairo_line_to(cr, width - PAGE_MARGIN_PT, y - 9);
  cairo_stroke(cr);
}

// Six significant digits without trailing zeros: 0.5 stays "0.5" and 1234567 becomes
// "1.23457e+06".
std::string numberText(float v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.6g", double(v));
  return t;
}

// Draws nothing yet. The order of the blocks is the order in the document: for each part the
// summary, the samples and integrals if asked for, the plots, the notes and the calibrations.
std::vector<PageBlock> planPages(const std::vector<ReportPart>& parts,
                                 const ReportLayout& layout) {
  std::vector<PageBlock> pages;
  // Has to equal the content box in reportPdf, as the rows per page are counted from this one. It
  // ends 56 above the edge of the page, which is 21 above the footer's rule.
  const Box content{PAGE_MARGIN_PT, PAGE_MARGIN_PT, layout.pageWidth_pt - 2 * PAGE_MARGIN_PT,
                    layout.pageHeight_pt - 2 * PAGE_MARGIN_PT - FOOTER_PT + 10};
  for (const ReportPart& part : parts) {
    // The drawers copy this pointer; it leads to the caller's vector and not to the loop variable,
    // so it still holds when they run.
    const ReportPart* p = &part;
    const ReportMeasurement& m = *p->measurement;
    // Twenty-four channels fill the first page; fewer leave room below.
    pages.push_back({[p, &layout](cairo_t* cr, const Box& c) {
                       return drawSummary(cr, c, *p, layout);
                     },
                     true});

    const std::vector<Column> timeColumn = {{"Time", 84, false}};
    const std::vector<Column> valueColumn = {{"", 52, true}};
    // firstChannel is a position in p->channels and not a channel number: where the part shows
    // channels 2, 5 and 9, position 1 is index 5 and is printed as 6.
    auto channelHeadings = [p](size_t firstChannel, size_t count) {
      std::vector<std::string> h = {"Time"};
      for (size_t k = 0; k < count; ++k) {
        const int16_t ch = p->channels[firstChannel + k];
        std::string t = std::to_string(ch + 1) + " " +
                        reportChannelName(p->measurement->channels[ch]);
        const std::string units = reportChannelUnits(p->measurement->channels[ch]);
        // The newline puts the unit in a second row and also keeps the column at its width of 52,
        // however long the name is.
        if (!units.empty()) t += "\n[" + units + "]";
        h.push_back(t);
      }
      return h;
    };
    if (layout.samplesTable) {
      addTablePages(
          pages, content,
          std::string("Integral 1: the samples (") + samplingText(m) + ")", p->span.count(),
          timeColumn, valueColumn,
          [p, channelHeadings](size_t r, size_t firstChannel, size_t count) {
            if (r == SIZE_MAX) return channelHeadings(firstChannel, count);
            const SampleRecord& s = p->measurement->samples[p->span.first + r];
            std::vector<std::string> cells = {reportDateTimeText(s.stationStamp)};
            for (size_t k = 0; k < count; ++k) {
              const int16_t ch = p->channels[firstChannel + k];
              cells.push_back(reportValueText(s.values[ch], p->measurement->channels[ch].decimals));
            }
            return cells;
          },
          p->channels.size(), "", "");
    }
    if (layout.integralsTable) {
      // The integral records of the period, found once.
      auto rows = std::make_shared<std::vector<const IntegralRecord*>>();
      // Shared, because the cells routine outlives this scope and is copied into every page of the
      // table; the copies use one list. Entry r of marks belongs to entry r of rows.
      auto marks = std::make_shared<std::vector<uint32_t>>();
      const std::vector<uint32_t> all = reportIntegralMarks(m);
      uint32_t anyMarks = 0;
      // Chosen by the stamp of the record within the period, not by the samples of the span.
      for (size_t i = 0; i < m.integrals.size(); ++i)
        if (p->period.holds(m.integrals[i].stamp)) {
          rows->push_back(&m.integrals[i]);
          marks->push_back(all[i]);
          // Bit ch stands for channel ch. Only the channels shown are looked at, so marks in a
          // channel left out do not bring up the note under the table.
          for (int16_t ch : p->channels) anyMarks |= all[i] & (1u << ch);
        }
      addTablePages(
          pages, content,
          std::string("Integral 2: means over ") + integrationText(m) +
              " (the time is the interval's end)",
          rows->size(), timeColumn, valueColumn,
          [p, rows, marks, channelHeadings](size_t r, size_t firstChannel, size_t count) {
            if (r == SIZE_MAX) return channelHeadings(firstChannel, count);
            const IntegralRecord& s = *(*rows)[r];
            std::vector<std::string> cells = {reportDateTimeText(s.stamp)};
            for (size_t k = 0; k < count; ++k) {
              const int16_t ch = p->channels[firstChannel + k];
              // Such a mean is no measured value, however plausible it looks.
              const bool marked = ((*marks)[r] & (1u << ch)) != 0 && !reportIsMarkMean(s.values[ch]);
              // A mean that reportIsMarkMean recognises is left to reportValueText, as is one
              // without marks.
              cells.push_back(marked ? "(marks)"
                                     : reportValueText(s.values[ch],
                                                       p->measurement->channels[ch].decimals));
            }
            return cells;
          },
          p->channels.size(),
          anyMarks != 0 ? "(marks): the interval holds marked values, which the program's "
                          "mean takes in; it is no measured value."
                        : "",
          "No integration interval ends in this period.");
    }

    // Three plots stacked on a page upright, two across.
    const int perPage = layout.perPage > 0                                  ? layout.perPage
                        : layout.pageHeight_pt > layout.pageWidth_pt ? 3
                                                                            : 2;
    // perPage is positive here in every case, as groups needs. Seven channels at three to a page
    // make three pages, the last with a single plot.
    for (const std::vector<int16_t>& g : groups(p->channels, perPage)) {
      // g is copied, since the list of groups is gone by the time the page is drawn.
      pages.push_back({[p, g, &layout](cairo_t* cr, const Box& c) {
        font(cr, 10.5, true);
        cairo_set_source_rgb(cr, 0, 0, 0);
        text(cr, c.x, c.y + 10, fitted(cr, titleOf(*p, layout), c.w));
        drawPlotStack(cr, {c.x, c.y + 18, c.w, c.h - 18}, *p, g, PlotStyle{8.0, 2.0});
        // Has no effect on the placing, as a page of plots does not stack.
        return c.h;
      }});
    }

    // Holds pointers into m.notes, which must not change until the pages are drawn.
    auto notes = std::make_shared<std::vector<const NoteRecord*>>();
    for (const NoteRecord& n : m.notes)
      if (shownHolds(*p, n.stamp)) notes->push_back(&n);
    // A channel count of 0 makes all the columns fixed ones, so the table is split by rows only. A
    // note too long for its column is cut by fitted.
    addTablePages(
        pages, content, "Notes", notes->size(), {{"Time", 84, false}, {"Text", 400, false}}, {},
        [notes](size_t r, size_t, size_t) {
          if (r == SIZE_MAX) return std::vector<std::string>{"Time", "Text"};
          const NoteRecord& n = *(*notes)[r];
          return std::vector<std::string>{reportDateTimeText(n.stamp),
                                          reportUtf8(n.text, NOTE_TEXT_BYTES)};
        },
        0, "", "No notes in this period.");
    auto events = std::make_shared<std::vector<const CalibrationEventRecord*>>();
    for (const CalibrationEventRecord& e : m.events)
      if (shownHolds(*p, e.stamp) && shownChannel(*p, e.channel)) events->push_back(&e);
    addTablePages(
        pages, content, "Calibrations", events->size(),
        {{"Time", 84, false},
         {"Channel", 70, false},
         {"α", 45, true},
         {"β", 45, true},
         {"By hand", 34, false},
         {"Xm 1", 40, true},
         {"Xk 1", 40, true},
         {"Xm 2", 40, true},
         {"Xk 2", 40, true}},
        {},
        [p, events](size_t r, size_t, size_t) {
          if (r == SIZE_MAX)
            return std::vector<std::string>{"Time", "Channel", "α",    "β",   "By hand",
                                            "Xm 1", "Xk 1",    "Xm 2", "Xk 2"};
          const CalibrationEventRecord& e = *(*events)[r];
          // Guards the look-up of the name below: a number out of range is printed alone.
          const bool known = e.channel >= 0 && e.channel < CHANNEL_COUNT;
          // The four point columns stay blank where the coefficients are flagged as set by hand.
          return std::vector<std::string>{
              reportDateTimeText(e.stamp),
              known ? std::to_string(e.channel + 1) + " " +
                          reportChannelName(p->measurement->channels[e.channel])
                    : std::to_string(e.channel + 1),
              numberText(e.alpha),
              numberText(e.beta),
              e.coefficientsByHand != 0 ? "yes" : "no",
              e.coefficientsByHand != 0 ? "" : numberText(e.points[0]),
              e.coefficientsByHand != 0 ? "" : numberText(e.points[1]),
              e.coefficientsByHand != 0 ? "" : numberText(e.points[2]),
              e.coefficientsByHand != 0 ? "" : numberText(e.points[3])};
        },
        0, "", "No calibrations of the channels shown in this period.");
  }
  return pages;
}

// The write callback of cairo. closure is the string given when the surface was made; it has to
// live until the surface is finished, because cairo may hold back output until then.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

ReportRgb reportChannelColour(const ReportMeasurement& m, int16_t channel) {
  const int16_t slot = reportSlotColour(m, channel);
  // A negative slot means that the channel has none, and its number picks the colour: channel 7
  // takes entry 1, and channels six apart look alike.
  return SLOT_PRINT_COLOURS[slot >= 0 ? slot : channel % 6];
}

// Belongs after the last drawing, when all contexts and surfaces are destroyed. cairo goes first,
// as its cached fonts hold on to fontconfig data that FcFini takes down.
void reportDrawingDone() {
  cairo_debug_reset_static_data();
  FcFini();
}

// Gives the whole file, or an empty string when cairo met an error. The placing below keeps
// pointers into blocks, so that vector must not change once it is planned.
std::string reportPdf(const std::vector<ReportPart>& parts, const ReportLayout& layout) {
  std::string bytes;
  const std::vector<PageBlock> blocks = planPages(parts, layout);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendBytes, &bytes, layout.pageWidth_pt, layout.pageHeight_pt);
  const std::string title = parts.empty() ? std::string() : titleOf(parts[0], layout);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kvor-report");
  cairo_t* cr = cairo_create(surface);
  const Box content{PAGE_MARGIN_PT, PAGE_MARGIN_PT, layout.pageWidth_pt - 2 * PAGE_MARGIN_PT,
                    layout.pageHeight_pt - 2 * PAGE_MARGIN_PT - FOOTER_PT + 10};
  // Short blocks are measured on a scratch surface and go on one page while
  // they fit, so that no page holds only a heading.
  constexpr double BLOCK_GAP_PT = 18.0;
  std::vector<std::vector<std::pair<const PageBlock*, double>>> pages;
  double used = 0;
  // True while the last page holds stacking blocks only, so nothing is put below a block that
  // fills its page.
  bool open = false;
  for (const PageBlock& b : blocks) {
    if (!b.stacks) {
      pages.push_back({{&b, 0.0}});
      open = false;
      continue;
    }
    // Without extents this surface is unbounded, and what is drawn on it does not reach the PDF.
    cairo_surface_t* scratch = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* measure = cairo_create(scratch);
    // Measured in the full content box, while the real drawing gets a box shorter by the offset;
    // the height of a stacking block therefore must not depend on the height of its box.
    const double height = b.draw(measure, content);
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    // With 700 of content and 300 used, a block of 380 still goes on: 300 + 18 + 380 = 698.
    if (open && used + BLOCK_GAP_PT + height <= content.h) {
      pages.back().push_back({&b, used + BLOCK_GAP_PT});
      used += BLOCK_GAP_PT + height;
    } else {
      // The first block on a page is taken without a test of its height, so one taller than the
      // content still gets a page.
      pages.push_back({{&b, 0.0}});
      used = height;
      open = true;
    }
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    for (const auto& [block, offset] : pages[i]) {
      // Keeps the colours, fonts and transformations of one block from reaching the next.
      cairo_save(cr);
      block->draw(cr, {content.x, content.y + offset, content.w, content.h - offset});
      cairo_restore(cr);
    }
    // The total is known because all the placing is done before the first page is drawn.
    drawFooter(cr, layout.pageWidth_pt, layout.pageHeight_pt, static_cast<int>(i + 1),
               static_cast<int>(pages.size()), layout);
    cairo_show_page(cr);
  }
  // A drawing error stops the context silently: pages would go missing.
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Finishing writes out the end of the PDF, so bytes is complete, and a write error shows in the
  // surface's status, only after this call.
  cairo_surface_finish(surface);
  ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? bytes : std::string();
}

// One string for each figure, by part and then by group. A figure that failed keeps its place as
// an empty string, so the others do not move up.
std::vector<std::string> reportFigures(const std::vector<ReportPart>& parts,
                                       const ReportLayout& layout, ReportFigureFormat format) {
  std::vector<std::string> out;
  // For 1100 x 660 the text size below is the smaller of 10 and 12; the clamp holds it within
  // 9..20.
  const double w = layout.width_px, h = layout.height_px;
  // Text grows with the figure, within reason.
  const double u = std::clamp(std::min(w / 110.0, h / 55.0), 9.0, 20.0);
  for (const ReportPart& p : parts) {
    // Without a number per page, all the channels of the part share one figure. A part without
    // channels gives none.
    const int perFigure = layout.perPage > 0 ? layout.perPage : static_cast<int>(p.channels.size());
    for (const std::vector<int16_t>& g : groups(p.channels, std::max(1, perFigure))) {
      std::string bytes;
      cairo_surface_t* surface =
          format == REPORT_FIGURE_SVG
              ? cairo_svg_surface_create_for_stream(appendBytes, &bytes, w, h)
              : cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width_px, layout.height_px);
      // --size is in pixels, for the SVG as well.
      if (format == REPORT_FIGURE_SVG) cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
      cairo_t* cr = cairo_create(surface);
      // A new RGB24 image is black and a new SVG is transparent, so the paper has to be painted.
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      const double margin = u;
      font(cr, u * 1.3, true);
      cairo_set_source_rgb(cr, 0, 0, 0);
      const std::string title = titleOf(p, layout) + "  " +
                                reportDateTimeText(p.measurement->samples[p.span.first].stationStamp) +
                                " – " +
                                reportDateTimeText(p.measurement->samples[p.span.last - 1].stationStamp);
      text(cr, margin, margin + u, fitted(cr, title, w - 2 * margin));
      drawPlotStack(cr, {margin, margin + 1.8 * u, w - 2 * margin, h - 2 * margin - 1.8 * u}, p, g,
                    PlotStyle{u, 1.0});
      bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
      cairo_destroy(cr);
      // The image surface has no stream, so the PNG is encoded here once the drawing is done; the
      // SVG surface writes into bytes by itself.
      if (format == REPORT_FIGURE_PNG && ok) {
        cairo_surface_flush(surface);
        ok = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) ==
             CAIRO_STATUS_SUCCESS;
      }
      // For an SVG this writes the rest of the file, so it has to come before the last status
      // check and before bytes is copied out.
      cairo_surface_finish(surface);
      ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
      cairo_surface_destroy(surface);
      out.push_back(ok ? bytes : std::string());
    }
  }
  return out;
}
