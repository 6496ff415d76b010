/*
 * Turns raw station counts into channel values, converts between packed time stamps and a linear
 * sample time, and averages samples into integrals. runPipeline serves both current values and
 * samples; processSample adds the time, stores the record and appends to the data file in batches.
 * The integral functions work on an IntegralRun, the caller's own or the one in processingState,
 * and pass closed intervals to a sink. computeInputCoefficients has to run before the pipeline,
 * which uses its gains and offsets. A sample time counts units of 1, 10 or 60 seconds, so it means
 * something only together with its sampling code.
 */
#include "data/processing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "config/config.h"
#include "data/data_file.h"
#include "expr/expr.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "ui/format.h"

ProcessingState processingState;

namespace {

constexpr int FIRST_YEAR = 1980;
constexpr int YEAR_COUNT = 64;  // 1980..2043, what the 6-bit year field holds

constexpr bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int daysInMonth(int year, int month) {
  constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

// Day numbers of the first day of every month of 1980..2043, and one entry
// past the end (1 January 2044) that closes the last month.
struct MonthTable {
  // Month m of year y (counted from 1980) is at y * 12 + m - 1; January 1981 is entry 12.
  int32_t firstDay[YEAR_COUNT * 12 + 1];
  constexpr MonthTable() : firstDay() {
    int32_t d = 1;
    for (int y = 0; y < YEAR_COUNT; ++y) {
      for (int m = 1; m <= 12; ++m) {
        firstDay[y * 12 + m - 1] = d;
        d += daysInMonth(FIRST_YEAR + y, m);
      }
    }
    firstDay[YEAR_COUNT * 12] = d;
  }
};
constexpr MonthTable MONTHS;
static_assert(MONTHS.firstDay[0] == 1);
static_assert(MONTHS.firstDay[12] == 367);  // 1980 is a leap year

// Each column is one duration expressed in the units of the three sampling codes: the first is a
// minute (60 x 1 s, 6 x 10 s, 1 x 60 s), the last a day.
constexpr int32_t INTEGRAL_LENGTHS[3][12] = {
    {60, 120, 300, 600, 1200, 1800, 3600, 7200, 10800, 21600, 43200, 86400},
    {6, 12, 30, 60, 120, 180, 360, 720, 1080, 2160, 4320, 8640},
    {1, 2, 5, 10, 20, 30, 60, 120, 180, 360, 720, 1440},
};
// Counted in samples: 30 x 1 s and 3 x 10 s both make half a minute, while at 60 s every sample is
// due.
constexpr int16_t FLUSH_PERIODS[3] = {30, 3, 1};
constexpr int32_t SAMPLING_UNITS[3] = {1, 10, 60};

// The results index the tables above, so a code out of range takes the nearest valid entry.
int clampCode(int16_t code, int high) {
  return code < 0 ? 0 : code > high ? high : code;
}

bool isOn(int16_t flag) {
  return flag != 0;
}

float signalFactor(const ChannelConfig& c) {
  return c.inputSignal == SIGNAL_CURRENT ? COUNTS_PER_MILLIAMP : COUNTS_PER_VOLT;
}

// A loaded file's channel table is not validated, so an input or auxiliary
// index outside its table must not reach outside the arrays.
float rawInput(const int16_t* raw, int16_t input) {
  return input >= 0 && input < INPUT_COUNT ? static_cast<float>(raw[input]) : 0.0f;
}

bool validChannel(int16_t index) {
  return index >= 0 && index < CHANNEL_COUNT;
}

bool isMark(float v) {
  // The bits are compared, so only the two exact patterns count as marks. Both are ordinary finite
  // floats, and arithmetic on them would go unnoticed.
  const uint32_t bits = std::bit_cast<uint32_t>(v);
  return bits == VALUE_HIGH_MARK_BITS || bits == VALUE_LOW_MARK_BITS;
}

// A recalculation of a marked value keeps the mark: a factor applied to it
// would turn it into a plausible number. A marked auxiliary value leaves the
// result undefined, whichever mark it carries: the high mark.
bool markedOperands(float own, const float* aux, int count, float& mark) {
  // The channel's own mark goes first: a low mark stays low even when an auxiliary value carries
  // the high one.
  if (isMark(own)) {
    mark = own;
    return true;
  }
  for (int k = 0; k < count; ++k)
    if (isMark(aux[k])) {
      mark = VALUE_HIGH_MARK;
      return true;
    }
  return false;
}

float statusValue(int status, float result) {
  if (status == 0) return result;
  return status < 0 ? VALUE_LOW_MARK : VALUE_HIGH_MARK;
}

// The loops depend on their order: inputs and substitutes first, then the general recalculation,
// then the oxygen and normal-state corrections, and computed channels last, so that their
// expressions see finished physical values. Each loop overwrites value in place in channel order,
// so a channel with a higher index sees the results of the lower ones. Only a pass with current
// set touches inputMilliamps, inputVolts and measuredValues.
void runPipeline(const int16_t* raw, float* value, bool current) {
  if (current) {
    for (int k = 0; k < INPUT_COUNT; ++k) {
      inputMilliamps[k] = static_cast<float>(raw[k]) / COUNTS_PER_MILLIAMP;
      inputVolts[k] = static_cast<float>(raw[k]) / COUNTS_PER_VOLT;
    }
  }
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const ChannelConfig& c = channels[i];
    switch (c.kind) {
      case CHANNEL_PHYSICAL:
        if (isOn(c.recalcGeneral)) {
          // With the general recalculation on, the value is for now the bare signal in volts or
          // milliamps; the next loop replaces it with the expression's result.
          value[i] = rawInput(raw, c.inputNumber) / signalFactor(c);
          if (current) measuredValues[i] = 0.0f;
        } else {
          float m = rawInput(raw, c.inputNumber) * inputGain[i] + inputOffset[i];
          if (current) measuredValues[i] = m;
          value[i] = c.calAlpha * m + c.calBeta;
        }
        break;
      case CHANNEL_SUBSTITUTE:
        value[i] = c.substituteValue;
        break;
      case CHANNEL_COMPUTED:
        // Keeps the value of the previous pass until the last loop replaces it.
        break;
      default:
        value[i] = 0.0f;
        break;
    }
  }
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const ChannelConfig& c = channels[i];
    if (c.kind != CHANNEL_PHYSICAL || !isOn(c.recalcGeneral)) continue;
    float result = 0.0f;
    int status = evaluateExpression(recalcPrograms[i], value, static_cast<int16_t>(i), result);
    value[i] = statusValue(status, result);
  }
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const ChannelConfig& c = channels[i];
    if (c.kind != CHANNEL_PHYSICAL) continue;
    float mark = 0.0f;
    if (isOn(c.recalcO2)) {
      const float o2 = validChannel(c.o2Channel) ? value[c.o2Channel] : 0.0f;
      // An invalid oxygen channel gives d = 0 and so ends in the high mark below.
      float d = validChannel(c.o2Channel) ? AIR_OXYGEN_PERCENT - o2 : 0.0f;
      if (markedOperands(value[i], &o2, 1, mark)) {
        value[i] = mark;
      } else if (d > 0.0f) {
        // With a reference of 11 % and 16 % measured, the factor is (21 - 11) / (21 - 16) = 2. At
        // 21 % or more the divisor would be zero or negative, hence the high mark.
        value[i] = (AIR_OXYGEN_PERCENT - c.o2Reference) / d * value[i];
      } else {
        value[i] = VALUE_HIGH_MARK;
      }
    }
    if (isOn(c.recalcNormal)) {
      bool known = validChannel(c.pressureChannel) && validChannel(c.temperatureChannel);
      const float aux[2] = {known ? value[c.pressureChannel] : 0.0f,
                            known ? value[c.temperatureChannel] : 0.0f};
      // The pressure channel holds the difference from normal pressure: a reading of 0 gives p =
      // 101325 and a ratio of 1.
      float p = known ? aux[0] + NORMAL_PRESSURE_PA : 0.0f;
      if (markedOperands(value[i], aux, 2, mark)) {
        value[i] = mark;
      } else if (p != 0.0f) {
        // p is 0 whenever either channel index is invalid, so the index used here is a valid one.
        // At 273.15 degrees Celsius and normal pressure the value doubles.
        double kelvin = static_cast<double>(value[c.temperatureChannel]) + ZERO_CELSIUS_KELVIN;
        float pressureRatio = NORMAL_PRESSURE_PA / p;
        value[i] = static_cast<float>(kelvin / ZERO_CELSIUS_KELVIN * pressureRatio * value[i]);
      } else {
        value[i] = VALUE_HIGH_MARK;
      }
    }
  }
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    if (channels[i].kind != CHANNEL_COMPUTED) continue;
    float result = 0.0f;
    int status = evaluateExpression(channelPrograms[i], value, static_cast<int16_t>(i), result);
    value[i] = statusValue(status, result);
  }
}

