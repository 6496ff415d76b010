/*
 * Turns the records of a data file into the figures and texts a report shows.
 * reportMeasurementFrom fills a ReportMeasurement and the functions after it only read it:
 * reportSampleSpan narrows a period to an index range, which reportChannelStatistics and
 * reportReduceCurve then walk sample by sample. Both keep the two mark values out of their
 * extremes and give them back apart. The binary searches need the samples in ascending time order.
 * Plot times are whole seconds in 64 bits, one scale for curves and time ticks alike.
 */
#include "report/report_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "data/export_csv.h"
#include "data/processing.h"
#include "platform/kamenicky.h"
#include "state/time_stamp.h"

void reportMeasurementFrom(DataRecords&& records, ReportMeasurement& m) {
  const ConfigurationRecord& c = records.configuration;
  m.settings = c.measurement;
  // The copy length comes from the destination, so the configuration's arrays must match the
  // measurement's in element type and count.
  std::memcpy(m.channels, c.channels, sizeof m.channels);
  std::memcpy(m.displaySlots, c.displaySlots, sizeof m.displaySlots);
  m.samples = std::move(records.samples);
  m.integrals = std::move(records.integrals);
  m.notes = std::move(records.notes);
  m.events = std::move(records.calibrationEvents);
}

SampleSpan reportSampleSpan(const ReportMeasurement& m, const ReportPeriod& period) {
  // Sample times only grow in a data file, and so do their stamps.
  const auto& s = m.samples;
  const auto first = std::lower_bound(s.begin(), s.end(), period.fromStamp,
                                      [](const SampleRecord& r, uint32_t v) {
                                        return r.stationStamp < v;
                                      });
  // Searching from first keeps last from falling before it: a period that ends before it starts
  // gives an empty span, not a wrapped count. Samples stamped exactly toStamp are still inside.
  const auto last = std::upper_bound(first, s.end(), period.toStamp,
                                     [](uint32_t v, const SampleRecord& r) {
                                       return v < r.stationStamp;
                                     });
  return {static_cast<size_t>(first - s.begin()), static_cast<size_t>(last - s.begin())};
}

bool reportIsMark(float value) {
  // Comparing bits takes the exact marks only; a value one rounding step away counts as a
  // measurement.
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return bits == VALUE_HIGH_MARK_BITS || bits == VALUE_LOW_MARK_BITS;
}

bool reportIsMarkMean(float value) {
  // A mean of marks comes back from float sums a little off the mark itself.
  return std::fabs(value) >= VALUE_HIGH_MARK * 0.999f || std::isnan(value);
}

ChannelStatistics reportChannelStatistics(const ReportMeasurement& m, SampleSpan span,
                                          int16_t channel) {
  ChannelStatistics st;
  st.channel = channel;
  double sum = 0.0;
  for (size_t i = span.first; i < span.last; ++i) {
    const SampleRecord& r = m.samples[i];
    const float v = r.values[channel];
    if (reportIsMark(v)) {
      ++st.marks;
      continue;
    }
    // Not a number nor a mark: only a damaged file holds it.
    if (!std::isfinite(v)) continue;
    // The first value seeds both extremes, whatever their zero defaults. The strict comparisons
    // keep the earliest stamp when an extreme repeats.
    if (st.values == 0 || v < st.minimum) {
      st.minimum = v;
      st.minimumStamp = r.stationStamp;
    }
    if (st.values == 0 || v > st.maximum) {
      st.maximum = v;
      st.maximumStamp = r.stationStamp;
    }
    sum += v;
    ++st.values;
  }
  // Without one unmarked value the mean and extremes stay 0, so values tells whether they mean
  // anything.
  if (st.values > 0) st.mean = sum / st.values;
  return st;
}

