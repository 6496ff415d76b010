/*
 * Fills m only after the shared loader has succeeded, by moving the loaded records into
 * reportMeasurementFrom.
 */
#include "report/host_report.h"

#include <utility>

#include "export/host_load.h"

bool reportLoadDataFile(const std::string& path, ReportMeasurement& m, std::string& reason) {
  DataRecords records;
  if (!toolLoadDataFile("kvor-report", "shown", path, records, true, reason)) return false;
  reportMeasurementFrom(std::move(records), m);
  return true;
}
