#pragma once
// Real services for the gateway tests: a mosquitto broker of the test's own
// (its own configuration and persistence in the test directory, a free port
// on 127.0.0.1), a subscriber through libmosquitto, free ports, and waiting
// for a condition with a deadline.

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/temp_drive.h"

namespace gatewaytest {

using testprocess::briefly;
using testprocess::canConnect;
using testprocess::findProgram;
using testprocess::freePort;
using testprocess::spawn;
using testprocess::stopProcess;
using testprocess::waitFor;

class Broker {
 public:
  explicit Broker(const TestDirectory& dir) : dir_(dir.path()) {}
  ~Broker() { stop(); }
  static std::string program() { return findProgram("mosquitto"); }
  /// More configuration after the plain listener (another listener, say).
  std::string extra;
  bool start() {
    if (port_ == 0) port_ = freePort();
    std::ofstream(dir_ / "mosquitto.conf")
        << (extra.empty() ? "" : "per_listener_settings true\n")
        << "listener " << port_ << " 127.0.0.1\n"
        << "allow_anonymous true\n"
        << "persistence true\n"
        << "persistence_location " << dir_.string() << "/\n"
        << "log_dest file " << (dir_ / "mosquitto.log").string() << "\n"
        // Run as root it would change to its own user, who cannot write here.
        << (geteuid() == 0 ? "user root\n" : "") << extra;
    pid_ = spawn({program(), "-c", (dir_ / "mosquitto.conf").string()}, (dir_ / "mosquitto.err").string());
    return waitFor([&] { return canConnect(port_); }, briefly, 10000);
  }
  void stop() { stopProcess(pid_); }
  int port() const { return port_; }

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

struct Message {
  std::string topic;
  std::string payload;
  bool retain;
};

/// Subscribes to everything with a session the broker keeps (QoS 1), so that
/// what arrives while it reconnects is delivered later.
class Subscriber {
 public:
  Subscriber(int port, const std::string& id) {
    mosquitto_lib_init();
    mosq_ = mosquitto_new(id.c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void*, int rc) {
      if (rc == 0) mosquitto_subscribe(m, nullptr, "#", 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* obj, int, int, const int*) {
      auto* self = static_cast<Subscriber*>(obj);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->subscribed_ = true;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* obj, const mosquitto_message* m) {
      auto* self = static_cast<Subscriber*>(obj);
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload),
                                                       static_cast<size_t>(m->payloadlen)),
                                 m->retain});
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq_);
  }
  ~Subscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, true);
    mosquitto_destroy(mosq_);
  }
  bool subscribed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribed_;
  }
  std::vector<Message> messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  /// Payloads of one topic, in the order they came.
  std::vector<std::string> on(const std::string& topic) {
    std::vector<std::string> out;
    for (const Message& m : messages())
      if (m.topic == topic) out.push_back(m.payload);
    return out;
  }

 private:
  mosquitto* mosq_ = nullptr;
  std::mutex mutex_;
  bool subscribed_ = false;
  std::vector<Message> messages_;
};

/// The number after "sample": in a sample message.
inline long sampleNumber(const std::string& json) {
  const size_t at = json.find("\"sample\":");
  return at == std::string::npos ? -1 : std::stol(json.substr(at + 9));
}

}  // namespace gatewaytest
