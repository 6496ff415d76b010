#pragma once
// What the browser view serves: the measurements found under the gateway's
// paths, each with every record its file holds, and which one is followed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/data_reader.h"
#include "gateway/gateway_model.h"

/// Seconds since 1970 of a packed station stamp read as UTC (the station's
/// local time without a zone, as the JSON times are written).
int64_t httpStampSeconds(uint32_t stamp);

struct WebMeasurement {
  std::string id;    // the file's name, unique among the measurements served
  std::string path;  // host path
  bool live = false;  // followed: records still arrive
  /// records hold the whole file; otherwise only its header (names) is known.
  bool loaded = false;
  /// Counts up when the file began a new measurement: what a client holds
  /// of an older generation is void.
  uint64_t generation = 0;
  DataRecords records;
  GatewayMeasurement names;
  /// httpStampSeconds of every sample, in file order.
  std::vector<int64_t> sampleSeconds;

  /// The whole file anew (a new measurement, or the first reading).
  void setRecords(DataRecords&& all);
  /// Blocks appended since; a changed header renames the channels.
  void addRecords(const DataRecords& more, bool configurationChanged);
};

/// Where the HTTP part finds the measurements it serves.
class WebSource {
 public:
  virtual ~WebSource() = default;
  /// Every measurement, newest file last; loaded or not.
  virtual std::vector<const WebMeasurement*> list() = 0;
  /// One measurement with its records read; nullptr when unknown or
  /// unreadable (reason set).
  virtual const WebMeasurement* find(const std::string& id, std::string& reason) = 0;
  /// The id of the followed (or newest) measurement; empty when none.
  virtual std::string currentId() = 0;
};
