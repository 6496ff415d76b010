// Arbitrary bytes from the station's side of the line: the frame layer and
// the commands never crash, never write past the caller's buffers and always
// end (a silent line costs virtual time only).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "station/commands.h"
#include "station/link.h"

namespace {

// Each request frame the program completes releases the next piece of the
// input (a length byte, then that many bytes), so that stale pieces are left
// for the next attempt as a real line would leave them.
struct FuzzLine : SerialPeer {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  std::vector<uint8_t> request;
  std::vector<uint8_t> released;
  size_t next = 0;
  void reset(const uint8_t* d, size_t n) {
    data = d;
    size = n;
    at = 0;
    request.clear();
    released.clear();
    next = 0;
  }
  void receiveFromProgram(uint8_t byte) override {
    request.push_back(byte);
    if (request.size() < 3 || request.size() != size_t(request[2]) + 4) return;
    request.clear();
    if (at >= size) return;
    size_t n = data[at++];
    for (; n > 0 && at < size; --n) released.push_back(data[at++]);
  }
  bool sendToProgram(uint8_t& byte) override {
    if (next >= released.size()) return false;
    byte = released[next++];
    return true;
  }
};

FuzzLine line;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    clockUseVirtual(true);
    serialMapPeer(1, &line);
    ready = true;
  }
  if (size < 2) return 0;
  line.reset(data + 2, size - 2);
  openStationPort(1);
  const uint8_t length = data[1];
  switch (data[0] % 4) {
    case 0: {
      // Exactly sized, so that any overrun shows. The whole input is there
      // at once.
      line.released.assign(data + 2, data + size);
      std::vector<uint8_t> payload(length);
      StationReply reply = {payload.data(), length, (data[0] & 0x80) != 0, 0};
      receiveReply(static_cast<uint8_t>(0x80 + data[0] % 14), reply);
      if (reply.received != 0 && reply.received != length) __builtin_trap();
      break;
    }
    case 1: {
      uint32_t stamp;
      int16_t raw[STATION_INPUTS];
      fetchNextSample(stamp, raw);
      break;
    }
    case 2: {
      uint8_t block[STATION_BLOCK_BYTES];
      if (readStationBlock(length, block) == 0) measurementHeaderValid(block);
      break;
    }
    default: {
      char text[9];
      int16_t s, f, w;
      readStationText(text);
      readStationStatus(s, f, w);
      break;
    }
  }
  return 0;
}
