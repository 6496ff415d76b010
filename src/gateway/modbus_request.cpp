/*
 * Splits one Modbus request off the front of a received byte stream and builds its answer from an
 * array of register words. Framing comes first and decides between waiting, closing and going on.
 * Then unit id, function, quantity and address are checked in that order, and the first that fails
 * yields an exception reply. Nothing is kept between calls, so bytes not consumed must be passed
 * in again.
 */
#include "gateway/modbus_request.h"

namespace {

uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void putBe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Transaction id, protocol 0, the length of unit id and PDU, unit id.
void header(std::vector<uint8_t>& out, const uint8_t* request, size_t pduBytes) {
  out.clear();
  for (int i = 0; i < 4; ++i) out.push_back(request[i]);
  putBe16(out, static_cast<uint16_t>(pduBytes + 1));
  out.push_back(request[6]);
}

void exception(std::vector<uint8_t>& out, const uint8_t* request, uint8_t code) {
  header(out, request, 2);
  // The high bit marks an exception: function 3 comes back as 0x83.
  out.push_back(static_cast<uint8_t>(request[7] | 0x80));
  out.push_back(code);
}

}  // namespace

int16_t modbusHandle(const uint8_t* data, size_t length, const ModbusRegisters& registers,
                     size_t& consumed, std::vector<uint8_t>& reply) {
  consumed = 0;
  if (length >= 4 && be16(data + 2) != 0) return MODBUS_CLOSE;
  if (length < 6) return MODBUS_NEED_MORE;
  // Unit id and at least a function code; a PDU is at most 253 bytes.
  const uint16_t declared = be16(data + 4);
  if (declared < 2 || declared > 254) return MODBUS_CLOSE;
  const size_t frame = 6u + declared;
  if (length < frame) return MODBUS_NEED_MORE;
  const uint8_t* pdu = data + 7;
  const size_t pduBytes = declared - 1u;
  const uint8_t function = pdu[0];
  // Codes from 128 on are answers, not requests; 0 is no code.
  if (function == 0 || function >= 0x80) return MODBUS_CLOSE;
  // With the size settled here, the address and quantity reads below stay inside the frame.
  if (function == MODBUS_READ_HOLDING || function == MODBUS_READ_INPUT) {
    if (pduBytes != 5) return MODBUS_CLOSE;
  }
  // The frame is used up even when the answer is an exception; the returns above leave 0.
  consumed = frame;
  if (data[6] != registers.unitId) {
    exception(reply, data, MODBUS_TARGET_FAILED);
    return MODBUS_ANSWER;
  }
  if (function != MODBUS_READ_HOLDING && function != MODBUS_READ_INPUT) {
    exception(reply, data, MODBUS_ILLEGAL_FUNCTION);
    return MODBUS_ANSWER;
  }
  const uint16_t address = be16(pdu + 1);
  const uint16_t quantity = be16(pdu + 3);
  if (quantity < 1 || quantity > MODBUS_MAX_REGISTERS) {
    exception(reply, data, MODBUS_ILLEGAL_VALUE);
    return MODBUS_ANSWER;
  }
  // With a count of 83, address 82 and quantity 1 pass, while quantity 2 gives 84 and is refused.
  if (static_cast<int>(address) + quantity > registers.count) {
    exception(reply, data, MODBUS_ILLEGAL_ADDRESS);
    return MODBUS_ANSWER;
  }
  // Two registers make a PDU of 6 bytes, a length field of 7 and a frame of 13 bytes.
  header(reply, data, 2u + 2u * quantity);
  reply.push_back(function);
  reply.push_back(static_cast<uint8_t>(2 * quantity));
  for (int i = 0; i < quantity; ++i) putBe16(reply, registers.words[address + i]);
  return MODBUS_ANSWER;
}
