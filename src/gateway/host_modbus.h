#pragma once
// The Modbus TCP server: a listening socket made by libmodbus, the
// connections (at most a set number) served from the gateway's poll loop
// through the request handler of modbus_request.h.

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/gateway_core.h"
#include "gateway/poll_part.h"

struct ModbusSettings {
  std::string address = "127.0.0.1";
  std::string port = "502";
  size_t maxClients = 8;
  uint8_t unitId = 1;
  /// A connection that sends nothing this long is closed; a request left
  /// half sent is given the shorter time.
  int64_t idle_ms = 120000;
  int64_t partial_ms = 5000;
};

/// "[ADDR:]PORT" (an IPv6 address in brackets); false with a reason.
bool modbusParseListen(const std::string& text, ModbusSettings& settings, std::string& reason);

class ModbusServer : public PollPart {
 public:
  ModbusServer(const ModbusSettings& settings, GatewayCore& core);
  ~ModbusServer() override;
  bool start(std::string& reason);
  void wishes(std::vector<PollWish>& out) override;
  void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) override;
  void tick(int64_t now_ms) override;
  int64_t wakeAt(int64_t now_ms) override;
  size_t clientCount() const { return clients_.size(); }

 private:
  struct Connection {
    int fd = -1;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    int64_t last_ms = 0;
  };
  void accept(int64_t now_ms);
  bool serve(Connection& c, int64_t now_ms);
  void close(size_t index);

  ModbusSettings settings_;
  GatewayCore& core_;
  void* context_ = nullptr;
  int listenFd_ = -1;
  std::vector<Connection> clients_;
  int64_t nextBeat_ms_ = 0;
  uint64_t refused_ = 0;
  int64_t refusedLogged_ms_ = 0;
};
