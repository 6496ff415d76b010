#pragma once
// The data-file source of kvor-report.

#include <string>

#include "report/report_model.h"

/// Reads the data file at the host path into m; false with the reason.
bool reportLoadDataFile(const std::string& path, ReportMeasurement& m, std::string& reason);