std::vector<uint32_t> reportIntegralMarks(const ReportMeasurement& m) {
  std::vector<uint32_t> out;
  const int16_t code = m.settings.samplingCode;
  const int32_t length = integralLengthFor(code, m.settings.integrationTimeCode);
  // An integral record's stamp is its interval's last sample time.
  auto sample = m.samples.begin();
  for (const IntegralRecord& r : m.integrals) {
    const int32_t end = sampleTimeFromStamp(r.stamp, code);
    // The interval is the length sample times up to end: length 60 and end 600 give 541 to 600.
    // The search resumes at the previous record's start, so the integral records must ascend in
    // time too.
    sample = std::lower_bound(sample, m.samples.end(), int64_t(end) - length + 1,
                              [](const SampleRecord& s, int64_t t) { return s.sampleTime < t; });
    uint32_t marks = 0;
    for (auto i = sample; i != m.samples.end() && i->sampleTime <= end; ++i)
      for (int c = 0; c < CHANNEL_COUNT; ++c)
        if (reportIsMark(i->values[c])) marks |= 1u << c;
    // One entry per record, even when no sample was found, keeps the result parallel to
    // m.integrals.
    out.push_back(marks);
  }
  return out;
}

int64_t reportSeconds(uint32_t stamp) {
  return sampleTimeFromStamp(stamp, SAMPLING_1S);
}

int32_t reportSamplingSeconds(int16_t samplingCode) {
  return samplingCode == SAMPLING_60S ? 60 : samplingCode == SAMPLING_10S ? 10 : 1;
}

int64_t reportSampleSeconds(const ReportMeasurement& m, const SampleRecord& r) {
  // Widened before multiplying, so a large sample time can't overflow. Sample time 100 at 10 s
  // sampling is second 1000.
  return int64_t(r.sampleTime) * reportSamplingSeconds(m.settings.samplingCode);
}

std::string reportDateTimeText(uint32_t stamp) {
  char iso[20];
  isoDateTime(stamp, iso);
  // The date takes positions 0 to 9, so position 10 is the separator before the time.
  iso[10] = ' ';
  return iso;
}

std::string reportUtf8(const char* field, int size) {
  // Room for three UTF-8 bytes per input byte and a closing zero; the resize below cuts the string
  // at its first zero.
  std::string out(3 * static_cast<size_t>(size) + 1, '\0');
  kamenickyToUtf8(field, size, out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string reportCleanUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = kam::decodeUtf8(text.data(), text.size(), i);
    // Some valid characters are replaced as well: the zero character and code points from 0x10000
    // up.
    if (c == 0xFFFFFFFF || c == 0 || c >= 0x10000 || (c >= 0xD800 && c < 0xE000)) {
      out += "\xEF\xBF\xBD";
      // If decoding did not move i, one byte is skipped here; otherwise the loop would never end.
      if (i == start) ++i;
    } else {
      char bytes[4];
      out.append(bytes, kam::encodeUtf8(bytes, c));
    }
  }
  return out;
}

std::string reportChannelName(const ChannelConfig& c) {
  return reportUtf8(c.name, CHANNEL_NAME_SIZE - 1);
}

std::string reportChannelUnits(const ChannelConfig& c) {
  return reportUtf8(c.units, CHANNEL_UNITS_SIZE - 1);
}

std::string reportValueText(float value, int16_t decimals) {
  if (std::bit_cast<uint32_t>(value) == VALUE_LOW_MARK_BITS || (reportIsMarkMean(value) && value < 0))
    return "low mark";
  if (reportIsMarkMean(value)) return "high mark";
  // The longest float needs a sign, 39 digits, a point and 6 decimals: 47 characters and the
  // closing zero.
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", std::clamp<int>(decimals, 0, 6), double(value));
  // "-0.0" reads as a sign that is not there.
  if (std::strspn(text, "-0.") == std::strlen(text) && text[0] == '-') return text + 1;
  return text;
}

// A given list is taken without a look at the channels' kind; runReportTool refuses unused
// channels before it calls this.
std::vector<int16_t> reportChosenChannels(const ReportMeasurement& m, const int16_t* given) {
  std::vector<int16_t> out;
  for (int16_t c = 0; c < CHANNEL_COUNT; ++c)
    if (given != nullptr ? given[c] != 0 : m.channels[c].kind != CHANNEL_UNUSED) out.push_back(c);
  return out;
}