int32_t clampTime(int64_t t) {
  return t > INT32_MAX ? INT32_MAX : static_cast<int32_t>(t);
}

// The means are brought up to date after every sample only on request; closeInterval computes them
// anew in either case.
void addToInterval(IntegralRun& run, const float* values, bool updateMeans) {
  ++run.sampleCount;
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    run.sums[i] += values[i];
    if (updateMeans) run.means[i] = run.sums[i] / static_cast<float>(run.sampleCount);
  }
}

// addToInterval for samples that all lie before the interval's end, with the
// sums kept at hand: the same additions in the same order.
void addSamplesToInterval(IntegralRun& run, const SampleRecord* samples, int count) {
  float sums[CHANNEL_COUNT];
  std::memcpy(sums, run.sums, sizeof sums);
  for (int s = 0; s < count; ++s)
    for (int i = 0; i < CHANNEL_COUNT; ++i) sums[i] += samples[s].values[i];
  std::memcpy(run.sums, sums, sizeof sums);
  run.sampleCount += count;
}

// Closes the current interval: final means, a record stamped with the
// interval's end; run.end is left to the caller.
void closeInterval(IntegralRun& run, int16_t samplingCode, IntegralSink sink, void* context) {
  // Needs at least one sample, as the count is the divisor; integrate calls it only when the
  // interval has one.
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    run.means[i] = run.sums[i] / static_cast<float>(run.sampleCount);
    run.sums[i] = 0.0f;
  }
  run.sampleCount = 0;
  run.stamp = stampFromSampleTime(run.end, samplingCode);
  sink(context, run);
}

