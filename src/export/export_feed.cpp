/*
 * Gathers the records of one measurement into pending and builds the integral records from the
 * samples on the way. begin resets everything for a new data file; each take then adds one step,
 * and the writer empties pending between steps. The integral run lives in the object and not in
 * take, so an interval split over two steps still gives one record.
 */
#include "export/export_feed.h"

#include <cstring>

#include "data/export_csv.h"

namespace {

// Called by addToIntegralRun for a completed interval; context is the vector pending.integrals.
void intoPending(void* context, const IntegralRun& run) {
  IntegralRecord r;
  // Clears the reserved bytes too, so that the record holds no leftover stack data.
  std::memset(&r, 0, sizeof r);
  r.kind = RECORD_INTEGRAL;
  r.stamp = run.stamp;
  std::memcpy(r.values, run.means, sizeof r.values);
  static_cast<std::vector<IntegralRecord>*>(context)->push_back(r);
}

constexpr int32_t SAMPLING_SECONDS[3] = {1, 10, 60};

}  // namespace

void MeasurementFeed::begin(const std::string& path, const ConfigurationRecord& configuration) {
  pending = DataRecords();
  pending.configuration = configuration;
  const MeasurementSettings& m = configuration.measurement;
  char name[3 * MEASUREMENT_NAME_SIZE + 1];
  kamenickyToUtf8(m.measurementName, MEASUREMENT_NAME_SIZE - 1, name);
  measurement_ = ExportMeasurement();
  measurement_.name = name;
  const size_t slash = path.find_last_of('/');
  measurement_.dataFile = slash == std::string::npos ? path : path.substr(slash + 1);
  // Code 1 gives 10 seconds; a code outside 0..2 gives 0.
  measurement_.samplingSeconds =
      m.samplingCode >= 0 && m.samplingCode < 3 ? SAMPLING_SECONDS[m.samplingCode] : 0;
  run_ = IntegralRun{};
  runStarted_ = false;
  started_ = false;
}

void MeasurementFeed::take(DataRecords& step) {
  pending.configuration = step.configuration;
  if (!started_) {
    // The highest stamp stands for "no record yet". Looking at the front records alone relies on
    // each list being in time order. A step without records leaves the start open for the next
    // one.
    uint32_t start = 0xFFFFFFFFu;
    if (!step.samples.empty()) start = std::min(start, step.samples.front().stationStamp);
    if (!step.notes.empty()) start = std::min(start, step.notes.front().stamp);
    if (!step.calibrationEvents.empty())
      start = std::min(start, step.calibrationEvents.front().stamp);
    if (start != 0xFFFFFFFFu) {
      measurement_.start = start;
      started_ = true;
    }
  }
  const MeasurementSettings& settings = pending.configuration.measurement;
  for (const SampleRecord& r : step.samples) {
    if (!runStarted_) {
      startIntegralRun(run_, settings, r.sampleTime);
      runStarted_ = true;
    }
    addToIntegralRun(run_, settings.samplingCode, r.sampleTime, r.values, intoPending,
                     &pending.integrals);
  }
  pending.samples.insert(pending.samples.end(), step.samples.begin(), step.samples.end());
  pending.notes.insert(pending.notes.end(), step.notes.begin(), step.notes.end());
  pending.calibrationEvents.insert(pending.calibrationEvents.end(), step.calibrationEvents.begin(),
                                   step.calibrationEvents.end());
  step.clearRecords();
}

bool MeasurementFeed::anyPending() const {
  return !pending.samples.empty() || !pending.integrals.empty() || !pending.notes.empty() ||
         !pending.calibrationEvents.empty();
}
