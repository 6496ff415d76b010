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

#include "support/temp_drive.h"

namespace gatewaytest {

inline int freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline bool canConnect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

/// Calls step (which may wait a little itself) until done holds or the
/// deadline passes; true when it held.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step,
                    int deadline_ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    step();
  }
  return true;
}

inline void briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

inline std::string findProgram(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
    const std::string p = std::string(dir) + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

inline pid_t spawn(const std::vector<std::string>& args, const std::string& errFile = "") {
  const pid_t pid = fork();
  if (pid == 0) {
    if (!errFile.empty()) {
      FILE* f = freopen(errFile.c_str(), "a", stderr);
      (void)f;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline int stopProcess(pid_t& pid, int sig = SIGTERM) {
  if (pid <= 0) return -1;
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
  return status;
}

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
