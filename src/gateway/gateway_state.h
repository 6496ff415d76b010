#pragma once
// The gateway's own small state: per measurement, how many of its samples,
// notes and calibration events the broker has acknowledged, so that a
// restart goes on from there.

#include <cstdint>
#include <string>
#include <vector>

constexpr int GATEWAY_KIND_SAMPLE = 0;
constexpr int GATEWAY_KIND_NOTE = 1;
constexpr int GATEWAY_KIND_CALIBRATION = 2;
constexpr int GATEWAY_KINDS = 3;

struct GatewayAck {
  std::string key;  // file, measurement name and first sample's stamp
  /// Records 0 .. count-1 of each kind (in file order) are acknowledged.
  uint64_t counts[GATEWAY_KINDS] = {};
  uint32_t lastSampleStamp = 0;
};

/// "kvor-gateway state 1", then one line per measurement.
std::string gatewayStateText(const std::vector<GatewayAck>& acks);
/// False (and acks untouched) for text that is not such a file.
bool gatewayStateParse(const std::string& text, std::vector<GatewayAck>& acks);
