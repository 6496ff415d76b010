/*
 * Stamps the run with the local time, hands the tool its file loader and releases the drawing
 * libraries before it returns.
 */
#include <ctime>
#include <string>

#include "report/host_report.h"
#include "report/report_tool.h"

int main(int argc, char** argv) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char created[32];
  std::strftime(created, sizeof created, "%Y-%m-%d %H:%M", &local);
  const int status = runReportTool(argc, argv, created, reportLoadDataFile);
  reportDrawingDone();
  return status;
}
