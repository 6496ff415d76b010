#pragma once
// The gateway without its host: records of the followed measurement in,
// MQTT messages (in time order, each record acknowledged as a whole) and the
// Modbus register map out.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/sample_store.h"
#include "gateway/gateway_model.h"
#include "gateway/gateway_state.h"
#include "gateway/register_map.h"

struct OutMessage {
  std::string topic;
  std::string payload;
  bool retain = false;
};

/// What the records of one measurement share: names, topics, the key.
struct OutContext {
  GatewayMeasurement measurement;
  std::string topicPrefix;  // prefix/measurement
  std::string key;
};

/// The records waiting for the broker, oldest first; each record's messages
/// are acknowledged as a whole. A record waits as its block, not as its
/// messages, so a long outage costs little memory.
class Outbox {
 public:
  struct Block {
    uint64_t serial = 0;
    std::shared_ptr<const OutContext> context;
    int kind = -1;        // GATEWAY_KIND_*; -1 for messages of no record
    uint64_t number = 0;  // the record's place among those of its kind
    uint32_t stamp = 0;
    uint8_t record[128] = {};
    std::vector<OutMessage> messages;  // of no record only
    bool sent = false;
    int unacked = 0;
  };

  void push(Block block);
  /// The oldest block not handed to the client yet, while fewer than
  /// windowBlocks are in flight; nullptr otherwise.
  Block* nextToSend(size_t windowBlocks);
  /// The messages of the block to hand over now: a sample's JSON, and the
  /// retained current values only while no newer sample waits behind it.
  std::vector<OutMessage> messagesToSend(const Block& block) const;
  /// The client took the block's messages under these message ids.
  void markSent(Block& block, const std::vector<int>& messageIds);
  /// True when the acknowledged part grew.
  bool acknowledge(int messageId);
  /// The connection is gone: whatever was in flight goes again.
  void rewind();
  size_t waiting() const { return blocks_.size(); }
  size_t inFlight() const { return inFlight_; }
  const std::map<std::string, GatewayAck>& acknowledged() const { return acked_; }
  void setAcknowledged(const std::vector<GatewayAck>& acks);
  /// Records the gateway leaves out on purpose (those before its start)
  /// count as done; a measurement so marked is known after a restart.
  void markDone(const std::string& key, const uint64_t* counts);
  /// Set when what acknowledged() holds changed; the host clears it.
  bool changed = false;

 private:
  std::deque<Block> blocks_;
  uint64_t nextSerial_ = 0;
  uint64_t newestSampleSerial_ = 0;
  size_t inFlight_ = 0;
  std::unordered_map<int, uint64_t> pendingIds_;
  std::map<std::string, GatewayAck> acked_;
};

struct GatewayCoreOptions {
  std::string topicPrefix = "kvor";
  bool fromStart = false;
  bool discovery = false;
  std::string discoveryPrefix = "homeassistant";
  int16_t wordOrder = WORD_ORDER_HIGH_FIRST;
  /// The packed local stamp as seconds since 1970; null = read as UTC.
  int64_t (*epochSeconds)(uint32_t stamp) = nullptr;
};

class GatewayCore {
 public:
  explicit GatewayCore(const GatewayCoreOptions& options);

  /// A measurement begins: a new file, or a new header in the followed one.
  /// fileKey names the file (its path).
  void beginMeasurement(const std::string& fileKey, const GatewayMeasurement& measurement);
  /// An older file taken up in place of the followed one that went away:
  /// as at the start, what it holds now is not published (unless the state
  /// knows the measurement or --from-start is given); caughtUp() after its
  /// records.
  void takeUpMeasurement(const std::string& fileKey, const GatewayMeasurement& measurement);
  /// The followed file is gone or no data file now: its last values stay,
  /// marked stale in the registers, until a measurement begins again.
  void setStale(bool stale);
  /// The header changed within the measurement: names and units from here on.
  void renameMeasurement(const GatewayMeasurement& measurement);
  /// Records of the current measurement that arrived together, each kind in
  /// file order; they go out merged by time.
  void addRecords(const SampleRecord* samples, size_t sampleCount, const NoteRecord* notes,
                  size_t noteCount, const CalibrationEventRecord* events, size_t eventCount);
  /// What the file held at start-up has been read; without --from-start
  /// and without a remembered position, publishing begins after it.
  void caughtUp();

  /// The status topic and its two payloads (the will is "offline").
  std::string statusTopic() const { return options_.topicPrefix + "/status"; }
  /// Retained messages for a fresh connection: discovery configurations.
  std::vector<OutMessage> connectMessages() const;

  Outbox outbox;
  RegisterMap registers;
  /// Set when the register map changed; the host clears it.
  bool registersChanged = false;
  uint32_t sampleCount() const { return sampleCount_; }
  bool hasMeasurement() const { return hasMeasurement_; }
  const GatewayMeasurement& measurement() const { return measurement_; }
  std::vector<GatewayAck> acknowledgedList() const;
  void setAcknowledged(const std::vector<GatewayAck>& acks) { outbox.setAcknowledged(acks); }

 private:
  void fillRegisters();
  void newContext();
  void rememberStart();

  GatewayCoreOptions options_;
  GatewayMeasurement measurement_;
  std::shared_ptr<const OutContext> context_;
  bool hasMeasurement_ = false;
  std::string fileKey_;
  void add(int kind, const void* record);

  std::string key_;  // known once the first sample is in
  uint64_t counts_[GATEWAY_KINDS] = {};
  uint64_t publishFrom_[GATEWAY_KINDS] = {};
  bool publishFromKnown_ = false;
  bool caughtUp_ = false;
  bool stale_ = false;
  uint32_t sampleCount_ = 0;
  SampleRecord newest_ = {};
  bool hasNewest_ = false;
};
