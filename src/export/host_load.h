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

/// Whether the file at path can be read and holds something (a password or
/// TLS file named for a library that reads it later); false with the
/// reason: "cannot be read: No such file or directory", "is empty".
bool toolCheckReadableFile(const std::string& path, std::string& reason);
