/*
 * Follows one measurement at a time, keeps a register image of its newest state and queues its
 * records as blocks until they are acknowledged. Records are numbered per kind as they are added;
 * those below the publishing start are counted but not queued. A queued block is marked sent with
 * its message ids and leaves from the front once these are acknowledged, which moves the counts
 * stored under the measurement's key. Stored counts must be set before the first samples are
 * added, because they decide where publishing resumes.
 */
#include "gateway/gateway_core.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "state/time_stamp.h"

namespace {

// Seconds since 1970 of a stamp read as UTC (days from the civil calendar).
int64_t utcSeconds(uint32_t stamp) {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
  unpackTimeStamp(stamp, year, month, day, hour, minute, second);
  // Years are counted from March, so a leap day falls at the year's end; January and February
  // belong to the year before.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is
  // 719468, hence day 0.
  const int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::string hex(uint32_t v) {
  char t[9];
  const auto r = std::to_chars(t, t + 8, v, 16);
  return std::string(t, r.ptr);
}

}  // namespace

// Serials are consecutive in queue order; acknowledge() relies on this to find a block by
// subtraction.
void Outbox::push(Block block) {
  block.serial = nextSerial_++;
  block.sent = false;
  block.unacked = 0;
  if (block.kind == GATEWAY_KIND_SAMPLE) newestSampleSerial_ = block.serial;
  blocks_.push_back(std::move(block));
}

// The window counts blocks, not messages; the oldest unsent block goes first.
Outbox::Block* Outbox::nextToSend(size_t windowBlocks) {
  if (inFlight_ >= windowBlocks) return nullptr;
  for (Block& b : blocks_)
    if (!b.sent) return &b;
  return nullptr;
}

// Bodies are built here from the block's own record copy and context; a negative kind carries
// ready messages instead.
std::vector<OutMessage> Outbox::messagesToSend(const Block& block) const {
  if (block.kind < 0) return block.messages;
  const OutContext& c = *block.context;
  const GatewayMeasurement& m = c.measurement;
  std::vector<OutMessage> out;
  switch (block.kind) {
    case GATEWAY_KIND_SAMPLE: {
      SampleRecord sample;
      std::memcpy(&sample, block.record, sizeof sample);
      out.push_back({c.topicPrefix + "/sample",
                     gatewaySampleJson(m, sample, static_cast<uint32_t>(block.number + 1)), false});
      // Plain channel values go out only with the newest queued sample. With samples 5, 6 and 7
      // waiting, 5 and 6 send just their JSON.
      if (block.serial != newestSampleSerial_) break;
      for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
        if (m.channels[ch].inUse)
          out.push_back({c.topicPrefix + "/" + m.channels[ch].topic,
                         gatewayPlainValue(sample.values[ch]), true});
      break;
    }
    case GATEWAY_KIND_NOTE: {
      NoteRecord note;
      std::memcpy(&note, block.record, sizeof note);
      out.push_back({c.topicPrefix + "/note", gatewayNoteJson(m, note), false});
      break;
    }
    default: {
      CalibrationEventRecord event;
      std::memcpy(&event, block.record, sizeof event);
      out.push_back({c.topicPrefix + "/calibration", gatewayCalibrationJson(m, event), false});
      break;
    }
  }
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
    // The id -1 must never be a real message id: this call is only meant to remove finished blocks
    // from the front.
    acknowledge(-1);
  }
}

// Blocks leave strictly in order, so a stored count never passes a block still waiting. If 5 and 6
// are sent and 6 is acknowledged first, nothing leaves; the acknowledgement of 5 then removes
// both. Returns whether a block left.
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
    // Ready messages, and records queued before the key was known, leave without moving a count.
    if (b.kind >= 0 && !b.context->key.empty()) {
      GatewayAck& a = acked_[b.context->key];
      a.key = b.context->key;
      a.counts[b.kind] = b.number + 1;
      if (b.kind == GATEWAY_KIND_SAMPLE) a.lastSampleStamp = b.stamp;
    }
    --inFlight_;
    blocks_.pop_front();
    grew = true;
  }
  if (grew) changed = true;
  return grew;
}

