/*
 * Checks the calculations behind a report and the reading of its command line, without any data
 * file. The sample tests build a measurement in memory, one sample per given offset from T0, and
 * pass it with a half-open index span to the statistics or the curve reduction; the period test
 * derives such a span from two stamps. The axis, text, file name and option tests call their
 * functions with plain values. Most expected numbers follow from the offsets, so a change to T0 or
 * to the 1 s sampling touches many tests at once. The tests share no state that changes and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/processing.h"
#include "report/report_model.h"
#include "report/report_tool.h"
#include "state/time_stamp.h"

namespace {

// This is day 11 at 13:46:40, far enough from zero that an offset of -900000 still gives a
// positive time, and not on a midnight.
constexpr int64_t T0 = 1000000;  // some seconds after the origin

// A measurement at 1 s sampling with samples at the given offsets from T0
// and channel 0 holding values[i].
ReportMeasurement measurement(const std::vector<int>& offsets, const std::vector<float>& values) {
  // The two lists run in parallel: values needs at least as many entries as offsets, since it is
  // read by the same index without a check. Values of the other channels stay 0.
  ReportMeasurement m;
  m.settings.samplingCode = SAMPLING_1S;
  m.channels[0].kind = CHANNEL_PHYSICAL;
  m.channels[0].decimals = 1;
  for (size_t i = 0; i < offsets.size(); ++i) {
    SampleRecord r{};
    r.kind = RECORD_SAMPLE;
    // T0 plus the offset must fit into 32 bits; the largest offset used below lands exactly on
    // INT32_MAX.
    r.sampleTime = static_cast<int32_t>(T0 + offsets[i]);
    r.stationStamp = stampFromSampleTime(r.sampleTime, SAMPLING_1S);
    r.values[0] = values[i];
    m.samples.push_back(r);
  }
  return m;
}

std::vector<int> consecutive(int n, int from = 0) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

TEST(ReportStatistics, ExtremesWithTheirTimesMeanAndMarksApart) {
  const ReportMeasurement m = measurement(
      consecutive(6), {4.0f, VALUE_HIGH_MARK, -2.5f, 10.0f, VALUE_LOW_MARK, 10.0f});
  // The span is first index and one past the last. Of the six samples two are marks, which leaves
  // 4, -2.5, 10 and 10: the mean is 21.5 / 4 = 5.375, with the marks counted apart.
  const ChannelStatistics st = reportChannelStatistics(m, {0, m.samples.size()}, 0);
  EXPECT_EQ(st.values, 4u);
  EXPECT_EQ(st.marks, 2u);
  EXPECT_FLOAT_EQ(st.minimum, -2.5f);
  EXPECT_EQ(st.minimumStamp, m.samples[2].stationStamp);
  EXPECT_FLOAT_EQ(st.maximum, 10.0f);
  // The first of two equal maxima keeps its time.
  EXPECT_EQ(st.maximumStamp, m.samples[3].stationStamp);
  EXPECT_DOUBLE_EQ(st.mean, (4.0 - 2.5 + 10.0 + 10.0) / 4);
  // A damaged file's NaN or infinity is no value and no mark.
  const ReportMeasurement odd = measurement(consecutive(3), {NAN, 2.0f, INFINITY});
  const ChannelStatistics o = reportChannelStatistics(odd, {0, 3}, 0);
  EXPECT_EQ(o.values, 1u);
  EXPECT_EQ(o.marks, 0u);
  EXPECT_FLOAT_EQ(o.maximum, 2.0f);
  // Only the middle sample is left to draw, so there is one run.
  EXPECT_EQ(reportReduceCurve(odd, {0, 3}, 0, T0, T0 + 2, 3).runs.size(), 1u);
  // Only the span counts.
  const ChannelStatistics part = reportChannelStatistics(m, {3, 5}, 0);
  // Samples 3 and 4 are the value 10 and the low mark. Sample 5, another 10, lies outside;
  // counting it would give two values.
  EXPECT_EQ(part.values, 1u);
  EXPECT_EQ(part.marks, 1u);
  EXPECT_FLOAT_EQ(part.minimum, 10.0f);
}

TEST(ReportPeriodSpan, StampsBoundTheSamplesInclusively) {
  // Sample i lies at T0 + i, so offsets and indexes are the same numbers below.
  const ReportMeasurement m = measurement(consecutive(10), std::vector<float>(10, 1.0f));
  struct Case {
    int from, to;
    size_t first, last;
  } cases[] = {{0, 9, 0, 10}, {3, 5, 3, 6}, {-5, 2, 0, 3}, {9, 40, 9, 10}, {11, 40, 10, 10}};
  // The stamps include both ends while the span's last is one past the end, so 3..5 becomes 3 and
  // 6. A period reaching beyond the samples is cut to them, and one wholly after them, 11..40,
  // gives the empty span 10, 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    ReportPeriod p;
    p.fromStamp = stampFromSampleTime(static_cast<int32_t>(T0 + c.from), SAMPLING_1S);
    p.toStamp = stampFromSampleTime(static_cast<int32_t>(T0 + c.to), SAMPLING_1S);
    const SampleSpan s = reportSampleSpan(m, p);
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.last, c.last);
  }
}

TEST(ReportCurve, EnvelopeKeepsEveryPeakOfManySamplesPerColumn) {
  // At 300 columns some 67 samples share each one, so a curve made by picking single samples would
  // lose the two spikes.
  const int n = 20000;
  std::vector<float> values(n);
  for (int i = 0; i < n; ++i) values[i] = float(std::sin(i * 0.01));
  values[12345] = 50.0f;   // one spike up
  values[777] = -40.0f;    // and one down
  const ReportMeasurement m = measurement(consecutive(n), values);
  const int32_t columns = 300;
  const ReducedCurve c = reportReduceCurve(m, {0, size_t(n)}, 0, T0, T0 + n - 1, columns);
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_LE(c.runs[0].size(), size_t(columns));
  float high = -1e9f, low = 1e9f;
  // Starts below column 0, so that the first column passes the check. Within a run the columns
  // must rise strictly, which means one entry per column.
  int32_t previous = -1;
  for (const CurveColumn& k : c.runs[0]) {
    EXPECT_GT(k.column, previous);
    previous = k.column;
    high = std::max(high, k.high);
    low = std::min(low, k.low);
  }
  EXPECT_FLOAT_EQ(high, 50.0f);
  EXPECT_FLOAT_EQ(low, -40.0f);
  // The spike sits in the column its time falls into.
  const int32_t spikeColumn = int32_t(12345.0 * columns / (n - 1));
  // 12345 * 300 / 19999 is 185.18, so the spike belongs to column 185. The exact comparison works
  // because the envelope keeps sample values as they are, and 50 is exact as a float.
  bool found = false;
  for (const CurveColumn& k : c.runs[0])
    if (k.column == spikeColumn) found = k.high == 50.0f;
  EXPECT_TRUE(found);
}

TEST(ReportCurve, BreaksAndMarksEndRuns) {
  // 0..9, then a break to 20..29 with a high mark at 25 and a low one at 27.
  std::vector<int> t = consecutive(10);
  // From here index and time differ: indexes 10 to 19 hold the seconds 20 to 29, so v[15] is the
  // sample at 25 and v[17] the one at 27.
  for (int i = 20; i < 30; ++i) t.push_back(i);
  std::vector<float> v(20, 3.0f);
  v[15] = VALUE_HIGH_MARK;
  v[17] = VALUE_LOW_MARK;
  const ReportMeasurement m = measurement(t, v);
  // With 30 columns over 29 seconds each sample has a column of its own, numbered like its offset:
  // 28 * 30 / 29 is 28.97, column 28.
  const ReducedCurve c = reportReduceCurve(m, {0, m.samples.size()}, 0, T0, T0 + 29, 30);
  ASSERT_EQ(c.runs.size(), 4u);  // 0..9 | 20..24 | 26 | 28..29
  EXPECT_EQ(c.runs[0].front().column, 0);
  EXPECT_EQ(c.runs[0].back().column, 9);
  EXPECT_EQ(c.runs[1].front().column, 20);
  EXPECT_EQ(c.runs[1].back().column, 24);
  // The sample at 26 stands alone between the two marks and still makes a run.
  EXPECT_EQ(c.runs[2].size(), 1u);
  EXPECT_EQ(c.runs[3].front().column, 28);
  EXPECT_EQ(c.highMarks, std::vector<int32_t>{25});
  EXPECT_EQ(c.lowMarks, std::vector<int32_t>{27});
}

TEST(ReportCurve, SampleTimesOutOfOrderStayInsideTheColumns) {
  // Only a damaged file holds such times; every column stays in range.
  const int farEnd = int(INT32_MAX - T0);
  const ReportMeasurement m =
      measurement({0, 1, -900000, 2, farEnd, 3}, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  const ReducedCurve c = reportReduceCurve(m, {0, m.samples.size()}, 0, T0, T0 + 3, 40);
  size_t columns = 0;
  for (const CurveRun& run : c.runs)
    for (const CurveColumn& k : run) {
      EXPECT_GE(k.column, 0);
      EXPECT_LT(k.column, 40);
      ++columns;
    }
  // With offset * 40 / 3 held to 0..39 the samples fall into columns 0, 13, 0, 26, 39 and 39. Six
  // entries are still expected, so samples in different runs are not merged even where their
  // column is the same.
  EXPECT_EQ(columns, 6u);
}

TEST(ReportIntegrals, MarksAreFoundInTheirIntervals) {
  // Minutes at 1 s sampling; channel 0 has a mark at 70 s, channel 1 at 179 s
  // and at 185 s (an interval without a record of its own lies between).
  std::vector<float> v(240, 1.0f);
  ReportMeasurement m = measurement(consecutive(240), v);
  m.settings.integrationTimeCode = 0;
  m.samples[70].values[0] = VALUE_HIGH_MARK;
  m.samples[179].values[1] = VALUE_LOW_MARK;
  m.samples[185].values[1] = VALUE_HIGH_MARK;
  // A record is stamped with the last second of its interval, and that second belongs to it: the
  // mark at 179 counts for 120..179, not for the next minute.
  for (int end : {59, 119, 179, 239}) {
    IntegralRecord r{};
    r.kind = RECORD_INTEGRAL;
    r.stamp = stampFromSampleTime(static_cast<int32_t>(T0 + end), SAMPLING_1S);
    m.integrals.push_back(r);
  }
  // One word per integral record, with bit c set for channel c: the mark of channel 0 at 70 gives
  // 1 in the second interval, those of channel 1 at 179 and 185 give 2 in the third and fourth.
  EXPECT_EQ(reportIntegralMarks(m), (std::vector<uint32_t>{0u, 1u, 2u, 2u}));
}

TEST(ReportTicks, TimeStepsReadableForSpansFromSecondsToWeeks) {
  // The first midnight after T0: 1000000 / 86400 is 11, so this is the start of day 12, second
  // 1036800.
  const int64_t midnight = (T0 / 86400 + 1) * 86400;
  // The steps follow from the limit of 12 ticks, both ends counted. An hour at 600 s has 7 ticks,
  // where 300 s would need 13; a day at 10800 s has 9, where 7200 s would need 13.
  struct Case {
    int64_t span_s;
    int64_t step_s;
    // Null where the first label is not checked. Seconds appear at a step of 30 s but no longer at
    // 600 s.
    const char* firstLabel;
  } cases[] = {
      {20, 2, "00:00:00"},           {300, 30, "00:00:00"},      {3600, 600, "00:00"},
      {86400, 10800, "00:00"},       {7 * 86400, 86400, nullptr}, {60 * 86400, 604800, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span_s);
    const TimeTicks t = reportTimeTicks(midnight, midnight + c.span_s, 12);
    EXPECT_EQ(t.step_s, c.step_s);
    ASSERT_FALSE(t.at_s.empty());
    EXPECT_LE(t.at_s.size(), 12u);
    for (int64_t at : t.at_s) {
      // Ticks lie on multiples of the step counted from the origin, not from the start of the
      // span. For the weekly step the first one is therefore second 1209600, two days after the
      // span begins.
      EXPECT_EQ(at % t.step_s, 0);
      EXPECT_GE(at, midnight);
      EXPECT_LE(at, midnight + c.span_s);
    }
    if (c.firstLabel != nullptr) {
      EXPECT_EQ(reportTickTimeText(t.at_s[0], t.step_s), c.firstLabel);
    }
  }
  const int64_t newYear = midnight;  // some midnight; the date is taken apart
  // 3723 s is 1 h 2 min 3 s. The expected date is unpacked from the stamp, so the test need not
  // know which calendar day the origin is.
  const uint32_t s = stampFromSampleTime(static_cast<int32_t>(newYear + 3723), SAMPLING_1S);
  uint16_t y;
  uint8_t mo, d, h, mi, se;
  unpackTimeStamp(s, y, mo, d, h, mi, se);
  EXPECT_EQ(reportTickTimeText(newYear + 3723, 10), "01:02:03");
  EXPECT_EQ(reportTickDateText(newYear + 3723),
            std::to_string(d) + "." + std::to_string(mo) + "." + std::to_string(y));
}

TEST(ReportTicks, ValueAxisCoversTheValuesWithRoundSteps) {
  // Two of the ranges, 20.9..20.9 and 0..0, have no extent, so the axis has to make up a width
  // around the single value.
  struct Case {
    double low, high;
    int maxTicks;
  } cases[] = {{0, 100, 10}, {25, 75, 10}, {-0.004, 0.006, 6}, {20.9, 20.9, 5},
               {-3e6, 9e6, 8}, {0, 0, 4}};
  // Ranges no axis can show come back as some finite one.
  for (auto [low, high] : {std::pair{double(NAN), 1.0}, std::pair{-3e38, 3e38},
                           std::pair{-1e308, 1e308}, std::pair{1.0, double(INFINITY)}}) {
    // Besides NaN and infinity, this covers finite ends whose distance overflows: 6e38 is too
    // large for a float and 2e308 for a double.
    const ValueTicks v = reportValueTicks(low, high, 6);
    EXPECT_TRUE(std::isfinite(v.low) && std::isfinite(v.high) && v.high > v.low) << low << " " << high;
    EXPECT_GE(v.at.size(), 2u);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
    const ValueTicks v = reportValueTicks(c.low, c.high, c.maxTicks);
    EXPECT_LT(v.low, c.low);    // a margin on both sides, so no curve runs on the frame
    EXPECT_GT(v.high, c.high);
    // One tick more than asked for is accepted.
    EXPECT_LE(int(v.at.size()), c.maxTicks + 1);
    EXPECT_GE(v.at.size(), 2u);
    // Scales the step to 1 up to 10, so 0.002 gives 2. The 1e-9 keeps a step whose logarithm comes
    // out a hair below a whole number from falling a decade lower, where 1 would turn up as 10.
    const double mantissa = v.step / std::pow(10.0, std::floor(std::log10(v.step) + 1e-9));
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                std::fabs(mantissa - 2.5) < 1e-9 || std::fabs(mantissa - 5) < 1e-9)
        << mantissa;
    // Every label differs from its neighbours at the decimals chosen.
    for (size_t i = 1; i < v.at.size(); ++i)
      EXPECT_NE(reportTickValueText(v.at[i], v.decimals),
                reportTickValueText(v.at[i - 1], v.decimals));
  }
}

TEST(ReportText, ValuesMarksAndKamenicky) {
  EXPECT_EQ(reportValueText(21.46f, 1), "21.5");
  // Rounding leaves zero, which must appear without the minus sign.
  EXPECT_EQ(reportValueText(-0.01f, 1), "0.0");
  EXPECT_EQ(reportValueText(VALUE_HIGH_MARK, 2), "high mark");
  EXPECT_EQ(reportValueText(VALUE_LOW_MARK, 2), "low mark");
  // A mean of 300 high marks as float sums leave it.
  float sum = 0;
  for (int i = 0; i < 300; ++i) sum += VALUE_HIGH_MARK;
  // Rounding in the sum can leave the mean slightly off the mark, so an exact comparison would not
  // be enough to recognise it.
  EXPECT_EQ(reportValueText(sum / 300, 2), "high mark");
  EXPECT_EQ(reportValueText(12345678.0f, 0), "12345678");
  // The literal is split before C because C is a hexadecimal digit and would otherwise be read as
  // part of the \xF8 escape.
  const char kam[] = "\x80\x87 \xF8" "C";  // Čč °C
  EXPECT_EQ(reportUtf8(kam, 8), "Čč °C");
}

TEST(ReportFigures, SeveralFiguresAreNumbered) {
  EXPECT_EQ(reportFigureNames("out/a.png", 1), std::vector<std::string>{"out/a.png"});
  // The number goes before the extension of the file name; the dot in the directory a.b must not
  // be taken for it. A single figure keeps its name unchanged.
  EXPECT_EQ(reportFigureNames("out/a.b/plot.svg", 2),
            (std::vector<std::string>{"out/a.b/plot-1.svg", "out/a.b/plot-2.svg"}));
}

TEST(ReportOptionsTable, AcceptsAndRefuses) {
  // In the accepted case with both times, --from is 08:00 on the day that --to names without a
  // time. That only works if a bare date given to --to covers the whole day.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* reason;  // part of the error
  } cases[] = {
      {{"a.kdt", "-o", "r.pdf"}, true, ""},
      {{"a.kdt", "-o", "r.PNG", "--size", "800x600", "--per-page", "2"}, true, ""},
      {{"a.kdt", "-o", "r.pdf", "--paper", "letter", "--landscape", "--tables", "1,2"}, true, ""},
      {{"a.kdt", "-o", "r.pdf", "--from", "2027-01-02T08:00", "--to", "2027-01-02"}, true, ""},
      {{"a.kdt"}, false, "no report"},
      {{"-o", "r.pdf"}, false, "no data file"},
      {{"a.kdt", "-o", "r.jpg"}, false, ".pdf, .svg or .png"},
      {{"a.kdt", "-o", "r.png", "--paper", "a4"}, false, "--paper is for a PDF"},
      {{"a.kdt", "-o", "r.svg", "--landscape"}, false, "--landscape is for a PDF"},
      {{"a.kdt", "-o", "r.svg", "--tables", "2"}, false, "--tables is for a PDF"},
      {{"a.kdt", "-o", "r.pdf", "--size", "800x600"}, false, "--size is for PNG"},
      {{"a.kdt", "-o", "r.png", "--size", "800"}, false, "bad size"},
      {{"a.kdt", "-o", "r.png", "--size", "10x10"}, false, "bad size"},
      {{"a.kdt", "-o", "r.pdf", "--per-page", "0"}, false, "bad number of plots"},
      {{"a.kdt", "-o", "r.pdf", "--per-page", "25"}, false, "bad number of plots"},
      {{"a.kdt", "-o", "r.pdf", "--paper", "a3"}, false, "unknown paper"},
      {{"a.kdt", "-o", "r.pdf", "--tables", "3"}, false, "bad table list"},
      {{"a.kdt", "-o", "r.pdf", "-c", "0"}, false, "bad channel list"},
      {{"a.kdt", "-o", "r.pdf", "--from", "yesterday"}, false, "bad time"},
      {{"a.kdt", "-o", "r.pdf", "--from", "2027-01-03", "--to", "2027-01-02"}, false,
       "--from lies after --to"},
  };
  for (const Case& c : cases) {
    std::string line;
    std::vector<std::string> words = {"kvor-report"};
    for (const std::string& a : c.args) {
      words.push_back(a);
      line += a + " ";
    }
    SCOPED_TRACE(line);
    std::vector<char*> argv;
    // The pointers are taken only once words is complete, since a further push_back could move the
    // strings and leave them dangling. They are writable, as the parameter type char** asks.
    for (std::string& w : words) argv.push_back(w.data());
    // Made anew for each case, so no option carries over from the one before.
    ReportOptions o;
    std::string error;
    EXPECT_EQ(reportParseOptions(int(argv.size()), argv.data(), o, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
  }
  // What the accepted ones set.
  std::vector<std::string> words = {"kvor-report", "a.kdt", "b.kdt", "-o", "r.pdf", "--landscape",
                                    "--paper",     "letter", "-c",   "2,5-6"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ReportOptions o;
  std::string error;
  ASSERT_TRUE(reportParseOptions(int(argv.size()), argv.data(), o, error)) << error;
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.kdt", "b.kdt"}));
  EXPECT_EQ(o.kind, REPORT_OUTPUT_PDF);
  // Letter paper is 8.5 by 11 inches, at 72 points to the inch 612 by 792; landscape swaps the
  // two.
  EXPECT_DOUBLE_EQ(o.layout.pageWidth_pt, 792.0);
  EXPECT_DOUBLE_EQ(o.layout.pageHeight_pt, 612.0);
  // Channels count from 1 on the command line and from 0 in the array, so "2,5-6" sets the indexes
  // 1, 4 and 5 and leaves the others at zero.
  for (int c = 0; c < CHANNEL_COUNT; ++c) EXPECT_EQ(o.channels[c] != 0, c == 1 || c == 4 || c == 5);
}

}  // namespace
