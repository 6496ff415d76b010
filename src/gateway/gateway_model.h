#pragma once
// What kvor-gateway knows of a followed measurement and how its records read
// to the outside: topic-safe names, one JSON message per sample, note and
// calibration event, and the plain values of the per-channel topics.

#include <cstdint>
#include <string>

#include "config/config.h"
#include "data/sample_store.h"

struct GatewayChannel {
  bool inUse = false;
  int16_t decimals = 0;
  std::string name;   // UTF-8
  std::string unit;   // UTF-8
  std::string topic;  // topic-safe, unique within the measurement
};

struct GatewayMeasurement {
  std::string name;   // UTF-8
  std::string topic;  // topic-safe
  GatewayChannel channels[CHANNEL_COUNT];
};

constexpr int16_t GATEWAY_VALUE_PLAIN = 0;
constexpr int16_t GATEWAY_VALUE_LOW = 1;
constexpr int16_t GATEWAY_VALUE_HIGH = 2;
constexpr int16_t GATEWAY_VALUE_INVALID = 3;  // not a number, not a mark

/// Whether a stored value is a number, one of the two marks, or neither.
int16_t gatewayValueKind(float value);

/// A measurement's names from its configuration (Kamenický texts).
GatewayMeasurement gatewayMeasurementFrom(const char* measurementName, const ChannelConfig* channels);

/// A UTF-8 name as one topic level: Czech letters without their accents,
/// letters, digits, '-', '_' and '.' kept, any run of others one '_'; never empty
/// (fallback is used then), never "." or "..".
std::string gatewayTopicSafe(const std::string& utf8, const std::string& fallback);

/// The shortest text that reads back to the same float.
std::string gatewayNumberText(float value);
/// "2027-01-02T13:45:00" for a packed stamp.
std::string gatewayIsoTime(uint32_t stamp);

/// {"time":…,"measurement":…,"sample":N,"channels":[{"channel":1,"name":…,
/// "unit":…,"value":1.5,"mark":null},…]} with every channel in use.
std::string gatewaySampleJson(const GatewayMeasurement& m, const SampleRecord& sample,
                              uint32_t sampleNumber);
std::string gatewayNoteJson(const GatewayMeasurement& m, const NoteRecord& note);
std::string gatewayCalibrationJson(const GatewayMeasurement& m,
                                   const CalibrationEventRecord& event);
/// The retained payload of a channel's own topic: the number, or "nan" for
/// a mark.
std::string gatewayPlainValue(float value);
/// Home Assistant's sensor configuration of one channel, whose state is read
/// from the channel's plain topic.
std::string gatewayDiscoveryJson(const GatewayMeasurement& m, int channel,
                                 const std::string& stateTopic, const std::string& statusTopic,
                                 const std::string& uniqueId);
/// A JSON string literal, quotes included.
std::string gatewayJsonString(const std::string& utf8);