// Makes every block still queued unsent again, so one acknowledged in part is sent again whole.
// Forgetting the old ids keeps a late acknowledgement from counting towards the new sending.
void Outbox::rewind() {
  for (Block& b : blocks_) {
    b.sent = false;
    b.unacked = 0;
  }
  inFlight_ = 0;
  pendingIds_.clear();
}

// Raises counts but never lowers them, so a start below what is already acknowledged changes
// nothing.
void Outbox::markDone(const std::string& key, const uint64_t* counts) {
  GatewayAck& a = acked_[key];
  a.key = key;
  for (int k = 0; k < GATEWAY_KINDS; ++k)
    if (counts[k] > a.counts[k]) a.counts[k] = counts[k];
  changed = true;
}

void Outbox::setAcknowledged(const std::vector<GatewayAck>& acks) {
  acked_.clear();
  for (const GatewayAck& a : acks) acked_[a.key] = a;
}

GatewayCore::GatewayCore(const GatewayCoreOptions& options) : options_(options) {
  fillRegisters();
}

// Queued blocks share their context, so a change makes a new one instead of altering theirs;
// blocks already waiting keep the old names and key.
void GatewayCore::newContext() {
  auto c = std::make_shared<OutContext>();
  c->measurement = measurement_;
  c->topicPrefix = options_.topicPrefix + "/" + measurement_.topic;
  c->key = key_;
  context_ = std::move(c);
}

void GatewayCore::beginMeasurement(const std::string& fileKey,
                                   const GatewayMeasurement& measurement) {
  measurement_ = measurement;
  hasMeasurement_ = true;
  fileKey_ = fileKey;
  key_.clear();
  for (uint64_t& c : counts_) c = 0;
  for (uint64_t& c : publishFrom_) c = 0;
  sampleCount_ = 0;
  hasNewest_ = false;
  stale_ = false;
  // A new header in a file already followed is new: all of it goes out.
  publishFromKnown_ = options_.fromStart || caughtUp_;
  // Must come before connectMessages(), which takes the topic prefix from the context.
  newContext();
  fillRegisters();
  if (options_.discovery) {
    for (OutMessage& m : connectMessages()) {
      Outbox::Block b;
      b.messages.push_back(std::move(m));
      outbox.push(std::move(b));
    }
  }
}

// Unlike beginMeasurement() alone, this ignores that the gateway has caught up: without fromStart,
// records are counted but held back until stored counts or caughtUp() fix the start.
void GatewayCore::takeUpMeasurement(const std::string& fileKey,
                                    const GatewayMeasurement& measurement) {
  beginMeasurement(fileKey, measurement);
  publishFromKnown_ = options_.fromStart;
}

void GatewayCore::setStale(bool stale) {
  if (stale == stale_) return;
  stale_ = stale;
  fillRegisters();
}

void GatewayCore::renameMeasurement(const GatewayMeasurement& measurement) {
  const std::string topicBefore = measurement_.topic;
  measurement_ = measurement;
  measurement_.topic = topicBefore;  // subscribers keep their topics
  newContext();
  fillRegisters();
}

// If no start is known yet, what was counted so far is taken as old: after 120 samples, number 120
// is the first one published.
void GatewayCore::caughtUp() {
  caughtUp_ = true;
  if (!publishFromKnown_) {
    for (int k = 0; k < GATEWAY_KINDS; ++k) publishFrom_[k] = counts_[k];
    publishFromKnown_ = true;
  }
  rememberStart();
}

// Needs both the key and the start, which can become known in either order, so caughtUp() and
// addRecords() both call it.
void GatewayCore::rememberStart() {
  // Without this a gateway stopped before its first acknowledgement would,
  // started again, take what came meanwhile for what was there before.
  if (!key_.empty() && publishFromKnown_) outbox.markDone(key_, publishFrom_);
}

