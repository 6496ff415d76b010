#pragma once
// A measurement's records on their way to a target, batch by batch: its
// identity (name and start) and its integral records as their intervals
// complete, so that a followed file gives the same records as one read whole.

#include <string>

#include "data/data_reader.h"
#include "data/processing.h"
#include "export/export_db.h"

class MeasurementFeed {
 public:
  /// A new measurement of the data file at path.
  void begin(const std::string& path, const ConfigurationRecord& configuration);
  /// Moves the records of step (the file's start or what a follower step
  /// brought) to pending; records.configuration becomes the current one.
  void take(DataRecords& step);
  /// Whether a record has been seen, so that the measurement has a start.
  bool started() const { return started_; }
  const ExportMeasurement& measurement() const { return measurement_; }
  bool anyPending() const;
  /// What is waiting to be written; cleared by the writer once it is.
  DataRecords pending;

 private:
  ExportMeasurement measurement_;
  IntegralRun run_{};
  bool runStarted_ = false;
  bool started_ = false;
};