void integrate(IntegralRun& run, int16_t samplingCode, int32_t t, const float* values,
               bool updateMeans, IntegralSink sink, void* context) {
  // An interval includes its end time. A sample later than that first closes the open interval, if
  // it holds anything, and then starts the one it falls in.
  if (t > run.end) {
    if (run.sampleCount > 0) closeInterval(run, samplingCode, sink, context);
    // Empty intervals produce no record: jump over them in one step.
    int64_t behind = static_cast<int64_t>(t) - run.end;
    // Rounded up so that the new end is not before t. With length 60, end 60 and t = 185, behind
    // is 125, steps is 3 and the end becomes 240.
    int64_t steps = (behind + run.length - 1) / run.length;
    run.end = clampTime(run.end + steps * run.length);
  }
  addToInterval(run, values, updateMeans);
  // A sample exactly at the end completes the interval at once, without waiting for the next
  // sample.
  if (t == run.end) {
    closeInterval(run, samplingCode, sink, context);
    run.end = clampTime(static_cast<int64_t>(run.end) + run.length);
  }
}

// Ignores the run it is given: storeIntegral reads integralMeans and integralStamp, which refer to
// the program's own integralRun. It therefore fits that run only.
void intoStore(void*, const IntegralRun&) {
  storeIntegral();
}

}  // namespace

int32_t dayNumber(int16_t year, int16_t month, int16_t day) {
  // Year and month are forced into the table's range, but the day is added as it is. 1 March 1980
  // gives 61 + 1 - 1 = 61.
  int y = year - FIRST_YEAR;
  y = y < 0 ? 0 : y >= YEAR_COUNT ? YEAR_COUNT - 1 : y;
  int m = month < 1 ? 1 : month > 12 ? 12 : month;
  return MONTHS.firstDay[y * 12 + m - 1] + day - 1;
}

int32_t sampleTimeFromStamp(uint32_t stamp, int16_t samplingCode) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  int64_t seconds =
      static_cast<int64_t>(dayNumber(static_cast<int16_t>(year), month, day)) * 86400 +
      hour * 3600 + minute * 60 + second;
  // The division drops the part of a unit: at 10-second sampling, stamps ending in 10 and 19
  // seconds get the same sample time.
  return static_cast<int32_t>(seconds / SAMPLING_UNITS[clampCode(samplingCode, 2)]);
}

