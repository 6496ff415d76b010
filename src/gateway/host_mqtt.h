#pragma once
// The broker link: one libmosquitto client driven by the gateway's poll
// loop (no thread of its own), a fresh client for every connection, so
// that after an outage exactly the unacknowledged blocks go again.

#include <cstdint>
#include <string>

#include "gateway/gateway_core.h"
#include "gateway/poll_part.h"

struct MqttSettings {
  std::string host = "localhost";
  int port = 1883;
  bool tls = false;
  std::string user;
  std::string password;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
  std::string clientId;
  int keepalive_s = 30;
  size_t windowBlocks = 64;
};

/// "mqtt://[user@]host[:port]" or "mqtts://…" into settings; false with a
/// reason for anything else.
bool mqttParseUrl(const std::string& url, MqttSettings& settings, std::string& reason);

class MqttLink : public PollPart {
 public:
  MqttLink(const MqttSettings& settings, GatewayCore& core);
  ~MqttLink() override;
  /// Checks the settings with the library; false with a reason.
  bool start(std::string& reason);
  void wishes(std::vector<PollWish>& out) override;
  void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) override;
  void tick(int64_t now_ms) override;
  int64_t wakeAt(int64_t now_ms) override;
  /// Publishes "offline" and leaves; waits at most timeout_ms for the broker.
  void finish(int64_t timeout_ms);
  bool connected() const { return connected_; }

 private:
  struct Client;
  void connect(int64_t now_ms);
  void drop(const char* why, int64_t now_ms);
  void sendWaiting();
  bool service(int rc, int64_t now_ms);

  MqttSettings settings_;
  GatewayCore& core_;
  Client* client_ = nullptr;
  bool connected_ = false;
  bool connecting_ = false;
  int64_t retryAt_ms_ = 0;
  int64_t backoff_ms_ = 250;
  int64_t connectStarted_ms_ = 0;
  std::string lastFailure_;
  std::string refusal_;
  int finishId_ = -1;
  bool finishAcknowledged_ = false;
};
