#include "gateway/gateway_core.h"

#include <charconv>
#include <cstring>

#include "state/time_stamp.h"

namespace {

// Seconds since 1970 of a stamp read as UTC (days from the civil calendar).
int64_t utcSeconds(uint32_t stamp) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string hex(uint32_t v) {
  char t[9];
  const auto r = std::to_chars(t, t + 8, v, 16);
  return std::string(t, r.ptr);
}

}  // namespace

void Outbox::push(Block block) {
  block.serial = nextSerial_++;
  block.sent = false;
  block.unacked = 0;
  if (block.isSample) {
    newestSampleSerial_ = block.serial;
    anySample_ = true;
  }
  blocks_.push_back(std::move(block));
}

Outbox::Block* Outbox::nextToSend(size_t windowBlocks) {
  if (inFlight_ >= windowBlocks) return nullptr;
  for (Block& b : blocks_)
    if (!b.sent) return &b;
  return nullptr;
}

std::vector<const OutMessage*> Outbox::messagesToSend(const Block& block) const {
  std::vector<const OutMessage*> out;
  const bool newest = !anySample_ || !block.isSample || block.serial == newestSampleSerial_;
  const size_t end = newest ? block.messages.size() : block.currentFrom;
  for (size_t i = 0; i < end; ++i) out.push_back(&block.messages[i]);
  return out;
}

void Outbox::markSent(Block& block, const std::vector<int>& messageIds) {
  block.sent = true;
  block.unacked = static_cast<int>(messageIds.size());
  ++inFlight_;
  for (int id : messageIds) pendingIds_[id] = block.serial;
  // A block without messages is done at once.
  if (messageIds.empty()) {
    block.unacked = 0;
    acknowledge(-1);
  }
}

bool Outbox::acknowledge(int messageId) {
  const auto it = pendingIds_.find(messageId);
  if (it != pendingIds_.end()) {
    const uint64_t serial = it->second;
    pendingIds_.erase(it);
    if (!blocks_.empty() && serial >= blocks_.front().serial) {
      Block& b = blocks_[serial - blocks_.front().serial];
      if (b.unacked > 0) --b.unacked;
    }
  }
  bool grew = false;
  while (!blocks_.empty() && blocks_.front().sent && blocks_.front().unacked == 0) {
    const Block& b = blocks_.front();
    acked_[b.key] = GatewayAck{b.key, b.number + 1, b.stamp};
    --inFlight_;
    blocks_.pop_front();
    grew = true;
  }
  return grew;
}

void Outbox::rewind() {
  for (Block& b : blocks_) {
    b.sent = false;
    b.unacked = 0;
  }
  inFlight_ = 0;
  pendingIds_.clear();
}

void Outbox::setAcknowledged(const std::vector<GatewayAck>& acks) {
  acked_.clear();
  for (const GatewayAck& a : acks) acked_[a.key] = a;
}

GatewayCore::GatewayCore(const GatewayCoreOptions& options) : options_(options) {
  fillRegisters();
}

std::string GatewayCore::topic(const std::string& level) const {
  return options_.topicPrefix + "/" + measurement_.topic + "/" + level;
}

void GatewayCore::beginMeasurement(const std::string& fileKey,
                                   const GatewayMeasurement& measurement) {
  measurement_ = measurement;
  hasMeasurement_ = true;
  fileKey_ = fileKey;
  key_.clear();
  blockCount_ = 0;
  sampleCount_ = 0;
  hasNewest_ = false;
  // A new header in a file already followed is new: all of it goes out.
  publishFromKnown_ = options_.fromStart || caughtUp_;
  publishFrom_ = 0;
  fillRegisters();
  if (options_.discovery) {
    for (OutMessage& m : connectMessages()) {
      Outbox::Block b;
      b.key = "";
      b.messages.push_back(std::move(m));
      outbox.push(std::move(b));
    }
  }
}

void GatewayCore::caughtUp() {
  caughtUp_ = true;
  if (!publishFromKnown_) {
    publishFrom_ = blockCount_;
    publishFromKnown_ = true;
  }
}

void GatewayCore::addBlock(const uint8_t* block) {
  if (!hasMeasurement_) return;
  uint32_t stamp = 0;
  std::memcpy(&stamp, block + 4, sizeof stamp);
  if (blockCount_ == 0) {
    key_ = fileKey_ + "|" + measurement_.name + "|" + hex(stamp);
    const auto it = outbox.acknowledged().find(key_);
    if (it != outbox.acknowledged().end() && !options_.fromStart) {
      publishFrom_ = it->second.blocks;
      publishFromKnown_ = true;
    }
  }
  const uint64_t number = blockCount_++;
  Outbox::Block b;
  b.key = key_;
  b.number = number;
  b.stamp = stamp;
  switch (block[0]) {
    case RECORD_SAMPLE: {
      std::memcpy(&newest_, block, sizeof newest_);
      hasNewest_ = true;
      ++sampleCount_;
      fillRegisters();
      b.isSample = true;
      b.messages.push_back({topic("sample"), gatewaySampleJson(measurement_, newest_, sampleCount_),
                            false});
      b.currentFrom = b.messages.size();
      for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
        if (!measurement_.channels[ch].inUse) continue;
        b.messages.push_back({topic(measurement_.channels[ch].topic),
                              gatewayPlainValue(newest_.values[ch]), true});
      }
      break;
    }
    case RECORD_NOTE: {
      NoteRecord note;
      std::memcpy(&note, block, sizeof note);
      b.messages.push_back({topic("note"), gatewayNoteJson(measurement_, note), false});
      break;
    }
    case RECORD_CALIBRATION_EVENT: {
      CalibrationEventRecord event;
      std::memcpy(&event, block, sizeof event);
      b.messages.push_back({topic("calibration"), gatewayCalibrationJson(measurement_, event),
                            false});
      break;
    }
    default:
      break;
  }
  if (publishFromKnown_ && number >= publishFrom_) outbox.push(std::move(b));
}

std::vector<OutMessage> GatewayCore::connectMessages() const {
  std::vector<OutMessage> out;
  if (!options_.discovery || !hasMeasurement_) return out;
  const std::string node = gatewayTopicSafe(options_.topicPrefix, "kvor");
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch) {
    const GatewayChannel& c = measurement_.channels[ch];
    if (!c.inUse) continue;
    const std::string id = node + "_" + measurement_.topic + "_" + c.topic;
    out.push_back({options_.discoveryPrefix + "/sensor/" + node + "/" + measurement_.topic + "_" +
                       c.topic + "/config",
                   gatewayDiscoveryJson(measurement_, ch, topic(c.topic), statusTopic(), id),
                   true});
  }
  return out;
}

std::vector<GatewayAck> GatewayCore::acknowledgedList() const {
  std::vector<GatewayAck> out;
  for (const auto& [key, ack] : outbox.acknowledged())
    if (!key.empty()) out.push_back(ack);
  return out;
}

void GatewayCore::fillRegisters() {
  const int64_t epoch = !hasNewest_                ? 0
                        : options_.epochSeconds != nullptr
                            ? options_.epochSeconds(newest_.stationStamp)
                            : utcSeconds(newest_.stationStamp);
  registerMapFill(registers, hasMeasurement_ ? &measurement_ : nullptr,
                  hasNewest_ ? &newest_ : nullptr, sampleCount_, epoch, options_.wordOrder);
  registersChanged = true;
}
