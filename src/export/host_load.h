#pragma once
// Files read from a host path for the tools, with the reasons they give for
// what they refuse.

#include <string>

#include "data/data_reader.h"

/// Reads the data file at path into records (the integral means computed
/// when integrals is set); false with the reason. A record cut short at the
/// end is taken off with a warning on stderr: "TOOL: PATH: warning: ...; the
/// whole records before it are DONE".
bool toolLoadDataFile(const char* tool, const char* done, const std::string& path,
                      DataRecords& records, bool integrals, std::string& reason);