int16_t reportSlotColour(const ReportMeasurement& m, int16_t channel) {
  for (const DisplaySlot& s : m.displaySlots)
    if (s.channel == channel && s.displayOn != 0 && s.graphOn != 0)
      return std::clamp<int16_t>(s.colour, 0, 5);
  return -1;
}

ReducedCurve reportReduceCurve(const ReportMeasurement& m, SampleSpan span, int16_t channel,
                               int64_t t0, int64_t t1, int32_t columns) {
  ReducedCurve out;
  if (columns < 1 || span.count() == 0) return out;
  // Columns per second: 300 columns over 600 s give 0.5, so a sample 101 s after t0 lands in
  // column 50. With t1 not after t0 the factor is 0 and everything falls into column 0.
  const double perColumn = t1 > t0 ? double(columns) / double(t1 - t0) : 0.0;
  const int32_t unit = reportSamplingSeconds(m.settings.samplingCode);
  CurveRun run;
  int32_t previousTime = 0;
  auto endRun = [&] {
    if (!run.empty()) {
      out.runs.push_back(std::move(run));
      // A moved-from vector has no promised content, so it is emptied before the next run fills
      // it.
      run.clear();
    }
  };
  auto markAt = [](std::vector<int32_t>& marks, int32_t column) {
    if (marks.empty() || marks.back() != column) marks.push_back(column);
  };
  for (size_t i = span.first; i < span.last; ++i) {
    const SampleRecord& r = m.samples[i];
    // The first sample has no predecessor, hence the index test. Widening keeps previousTime + 1
    // from overflowing.
    if (i > span.first && int64_t(r.sampleTime) != int64_t(previousTime) + 1) endRun();
    previousTime = r.sampleTime;
    const int64_t t = int64_t(r.sampleTime) * unit;
    // Clamped before the conversion: a file out of order can put t far outside.
    const int32_t column = static_cast<int32_t>(
        std::clamp(double(t - t0) * perColumn, 0.0, double(columns - 1)));
    const float v = r.values[channel];
    if (reportIsMark(v)) {
      endRun();
      markAt(std::bit_cast<uint32_t>(v) == VALUE_HIGH_MARK_BITS ? out.highMarks : out.lowMarks,
             column);
      continue;
    }
    if (!std::isfinite(v)) {
      endRun();
      continue;
    }
    // After a break the run is empty, so a second run may begin in the very column where the last
    // one ended.
    if (!run.empty() && run.back().column == column) {
      CurveColumn& c = run.back();
      c.low = std::min(c.low, v);
      c.high = std::max(c.high, v);
      c.last = v;
    } else {
      run.push_back({column, v, v, v, v});
    }
  }
  endRun();
  return out;
}

namespace {

constexpr int64_t TICK_STEPS_S[] = {1,     2,     5,      10,     15,     30,     60,
                                    120,   300,   600,    900,    1800,   3600,   7200,
                                    10800, 21600, 43200,  86400,  172800, 604800, 1209600,
                                    2419200};

// fields picks which parts of the stamp are passed on, so it must agree with the number and order
// of the conversions in format.
std::string packedText(int64_t t_s, const char* format, int fields) {
  const uint32_t stamp = stampFromSampleTime(static_cast<int32_t>(t_s), SAMPLING_1S);
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  char text[32];
  if (fields == 3)
    std::snprintf(text, sizeof text, format, hour, minute, second);
  else if (fields == 2)
    std::snprintf(text, sizeof text, format, hour, minute);
  else if (fields == 1)
    std::snprintf(text, sizeof text, format, day, month);
  else
    std::snprintf(text, sizeof text, format, day, month, year);
  return text;
}

}  // namespace

