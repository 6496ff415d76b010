// Arbitrary bytes as what a Modbus TCP client sends on one connection: the
// requests are taken one after another as the server takes them, and every
// answer must be a whole, well-formed frame.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gateway/modbus_request.h"
#include "gateway/register_map.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t words[REGISTER_COUNT];
  for (int i = 0; i < REGISTER_COUNT; ++i) words[i] = static_cast<uint16_t>(i * 257);
  const ModbusRegisters registers{words, REGISTER_COUNT, 1};
  std::vector<uint8_t> reply;
  if (size == 0) return 0;
  // The server takes what has arrived in pieces; the first byte picks their size.
  const size_t piece = 1 + data[0] % 64;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  size_t at = 0, arrived = 0;
  for (;;) {
    size_t consumed = 0;
    const int16_t outcome = modbusHandle(stream + at, arrived - at, registers, consumed, reply);
    check(outcome == MODBUS_NEED_MORE || outcome == MODBUS_ANSWER || outcome == MODBUS_CLOSE);
    if (outcome == MODBUS_CLOSE) break;
    if (outcome == MODBUS_NEED_MORE) {
      check(consumed == 0);
      if (arrived == length) break;
      arrived = arrived + piece < length ? arrived + piece : length;
      continue;
    }
    check(consumed >= 8 && consumed <= MODBUS_MAX_FRAME_BYTES && consumed <= arrived - at);
    check(reply.size() >= 9 && reply.size() <= MODBUS_MAX_FRAME_BYTES);
    check(static_cast<size_t>(reply[4] << 8 | reply[5]) + 6 == reply.size());
    const uint8_t* request = stream + at;
    check(reply[0] == request[0] && reply[1] == request[1] && reply[6] == request[6]);
    check((reply[7] & 0x7F) == request[7]);
    if (reply[7] & 0x80) check(reply.size() == 9);
    at += consumed;
  }
  return 0;
}
