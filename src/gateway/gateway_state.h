#pragma once
// The gateway's own small state: per measurement, how many of its record
// blocks the broker has acknowledged, so that a restart goes on from there.

#include <cstdint>
#include <string>
#include <vector>

struct GatewayAck {
  std::string key;      // file, measurement name and first record's stamp
  uint64_t blocks = 0;  // record blocks 0 .. blocks-1 are acknowledged
  uint32_t lastStamp = 0;
};

/// "kvor-gateway state 1", then one line per measurement.
std::string gatewayStateText(const std::vector<GatewayAck>& acks);
/// False (and acks untouched) for text that is not such a file.
bool gatewayStateParse(const std::string& text, std::vector<GatewayAck>& acks);
