#pragma once
// The station's side of the serial line: it gathers request frames from the
// bytes it receives, lets the model answer them and frames the replies,
// putting in the faults it was asked for.

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "sim/model.h"

struct StationFaults {
  double noiseRate = 0;        // a reply is preceded by noise bytes (never 0xAA)
  int noiseBytes = 0;          // that many noise bytes; 0 = 1..40 at random
  double badChecksumRate = 0;  // the checksum byte is off by one
  double wrongCodeRate = 0;    // the reply carries another code (checksum fits)
  double wrongLengthRate = 0;  // the reply has one payload byte more (checksum fits)
  double silenceRate = 0;      // a request gets no reply
  int silentRequests = 0;      // the first N requests get no reply
  double lostAckRate = 0;      // an acknowledgement is answered but not applied
  int disconnectAfter = 0;     // the line goes away after N replies (0 = never)
  double lostRequestByteRate = 0;  // a byte of a request never reaches the station
  uint32_t seed = 1;
};

// A request whose bytes stop for this long is dropped half-way. Shorter than
// the program's pause between two attempts (its 200 ms receive bound and
// 8 ms), so a request cut by a lost byte never swallows the next attempt.
constexpr int64_t WIRE_FRAME_GAP_MS = 100;

struct StationWire {
  StationModel* model = nullptr;
  StationFaults faults;
  std::deque<uint8_t> output;  // reply bytes not yet taken by the line
  uint32_t requestsSeen = 0;   // valid request frames
  uint32_t repliesSent = 0;
  uint32_t framesRejected = 0;  // request frames with a bad checksum
  uint32_t requestBytesLost = 0;
  bool disconnectDue = false;   // set after faults.disconnectAfter replies

  explicit StationWire(StationModel* m = nullptr, const StationFaults& f = StationFaults())
      : model(m), faults(f), random(f.seed) {}
  /// One byte from the program at model time now_ms and line time line_ms
  /// (real milliseconds; they differ when station time runs faster); a
  /// completed request is answered at once into `output`. Returns true when a
  /// request was complete.
  bool receive(uint8_t byte, int64_t now_ms, int64_t line_ms);
  bool receive(uint8_t byte, int64_t now_ms) { return receive(byte, now_ms, now_ms); }
  /// Forgets a half-received request and undelivered reply bytes.
  void resetLine();

 private:
  enum ParseState : uint8_t { WAIT_SYNC, WAIT_CODE, WAIT_LENGTH, WAIT_PAYLOAD, WAIT_CHECKSUM };
  ParseState state = WAIT_SYNC;
  uint8_t code = 0;
  uint8_t length = 0;
  uint8_t sum = 0;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> reply;
  int64_t lastByteLine_ms = 0;
  std::mt19937 random;

  bool chance(double rate);
  void answer(int64_t now_ms);
  void emitFrame(uint8_t replyCode, const std::vector<uint8_t>& body);
};
