#pragma once
// The serial port of the station and the checksummed frames exchanged with it:
// sync byte 0xAA, command code, payload length, payload, checksum (all bytes of
// a frame sum to 0 modulo 256). The program asks, the station answers once.

#include <cstdint>

#include "station/protocol.h"

constexpr int STATION_ATTEMPTS = 5;
constexpr uint32_t STATION_RETRY_PAUSE_MS = 8;
// The longest request (133 bytes) needs 139 ms to leave the host's 9600-baud
// line after it was written, then the station turns round and a USB adapter
// may hold the first reply byte for up to 16 ms: 200 ms covers that with room.
// The bound runs from the start of each receive and is never renewed by a
// wake-up or a signal.
constexpr uint32_t STATION_RECEIVE_TIMEOUT_MS = 200;
// The host accepts bytes into its buffer at once; a line that takes none for
// this long is dead, and the attempt fails.
constexpr uint32_t STATION_SEND_TIMEOUT_MS = 200;
constexpr int SYNC_SEARCH_BYTES = 64;

struct StationDriver;
extern const StationDriver standardStationDriver;

/// The ports found at start-up, the open port, the link's error flag and the
/// driver of the station model on it (station/driver.h).
struct StationLinkState {
  int16_t comPortPresent[4] = {};
  uint16_t uartBase = 0;  // the classic base address of the open COM port; 0 = none
  uint8_t runningChecksum = 0;
  /// Set when an exchange with the station failed during a measurement.
  int16_t commErrorFlag = 0;
  const StationDriver* driver = &standardStationDriver;
};
extern StationLinkState stationLinkState;
inline int16_t (&comPortPresent)[4] = stationLinkState.comPortPresent;
inline uint16_t& uartBase = stationLinkState.uartBase;
inline uint8_t& runningChecksum = stationLinkState.runningChecksum;
inline int16_t& commErrorFlag = stationLinkState.commErrorFlag;

/// A request frame to send.
struct StationRequest {
  uint8_t code;
  const uint8_t* payload;
  uint8_t length;
};

/// The one reply accepted: this code, exactly `length` payload bytes into
/// `payload`, or also an empty payload when `orEmpty` (the sample request).
struct StationReply {
  uint8_t* payload;
  uint8_t length;
  bool orEmpty;
  uint8_t received;  // payload length of the reply that was accepted
};

void detectComPorts();
/// 0 = port open; 1 = n outside 1..4, port not present or not usable.
int16_t openStationPort(int16_t n);
/// 0 = sent, 1 = the line took nothing within its bound.
int16_t sendByte(uint8_t b);
/// 0 = byte received, 1 = time-out or device gone.
int16_t receiveByte(uint8_t& b);
/// 0 = whole frame sent, in one write; 1 = the line did not take it.
int16_t sendFrame(uint8_t code, const uint8_t* payload, uint8_t length);
/// 0 = a valid reply with the request's code and length; 1 = failed (also a
/// late answer to an earlier request: its code differs).
int16_t receiveReply(uint8_t code, StationReply& reply);
/// One attempt: what waits in the receiver is thrown away, so the reply can
/// only come from bytes that arrived after this request was sent. A failed
/// attempt leaves the rest of the line to the next one's discard.
int16_t attemptExchange(const StationRequest& request, StationReply& reply);
/// Up to 5 attempts, each a request and its reply, 8 ms after each failure.
int16_t transact(const StationRequest& request, StationReply& reply);

/// The sync search on its own: given the bytes examined so far (this one
/// included) and the byte, whether to go on, stop at a frame, or give up.
enum SyncStep : uint8_t { SYNC_FOUND, SYNC_SKIP, SYNC_GIVE_UP };
SyncStep syncSearchStep(int bytesExamined, uint8_t byte);
