/*
 * Plays the station's end of a serial line, with faults on request. receive takes bytes through a
 * state machine to a checked request frame; answer then asks the model or stays silent, and
 * emitFrame appends the framed reply to output. The fault choices share one seeded generator, so
 * the same bytes, times and settings repeat the same faults.
 */
#include "sim/wire.h"

#include "station/protocol.h"

namespace {
constexpr uint8_t SYNC = FRAME_SYNC;
}

// Rates of 0 and 1 draw no random number, so a fault that is switched off leaves the sequence for
// the others alone.
bool StationWire::chance(double rate) {
  if (rate <= 0) return false;
  if (rate >= 1) return true;
  return std::uniform_real_distribution<double>(0, 1)(random) < rate;
}

void StationWire::resetLine() {
  state = WAIT_SYNC;
  payload.clear();
  output.clear();
}

bool StationWire::receive(uint8_t byte, int64_t now_ms, int64_t line_ms) {
  if (chance(faults.lostRequestByteRate)) {
    ++requestBytesLost;
    return false;
  }
  // Measured in line time, since model time may run faster. The late byte itself can still open a
  // new frame.
  if (state != WAIT_SYNC && line_ms - lastByteLine_ms > WIRE_FRAME_GAP_MS) state = WAIT_SYNC;
  lastByteLine_ms = line_ms;
  switch (state) {
    case WAIT_SYNC:
      if (byte == SYNC) {
        state = WAIT_CODE;
        sum = SYNC;
      }
      return false;
    case WAIT_CODE:
      if (byte == SYNC) return false;  // a repeated sync byte; codes are 0x80..0x8D
      code = byte;
      sum = static_cast<uint8_t>(sum + byte);
      state = WAIT_LENGTH;
      return false;
    case WAIT_LENGTH:
      length = byte;
      sum = static_cast<uint8_t>(sum + byte);
      payload.clear();
      state = length ? WAIT_PAYLOAD : WAIT_CHECKSUM;
      return false;
    case WAIT_PAYLOAD:
      payload.push_back(byte);
      sum = static_cast<uint8_t>(sum + byte);
      if (payload.size() == length) state = WAIT_CHECKSUM;
      return false;
    case WAIT_CHECKSUM:
      state = WAIT_SYNC;
      // A whole frame sums to 0 modulo 256: 0xAA, 0x81 and 0x00 add up to 0x2B, so the checksum is
      // 0xD5.
      if (static_cast<uint8_t>(sum + byte) != 0) {
        ++framesRejected;
        return false;
      }
      ++requestsSeen;
      answer(now_ms);
      return true;
  }
  return false;
}

void StationWire::answer(int64_t now_ms) {
  if (disconnectDue) return;  // the line is going away
  if (requestsSeen <= static_cast<uint32_t>(faults.silentRequests)) return;
  if (chance(faults.silenceRate)) return;
  // Confirmed without telling the model, so the head sample stays queued.
  if (code == SIM_ACKNOWLEDGE && payload.empty() && chance(faults.lostAckRate)) {
    emitFrame(code, {});
    return;
  }
  if (!model || !model->handle(code, payload.data(), length, now_ms, reply)) return;
  emitFrame(code, reply);
}

void StationWire::emitFrame(uint8_t replyCode, const std::vector<uint8_t>& body) {
  if (chance(faults.noiseRate)) {
    int n = faults.noiseBytes > 0 ? faults.noiseBytes
                                  : std::uniform_int_distribution<int>(1, 40)(random);
    std::uniform_int_distribution<int> noise(0, 254);
    for (int i = 0; i < n; ++i) {
      int b = noise(random);
      // Steps over the sync value, which could look like the start of a frame: 0xAA becomes 0xAB,
      // and 254 becomes 255.
      output.push_back(static_cast<uint8_t>(b >= SYNC ? b + 1 : b));
    }
  }
  std::vector<uint8_t> frame = body;
  // Length and code faults come before the sum so that it fits them; the checksum fault comes
  // after it.
  if (chance(faults.wrongLengthRate)) frame.push_back(0);
  if (chance(faults.wrongCodeRate)) replyCode = static_cast<uint8_t>(replyCode ^ 0x01);
  uint8_t total = static_cast<uint8_t>(SYNC + replyCode + frame.size());
  for (uint8_t b : frame) total = static_cast<uint8_t>(total + b);
  uint8_t check = static_cast<uint8_t>(-total);
  if (chance(faults.badChecksumRate)) ++check;
  output.push_back(SYNC);
  output.push_back(replyCode);
  output.push_back(static_cast<uint8_t>(frame.size()));
  output.insert(output.end(), frame.begin(), frame.end());
  output.push_back(check);
  ++repliesSent;
  if (faults.disconnectAfter > 0 && repliesSent >= static_cast<uint32_t>(faults.disconnectAfter)) {
    disconnectDue = true;
  }
}
