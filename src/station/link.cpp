/*
 * Exchanges frames with the station over a serial port. A frame is a sync byte, the command code,
 * the length, the payload and a check byte that brings the sum to 0 modulo 256. transact repeats
 * attemptExchange, which sends one request and accepts only a reply with the same code. The shared
 * runningChecksum grows with each byte received, and receiveReply judges the frame by it.
 */
#include "station/link.h"

#include "platform/clock.h"
#include "platform/serial.h"
#include "state/state.h"

StationLinkState stationLinkState;

namespace {

void resetStationLinkState() {
  stationLinkState = {};
}
const StateReset stationLinkStateReset(resetStationLinkState);
constexpr uint16_t COM_BASE[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
}  // namespace

void detectComPorts() {
  for (int k = 0; k < 4; ++k) comPortPresent[k] = serialPresent(k + 1) ? 1 : 0;
}

int16_t openStationPort(int16_t n) {
  // A wrong number or an absent port leaves uartBase as it was; only a failed open sets it to 0.
  if (n < 1 || n > 4 || !serialPresent(n)) return 1;
  if (!serialOpen(n)) {
    uartBase = 0;
    return 1;
  }
  uartBase = COM_BASE[n - 1];
  return 0;
}

int16_t sendByte(uint8_t b) {
  if (!serialWrite(b, STATION_SEND_TIMEOUT_MS)) return 1;
  runningChecksum = static_cast<uint8_t>(runningChecksum + b);
  return 0;
}

int16_t receiveByte(uint8_t& b) {
  if (!serialRead(b, STATION_RECEIVE_TIMEOUT_MS)) return 1;
  runningChecksum = static_cast<uint8_t>(runningChecksum + b);
  return 0;
}

int16_t sendFrame(uint8_t code, const uint8_t* payload, uint8_t length) {
  // Room for the longest payload a one-byte length allows, plus sync, code, length and check byte.
  uint8_t frame[4 + 255];
  frame[0] = FRAME_SYNC;
  frame[1] = code;
  frame[2] = length;
  for (int i = 0; i < length; ++i) frame[3 + i] = payload[i];
  uint8_t sum = 0;
  for (int i = 0; i < 3 + length; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  // A sum of 0xF0 gives 0x10, for example.
  frame[3 + length] = static_cast<uint8_t>(-sum);
  if (!serialWriteBytes(frame, 4u + length, STATION_SEND_TIMEOUT_MS)) return 1;
  // The frame did not pass through sendByte, so the sum is set to what a complete frame adds up
  // to.
  runningChecksum = 0;
  return 0;
}

SyncStep syncSearchStep(int bytesExamined, uint8_t byte) {
  // Tested before the limit, so a sync byte in the last permitted position still counts.
  if (byte == FRAME_SYNC) return SYNC_FOUND;
  return bytesExamined >= SYNC_SEARCH_BYTES ? SYNC_GIVE_UP : SYNC_SKIP;
}

namespace {

// The sync search: 0 = a sync byte, 1 = time-out or only noise.
int16_t findSync() {
  uint8_t b = 0;
  for (int examined = 1;; ++examined) {
    if (receiveByte(b)) return 1;
    SyncStep step = syncSearchStep(examined, b);
    if (step == SYNC_FOUND) return 0;
    if (step == SYNC_GIVE_UP) return 1;
  }
}

}  // namespace

int16_t receiveReply(uint8_t code, StationReply& reply) {
  reply.received = 0;
  uint8_t b = 0;
  if (findSync()) return 1;
  // The search also added skipped noise to the sum, so it restarts with the sync byte alone.
  runningChecksum = FRAME_SYNC;
  if (receiveByte(b) || b != code) return 1;
  if (receiveByte(b)) return 1;
  const uint8_t length = b;
  // Checked before any payload is stored, so a wrong length cannot overrun the caller's buffer.
  if (length != reply.length && !(reply.orEmpty && length == 0)) return 1;
  for (int i = 0; i < length; ++i) {
    if (receiveByte(b)) return 1;
    reply.payload[i] = b;
  }
  // receiveByte has already added the check byte, so an intact frame leaves 0. On a mismatch the
  // payload buffer is already overwritten, but received stays 0.
  if (receiveByte(b) || runningChecksum != 0) return 1;
  reply.received = length;
  return 0;
}

int16_t attemptExchange(const StationRequest& request, StationReply& reply) {
  // Otherwise a late answer to an earlier attempt could be taken for the answer to this one.
  serialDiscardInput();
  int16_t result = sendFrame(request.code, request.payload, request.length);
  if (result == 0) result = receiveReply(request.code, reply);
  return result;
}

// When only the answer is lost, the station gets the same request again, so a command sent this
// way must bear repetition.
int16_t transact(const StationRequest& request, StationReply& reply) {
  int16_t result = 1;
  for (int attempt = 0; attempt < STATION_ATTEMPTS; ++attempt) {
    result = attemptExchange(request, reply);
    if (result == 0) return 0;
    pauseMs(STATION_RETRY_PAUSE_MS);
  }
  return result;
}