void GatewayCore::addRecords(const SampleRecord* samples, size_t sampleCount,
                             const NoteRecord* notes, size_t noteCount,
                             const CalibrationEventRecord* events, size_t eventCount) {
  if (!hasMeasurement_) return;
  if (key_.empty() && sampleCount > 0) {
    // The first sample's stamp is part of the key, so no key exists until a sample arrives.
    key_ = fileKey_ + "|" + measurement_.name + "|" + hex(samples[0].stationStamp);
    newContext();
    const auto it = outbox.acknowledged().find(key_);
    if (it != outbox.acknowledged().end() && !options_.fromStart) {
      // With 40 samples acknowledged, numbers 0 to 39 are skipped. This has to happen before the
      // loop below, where add() compares against the start.
      for (int k = 0; k < GATEWAY_KINDS; ++k)
        if (it->second.counts[k] > publishFrom_[k]) publishFrom_[k] = it->second.counts[k];
      publishFromKnown_ = true;
    }
    rememberStart();
  }
  // A note or event goes before the samples of its own second or later.
  size_t s = 0, n = 0, e = 0;
  // Merges three lists, each expected in time order. At equal stamps a note goes first, then an
  // event, then a sample. A used-up list counts as UINT32_MAX, and the index checks keep it from
  // being read, so the last branch is reached only while samples remain.
  while (s < sampleCount || n < noteCount || e < eventCount) {
    const uint32_t ts = s < sampleCount ? samples[s].stationStamp : UINT32_MAX;
    const uint32_t tn = n < noteCount ? notes[n].stamp : UINT32_MAX;
    const uint32_t te = e < eventCount ? events[e].stamp : UINT32_MAX;
    if (n < noteCount && tn <= ts && tn <= te) {
      add(GATEWAY_KIND_NOTE, &notes[n++]);
    } else if (e < eventCount && te <= ts) {
      add(GATEWAY_KIND_CALIBRATION, &events[e++]);
    } else {
      add(GATEWAY_KIND_SAMPLE, &samples[s++]);
    }
  }
}

void GatewayCore::add(int kind, const void* record) {
  Outbox::Block b;
  b.context = context_;
  b.kind = kind;
  // Numbers start at 0 and advance even for records that are not published, so they stay
  // comparable with the stored counts.
  b.number = counts_[kind]++;
  switch (kind) {
    case GATEWAY_KIND_SAMPLE:
      newest_ = *static_cast<const SampleRecord*>(record);
      hasNewest_ = true;
      ++sampleCount_;
      // The registers follow each sample, whether or not it is queued below.
      fillRegisters();
      b.stamp = newest_.stationStamp;
      std::memcpy(b.record, &newest_, sizeof newest_);
      break;
    case GATEWAY_KIND_NOTE:
      b.stamp = static_cast<const NoteRecord*>(record)->stamp;
      std::memcpy(b.record, record, sizeof(NoteRecord));
      break;
    default:
      b.stamp = static_cast<const CalibrationEventRecord*>(record)->stamp;
      std::memcpy(b.record, record, sizeof(CalibrationEventRecord));
      break;
  }
  if (publishFromKnown_ && b.number >= publishFrom_[kind]) outbox.push(std::move(b));
}

// Gives one configuration message per channel in use, and none without discovery or a measurement;
// the latter check also protects the use of context_.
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
                   gatewayDiscoveryJson(measurement_, ch, context_->topicPrefix + "/" + c.topic,
                                        statusTopic(), id),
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

// Rebuilds the whole map from the current state. Without a sample the time is 0; otherwise the
// conversion given in the options takes precedence over reading the stamp as UTC.
void GatewayCore::fillRegisters() {
  const int64_t epoch = !hasNewest_                ? 0
                        : options_.epochSeconds != nullptr
                            ? options_.epochSeconds(newest_.stationStamp)
                            : utcSeconds(newest_.stationStamp);
  registerMapFill(registers, hasMeasurement_ ? &measurement_ : nullptr,
                  hasNewest_ ? &newest_ : nullptr, sampleCount_, epoch, options_.wordOrder, stale_);
  registersChanged = true;
}
