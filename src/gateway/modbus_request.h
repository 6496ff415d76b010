#pragma once
// Modbus TCP requests, read-only: the framing of the byte stream of one
// connection and the answer to each request, without sockets.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int16_t MODBUS_NEED_MORE = 0;  // no whole request yet
constexpr int16_t MODBUS_ANSWER = 1;     // reply holds the answer; consumed bytes were one request
constexpr int16_t MODBUS_CLOSE = 2;      // a frame no Modbus client sends: end the connection

constexpr uint8_t MODBUS_READ_HOLDING = 3;
constexpr uint8_t MODBUS_READ_INPUT = 4;
constexpr uint8_t MODBUS_ILLEGAL_FUNCTION = 1;
constexpr uint8_t MODBUS_ILLEGAL_ADDRESS = 2;
constexpr uint8_t MODBUS_ILLEGAL_VALUE = 3;
constexpr uint8_t MODBUS_TARGET_FAILED = 0x0B;  // a unit id this server is not
constexpr int MODBUS_MAX_REGISTERS = 125;
constexpr size_t MODBUS_HEADER_BYTES = 7;
constexpr size_t MODBUS_MAX_FRAME_BYTES = 260;

struct ModbusRegisters {
  const uint16_t* words;
  int count;
  uint8_t unitId;
};

/// Looks at the bytes received so far; on MODBUS_ANSWER the first consumed
/// bytes were a request and reply holds the whole answer frame.
int16_t modbusHandle(const uint8_t* data, size_t length, const ModbusRegisters& registers,
                     size_t& consumed, std::vector<uint8_t>& reply);
