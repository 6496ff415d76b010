#pragma once
// The report's view of a measurement: its records as plain vectors, the
// period and channels chosen, and the figures a report shows (extremes,
// means, marks, curves reduced to the page, time and value ticks). Nothing
// here draws or touches a file.

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/data_reader.h"
#include "data/sample_store.h"

struct ReportMeasurement {
  std::string path;  // the data file as named on the command line
  MeasurementSettings settings{};
  ChannelConfig channels[CHANNEL_COUNT]{};
  DisplaySlot displaySlots[DISPLAY_SLOT_COUNT]{};
  std::vector<SampleRecord> samples;
  std::vector<IntegralRecord> integrals;
  std::vector<NoteRecord> notes;
  std::vector<CalibrationEventRecord> events;
};

/// Takes the records of a data file as the report's measurement (the
/// vectors are moved, not copied).
void reportMeasurementFrom(DataRecords&& records, ReportMeasurement& m);

/// Records whose packed stamps lie in [fromStamp, toStamp] (packed stamps
/// order as the times they carry).
struct ReportPeriod {
  uint32_t fromStamp = 0;
  uint32_t toStamp = 0xFFFFFFFFu;
  bool holds(uint32_t stamp) const { return stamp >= fromStamp && stamp <= toStamp; }
};

/// The samples of a period: indices [first, last) into samples.
struct SampleSpan {
  size_t first = 0;
  size_t last = 0;
  size_t count() const { return last - first; }
};

SampleSpan reportSampleSpan(const ReportMeasurement& m, const ReportPeriod& period);

/// Exactly the two mark values of the pipeline.
bool reportIsMark(float value);
/// A mean made of marks: its magnitude reaches the marks'.
bool reportIsMarkMean(float value);

struct ChannelStatistics {
  int16_t channel = 0;       // 0-based
  uint32_t values = 0;       // unmarked values
  uint32_t marks = 0;        // marked values
  float minimum = 0.0f;
  uint32_t minimumStamp = 0;
  float maximum = 0.0f;
  uint32_t maximumStamp = 0;
  double mean = 0.0;
};

ChannelStatistics reportChannelStatistics(const ReportMeasurement& m, SampleSpan span,
                                          int16_t channel);

/// For each integral record, the channels (bit c for channel c) whose
/// interval holds marked values: the program's mean takes them in.
std::vector<uint32_t> reportIntegralMarks(const ReportMeasurement& m);

/// Seconds from the program's day-number origin, the time axis of every plot.
int64_t reportSeconds(uint32_t stamp);
/// A sample's time in seconds (its sample time on the sampling grid).
int64_t reportSampleSeconds(const ReportMeasurement& m, const SampleRecord& r);
int32_t reportSamplingSeconds(int16_t samplingCode);

/// "2027-01-02 13:05:09".
std::string reportDateTimeText(uint32_t stamp);
/// Kamenický field of at most size bytes as UTF-8.
std::string reportUtf8(const char* field, int size);
/// Text from outside (a title, a path) with every byte that is not UTF-8
/// shown as U+FFFD, so that drawing never stops on it.
std::string reportCleanUtf8(const std::string& text);
std::string reportChannelName(const ChannelConfig& c);
std::string reportChannelUnits(const ChannelConfig& c);
/// The value with the channel's decimals; marks as "high mark" / "low mark".
std::string reportValueText(float value, int16_t decimals);

/// The channels a report shows: those given, else those in use; 0-based.
std::vector<int16_t> reportChosenChannels(const ReportMeasurement& m, const int16_t* given);

/// Colour index 0..5 of the first display slot showing the channel; -1 none.
int16_t reportSlotColour(const ReportMeasurement& m, int16_t channel);

/// One column of a reduced curve: the first, lowest, highest and last value
/// of the samples that fall into it.
struct CurveColumn {
  int32_t column;
  float first, low, high, last;
};
/// A run of columns without a break or a mark inside; runs are drawn apart.
using CurveRun = std::vector<CurveColumn>;

struct ReducedCurve {
  std::vector<CurveRun> runs;
  /// Columns holding a high or a low mark.
  std::vector<int32_t> highMarks;
  std::vector<int32_t> lowMarks;
};

/// The channel's samples of the span over columns covering [t0, t1]
/// seconds: each column keeps its envelope, so no peak is lost however
/// many samples share a column. A break in the sampling (sample times not
/// one apart) or a mark ends a run.
ReducedCurve reportReduceCurve(const ReportMeasurement& m, SampleSpan span, int16_t channel,
                               int64_t t0, int64_t t1, int32_t columns);

struct TimeTicks {
  int64_t step_s = 0;
  std::vector<int64_t> at_s;
};
/// Ticks on whole multiples of a readable step (seconds to weeks), at most
/// maxTicks of them inside [t0, t1].
TimeTicks reportTimeTicks(int64_t t0, int64_t t1, int maxTicks);
/// A tick's label for the step: "13:05:10", "13:05" or "2.1."; the date
/// "2.1.2027" comes apart when wanted.
std::string reportTickTimeText(int64_t t_s, int64_t step_s);
std::string reportTickDateText(int64_t t_s);

struct ValueTicks {
  double low = 0.0, high = 1.0;  // the axis range, ticks at its ends or inside
  double step = 1.0;
  std::vector<double> at;
  int decimals = 0;
};
/// A range around [minimum, maximum] with 1, 2, 2.5 or 5 times a power of ten
/// between at most maxTicks ticks.
ValueTicks reportValueTicks(double minimum, double maximum, int maxTicks);
std::string reportTickValueText(double value, int decimals);