TimeTicks reportTimeTicks(int64_t t0, int64_t t1, int maxTicks) {
  TimeTicks ticks;
  if (maxTicks < 2) maxTicks = 2;
  const int64_t span = std::max<int64_t>(t1 - t0, 1);
  // The longest step, 28 days, stands if no step fits; the ticks may then outnumber maxTicks.
  ticks.step_s = TICK_STEPS_S[std::size(TICK_STEPS_S) - 1];
  // The steps ascend, so the first that fits is the finest. For 0 to 3600 s and 7 ticks, 300 s
  // would give 13 and 600 s gives 7.
  for (int64_t step : TICK_STEPS_S)
    if (span / step + 1 <= maxTicks) {
      ticks.step_s = step;
      break;
    }
  // Weeks start on the origin's weekday; every shorter step on the clock.
  for (int64_t t = (t0 + ticks.step_s - 1) / ticks.step_s * ticks.step_s; t <= t1;
       t += ticks.step_s)
    ticks.at_s.push_back(t);
  return ticks;
}

std::string reportTickTimeText(int64_t t_s, int64_t step_s) {
  if (step_s < 60) return packedText(t_s, "%02u:%02u:%02u", 3);
  if (step_s < 86400) return packedText(t_s, "%02u:%02u", 2);
  return packedText(t_s, "%u.%u.", 1);
}

std::string reportTickDateText(int64_t t_s) {
  return packedText(t_s, "%u.%u.%u", 0);
}

ValueTicks reportValueTicks(double minimum, double maximum, int maxTicks) {
  ValueTicks v;
  if (maxTicks < 2) maxTicks = 2;
  // The difference is tested too, since two finite ends can lie too far apart for a double.
  if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(maximum - minimum)) {
    minimum = 0.0;
    maximum = 1.0;
  }
  if (!(maximum > minimum)) {
    // A flat curve sits in the middle of a range of its own size.
    const double pad = minimum != 0.0 ? std::fabs(minimum) * 0.1 : 1.0;
    // A flat 50 becomes 45 to 55, a flat 0 becomes -1 to 1.
    minimum -= pad;
    maximum += pad;
  }
  // A margin keeps the extremes off the frame.
  const double margin = (maximum - minimum) * 0.05;
  minimum -= margin;
  maximum += margin;
  const double span = maximum - minimum;
  // Starts at the power of ten at or below the ideal step. For 0 to 10 and 6 ticks, the margin
  // makes the span 11 and the power 1; steps 1, 2 and 2.5 give too many ticks, and 5 gives five,
  // from -5 to 15.
  double power = std::pow(10.0, std::floor(std::log10(span / maxTicks)));
  static const double FACTORS[] = {1.0, 2.0, 2.5, 5.0, 10.0};
  // Ten times the power fits at the latest on the second round.
  for (int round = 0;; ++round, power *= 10.0) {
    for (double f : FACTORS) {
      const double step = f * power;
      const double low = std::floor(minimum / step) * step;
      const double high = std::ceil(maximum / step) * step;
      if ((high - low) / step + 1 <= maxTicks + 1e-9) {
        v.step = step;
        v.low = low;
        v.high = high;
        const int n = static_cast<int>(std::lround((high - low) / step));
        // Multiplying instead of adding step by step keeps rounding errors from piling up.
        for (int i = 0; i <= n; ++i) v.at.push_back(low + i * step);
        // Step 0.25 gives 1 digit here and one more for the factor 2.5, so 2 decimals. The small
        // addend keeps a logarithm just under a whole number from costing an extra digit.
        const double digits = -std::floor(std::log10(step) + 1e-9);
        v.decimals = std::clamp(static_cast<int>(digits) + (f == 2.5 ? 1 : 0), 0, 9);
        return v;
      }
    }
    // Bounds the search: after six rounds the padded range itself is returned, with a tick at each
    // end.
    if (round > 4) return ValueTicks{minimum, maximum, maximum - minimum, {minimum, maximum}, 0};
  }
}

std::string reportTickValueText(double value, int decimals) {
  char text[48];
  // A tick meant as zero can carry a rounding remainder, which could print as "-0.0".
  if (std::fabs(value) < 1e-12) value = 0.0;
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}