// At 10-second sampling, t = 8647 gives second 10 and 1441 minutes, which is day 1, 00:01:10 on 1
// January 1980. Negative times are taken as 0.
uint32_t stampFromSampleTime(int32_t sampleTime, int16_t samplingCode) {
  int32_t t = sampleTime < 0 ? 0 : sampleTime;
  int32_t second, minutes;
  switch (clampCode(samplingCode, 2)) {
    case SAMPLING_10S:
      second = (t % 6) * 10;
      minutes = t / 6;
      break;
    case SAMPLING_60S:
      second = 0;
      minutes = t;
      break;
    default:
      second = t % 60;
      minutes = t / 60;
      break;
  }
  int32_t minute = minutes % 60;
  int32_t hour = (minutes / 60) % 24;
  int32_t d = minutes / 1440;
  // The last month whose first day is not after d.
  int lo = 0, hi = YEAR_COUNT * 12 - 1;
  while (lo < hi) {
    // Rounded up, because with hi = lo + 1 a midpoint rounded down would be lo again and the loop
    // would not end.
    int mid = (lo + hi + 1) / 2;
    if (MONTHS.firstDay[mid] <= d) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  int32_t day = d - MONTHS.firstDay[lo] + 1;
  return packTimeStamp(static_cast<uint16_t>(FIRST_YEAR + lo / 12),
                       static_cast<uint8_t>(lo % 12 + 1), static_cast<uint8_t>(day),
                       static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                       static_cast<uint8_t>(second));
}

int32_t integralLengthFor(int16_t samplingCode, int16_t integrationTimeCode) {
  return INTEGRAL_LENGTHS[clampCode(samplingCode, 2)][clampCode(integrationTimeCode, 11)];
}

int16_t fileFlushPeriod(int16_t samplingCode) {
  return FLUSH_PERIODS[clampCode(samplingCode, 2)];
}

void computeInputCoefficients() {
  for (int i = 0; i < CHANNEL_COUNT; ++i) {
    const ChannelConfig& c = channels[i];
    inputGain[i] = 0.0f;
    inputOffset[i] = 0.0f;
    if (c.kind != CHANNEL_PHYSICAL) continue;
    float f = signalFactor(c);
    float a = c.signalMin * f;
    float b = c.signalMax * f;
    float span = b - a;
    // Written so that a NaN span is refused too.
    if (!(span >= INPUT_SPAN_MIN && span <= INPUT_SPAN_MAX)) continue;
    inputGain[i] = (c.valueMax - c.valueMin) / span;
    // Makes signalMin read as valueMin; the gain then takes signalMax to valueMax.
    inputOffset[i] = c.valueMin - inputGain[i] * a;
  }
  for (int k = 0; k < INPUT_COUNT; ++k) {
    inputVolts[k] = 0.0f;
    inputMilliamps[k] = 0.0f;
  }
}

void processCurrentValues() {
  runPipeline(currentRaw, currentValues, true);
}

// Expects sampleRaw and stationTimeStamp to be filled for the same sample. The time is computed
// before storeSample, which uses it to refuse repeated samples. The flush counter advances even
// when the sample was refused.
void processSample() {
  runPipeline(sampleRaw, sampleValues, false);
  sampleTimeNow = sampleTimeFromStamp(stationTimeStamp, measurementSettings.samplingCode);
  storeSample();
  fileFlushCounter = static_cast<int16_t>(fileFlushCounter + 1);
  // A negative counter also triggers an append and starts again from 0.
  if (fileFlushCounter >= fileFlushPeriod(measurementSettings.samplingCode) ||
      fileFlushCounter < 0) {
    fileFlushCounter = 0;
    DataFile::appendSamples();
  }
  callHook(programHooks.sampleProcessed);
}

void storeSample() {
  // Times in the store strictly increase; a sample with the same or an earlier time is dropped.
  if (sampleCount > 0 &&
      sampleTimeNow <= sampleSlot(static_cast<int16_t>(sampleCount - 1))->sampleTime)
    return;
  // Also covers a sample kept beyond the full store, which is newer than the last slot.
  if (newestSampleTime >= 0 && sampleTimeNow <= newestSampleTime) return;
  // With the region full the sample still goes to the data file, which is
  // the record of the measurement; one waits there at a time.
  const bool beyond = sampleCount >= sampleCapacity;
  // While one sample waits, further ones are dropped, and newestSampleTime stays at the waiting
  // one.
  if (beyond && sampleBeyondStorePending) return;
  SampleRecord* r = beyond ? &sampleBeyondStore : sampleSlot(sampleCount);
  std::memset(r, 0, sizeof *r);
  r->kind = RECORD_SAMPLE;
  r->stationStamp = stationTimeStamp;
  r->sampleTime = sampleTimeNow;
  std::memcpy(r->values, sampleValues, sizeof r->values);
  newestSampleTime = sampleTimeNow;
  if (beyond) {
    sampleBeyondStorePending = 1;
    // Leaves before the count and the sampleStored hook, since no slot was filled.
    return;
  }
  ++sampleCount;
  callHook(programHooks.sampleStored);
}

void storeIntegral() {
  // Once the region is full, later integrals are dropped without notice to the caller.
  if (integralCount >= integralCapacity) return;
  IntegralRecord* r = integralSlot(integralCount);
  std::memset(r, 0, sizeof *r);
  r->kind = RECORD_INTEGRAL;
  r->stamp = integralStamp;
  std::memcpy(r->values, integralMeans, sizeof r->values);
  ++integralCount;
}

void startIntegralRun(IntegralRun& run, const MeasurementSettings& settings,
                      int32_t firstSampleTime) {
  int32_t length = integralLengthFor(settings.samplingCode, settings.integrationTimeCode);
  run.length = length;
  int64_t first = firstSampleTime;
  // Mode 1 aligns the ends to multiples of the length: with first 125 and length 60 the end is
  // 180, and the first interval is shorter. Otherwise it is 125 + 59 = 184, a full interval
  // counted from the first sample.
  if (settings.integral2Mode == 1) {
    run.end = clampTime((first + length - 1) / length * length);
  } else {
    run.end = clampTime(first + length - 1);
  }
  for (float& s : run.sums) s = 0.0f;
  run.sampleCount = 0;
}

void addToIntegralRun(IntegralRun& run, int16_t samplingCode, int32_t sampleTime,
                      const float* values, IntegralSink sink, void* context) {
  integrate(run, samplingCode, sampleTime, values, false, sink, context);
}

// Computes the means of the unfinished interval but sends nothing to a sink and keeps the sums.
void finishIntegralRun(IntegralRun& run) {
  if (run.sampleCount <= 0) return;
  for (int i = 0; i < CHANNEL_COUNT; ++i)
    run.means[i] = run.sums[i] / static_cast<float>(run.sampleCount);
}

void startIntegrals() {
  startIntegralRun(integralRun, measurementSettings, firstSampleTime);
}

// Takes sampleTimeNow and sampleValues as processSample left them, so it belongs after that call,
// and after startIntegrals has set the first end.
void accumulateIntegrals() {
  integrate(integralRun, measurementSettings.samplingCode, sampleTimeNow, sampleValues, true,
            intoStore, nullptr);
}

void rebuildIntegrals() {
  if (sampleCount <= 0) return;
  // Rebuilding replaces whatever integrals the store held.
  integralCount = 0;
  if (firstSampleTime < 0) firstSampleTime = sampleSlot(0)->sampleTime;
  startIntegrals();
  // A page at a time: the samples of one page lie one after another.
  for (int i = 0; i < sampleCount;) {
    const SampleRecord* page = sampleSlot(static_cast<int16_t>(i));
    // Stops at the page boundary, because page points into a mapped window and the next page needs
    // its own sampleSlot call.
    const int run = std::min(sampleCount - i, STORE_RECORDS_PER_PAGE - i % STORE_RECORDS_PER_PAGE);
    for (int k = 0; k < run;) {
      // Before the interval's end a sample only adds to the sums.
      int inside = 0;
      while (k + inside < run && page[k + inside].sampleTime < integralRun.end) ++inside;
      if (inside > 0) {
        addSamplesToInterval(integralRun, page + k, inside);
        k += inside;
        continue;
      }
      addToIntegralRun(integralRun, measurementSettings.samplingCode, page[k].sampleTime,
                       page[k].values, intoStore, nullptr);
      ++k;
    }
    i += run;
  }
  finishIntegralRun(integralRun);
}

void resetProcessingState() {
  // Assigned in place, so the references declared in the header stay bound; firstSampleTime
  // returns to -1, meaning not known yet.
  processingState = {};
}

namespace {
const StateReset processingStateReset(resetProcessingState);
}  // namespace
