/*
 * Keeps one MQTT 3.1.1 connection to a broker and publishes the core's outbox over it. connect()
 * builds a new libmosquitto client, wishes() offers its socket to the poll loop, ready() moves the
 * bytes, and tick() reconnects, watches the timeout, does the library's upkeep and sends waiting
 * blocks. Acknowledgements return through the publish callback into the outbox. Failures while
 * running end in drop(), which deletes the client and sets the time of the next attempt, so
 * client_ must be tested again after a call that may drop. start() comes first, finish() last.
 */
#include "gateway/host_mqtt.h"

#include "gateway/host_loop.h"

#include <mosquitto.h>
#include <poll.h>

#include <cstring>

namespace {

constexpr int64_t MQTT_BACKOFF_MIN_MS = 250;
constexpr int64_t MQTT_BACKOFF_MAX_MS = 5000;
constexpr int64_t MQTT_CONNECT_TIMEOUT_MS = 10000;
constexpr int MQTT_QOS = 1;

// Ties the library's global setup and cleanup to one object's lifetime. The MqttLink constructor
// holds it as a function static, so setup runs once, before the first client is made, however many
// links there are.
struct LibraryUse {
  LibraryUse() { mosquitto_lib_init(); }
  ~LibraryUse() { mosquitto_lib_cleanup(); }
};

}  // namespace

// The object handed to the library as user data: the callbacks get it back as a bare pointer and
// reach the link through it. Deleting it destroys the library's client too, which closes the
// socket.
struct MqttLink::Client {
  mosquitto* mosq = nullptr;
  MqttLink* link = nullptr;
  ~Client() {
    if (mosq) mosquitto_destroy(mosq);
  }
};

bool mqttParseUrl(const std::string& url, MqttSettings& s, std::string& reason) {
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
    s.tls = false;
    s.port = 1883;
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    s.tls = true;
    s.port = 8883;
  } else {
    reason = "the broker's address must begin with mqtt:// or mqtts://";
    return false;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The last '@' splits user from host, so a user name may itself contain one: "a@b@host" gives
  // user "a@b" and host "host".
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    s.user = rest.substr(0, at);
    rest = rest.substr(at + 1);
    if (s.user.find(':') != std::string::npos) {
      reason = "no password in the address: use --mqtt-password-file or KVOR_MQTT_PASSWORD";
      return false;
    }
  }
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) {
      reason = "an IPv6 address without its ']'";
      return false;
    }
    s.host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        reason = "text after the address";
        return false;
      }
      port = rest.substr(close + 2);
    }
  } else {
    const size_t colon = rest.find(':');
    s.host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (s.host.empty() || s.host.find('/') != std::string::npos) {
    reason = "no host name in the broker's address";
    return false;
  }
  if (!port.empty() || (at == std::string::npos && rest.find(':') != std::string::npos)) {
    int value = 0;
    for (char c : port) {
      // The size is tested before the next digit is added, so value stays below 655360 and cannot
      // overflow however many digits follow. The -1 then fails the range test below.
      if (c < '0' || c > '9' || value > 65535) {
        value = -1;
        break;
      }
      value = value * 10 + (c - '0');
    }
    if (port.empty() || value < 1 || value > 65535) {
      reason = "the broker's port must be 1..65535";
      return false;
    }
    s.port = value;
  }
  return true;
}

MqttLink::MqttLink(const MqttSettings& settings, GatewayCore& core)
    : settings_(settings), core_(core) {
  static LibraryUse library;
}

MqttLink::~MqttLink() {
  delete client_;
}

bool MqttLink::start(std::string& reason) {
  const std::string status = core_.statusTopic();
  // The status topic carries the configured prefix, so testing it here catches bad UTF-8 and the
  // wildcards + and #, which may not stand in a topic that is published to.
  if (mosquitto_validate_utf8(status.c_str(), static_cast<int>(status.size())) != MOSQ_ERR_SUCCESS ||
      mosquitto_pub_topic_check(status.c_str()) != MOSQ_ERR_SUCCESS) {
    reason = "the topic prefix is no valid topic";
    return false;
  }
  // The settings are checked once with a client that never connects.
  mosquitto* probe = mosquitto_new(settings_.clientId.c_str(), true, nullptr);
  if (!probe) {
    reason = "the MQTT client could not be made";
    return false;
  }
  int rc = MOSQ_ERR_SUCCESS;
  // Without a CA file the system's certificate directory is used. connect() repeats this call
  // without looking at its result, so a bad file is reported here, at the start.
  if (settings_.tls)
    rc = mosquitto_tls_set(probe, settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(),
                           settings_.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                           settings_.certFile.empty() ? nullptr : settings_.certFile.c_str(),
                           settings_.keyFile.empty() ? nullptr : settings_.keyFile.c_str(), nullptr);
  mosquitto_destroy(probe);
  if (rc != MOSQ_ERR_SUCCESS) {
    reason = std::string("TLS settings: ") + mosquitto_strerror(rc);
    return false;
  }
  connect(gatewayNow_ms());
  return true;
}

// Replaces the client with a new one and begins a connection without waiting for it. Options,
// will, TLS and callbacks must all be set before mosquitto_connect_async(), since the will and the
// login travel in the first packet.
void MqttLink::connect(int64_t now_ms) {
  delete client_;
  client_ = new Client;
  client_->link = this;
  mosquitto* m = mosquitto_new(settings_.clientId.c_str(), true, client_);
  client_->mosq = m;
  connected_ = false;
  connecting_ = false;
  refusal_.clear();
  if (!m) {
    drop("the MQTT client could not be made", now_ms);
    return;
  }
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Zero lifts the library's own limit on messages in flight; settings_.windowBlocks limits them
  // in sendWaiting() instead, counted in blocks.
  mosquitto_max_inflight_messages_set(m, 0);
  if (!settings_.user.empty())
    mosquitto_username_pw_set(m, settings_.user.c_str(),
                              settings_.password.empty() ? nullptr : settings_.password.c_str());
  const std::string status = core_.statusTopic();
  // The broker publishes this retained "offline" itself if the connection breaks without a proper
  // goodbye. The 7 is the length of the text, as is the 6 for "online" below.
  mosquitto_will_set(m, status.c_str(), 7, "offline", MQTT_QOS, true);
  if (settings_.tls)
    mosquitto_tls_set(m, settings_.caFile.empty() ? nullptr : settings_.caFile.c_str(),
                      settings_.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                      settings_.certFile.empty() ? nullptr : settings_.certFile.c_str(),
                      settings_.keyFile.empty() ? nullptr : settings_.keyFile.c_str(), nullptr);
  mosquitto_connect_callback_set(m, [](mosquitto*, void* obj, int rc) {
    MqttLink* self = static_cast<Client*>(obj)->link;
    self->connecting_ = false;
    if (rc != 0) {
      // Only the reason is kept here. The library is still working with this client while the
      // callback runs, so drop() must wait until service() or tick() sees refusal_.
      self->refusal_ = std::string("the broker refused the connection: ") + mosquitto_connack_string(rc);
      return;
    }
    self->connected_ = true;
    self->backoff_ms_ = MQTT_BACKOFF_MIN_MS;
    gatewayLog("MQTT: connected");
    int mid = 0;
    mosquitto_publish(self->client_->mosq, &mid, self->core_.statusTopic().c_str(), 6, "online",
                      MQTT_QOS, true);
    for (const OutMessage& msg : self->core_.connectMessages())
      mosquitto_publish(self->client_->mosq, &mid, msg.topic.c_str(),
                        static_cast<int>(msg.payload.size()), msg.payload.data(), MQTT_QOS,
                        msg.retain);
  });
  // With QoS 1 this runs when the broker's acknowledgement for mid arrives, not when the message
  // is written to the socket.
  mosquitto_publish_callback_set(m, [](mosquitto*, void* obj, int mid) {
    MqttLink* self = static_cast<Client*>(obj)->link;
    if (mid == self->finishId_) self->finishAcknowledged_ = true;
    self->core_.outbox.acknowledge(mid);
  });
  connectStarted_ms_ = now_ms;
  const int rc = mosquitto_connect_async(m, settings_.host.c_str(), settings_.port,
                                         settings_.keepalive_s);
  if (rc != MOSQ_ERR_SUCCESS) {
    drop(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc), now_ms);
    return;
  }
  connecting_ = true;
}

// Ends the current connection and plans the next. An unchanged reason is logged once while
// attempts keep failing, but the loss of a working connection is logged each time.
void MqttLink::drop(const char* why, int64_t now_ms) {
  if (connected_ || lastFailure_ != why) {
    std::string line = std::string("MQTT: ") + (connected_ ? "connection lost: " : "no connection: ") +
                       why + "; trying again";
    gatewayLog(line.c_str());
  }
  lastFailure_ = why;
  delete client_;
  client_ = nullptr;
  connected_ = false;
  connecting_ = false;
  core_.outbox.rewind();
  // The wait is taken before it is doubled: 250, 500, 1000, 2000, 4000, then 5000 ms for each
  // further failure. A successful connection sets it back to 250.
  retryAt_ms_ = now_ms + backoff_ms_;
  backoff_ms_ = backoff_ms_ * 2 > MQTT_BACKOFF_MAX_MS ? MQTT_BACKOFF_MAX_MS : backoff_ms_ * 2;
}

// Turns a library result into "go on" or a drop. After false client_ is null, so the caller must
// not touch it. The broker's own refusal is preferred to the library's general error text.
bool MqttLink::service(int rc, int64_t now_ms) {
  if (rc == MOSQ_ERR_SUCCESS) return true;
  std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
  if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) why = "the broker closed it";
  if (!refusal_.empty()) why = refusal_;
  drop(why.c_str(), now_ms);
  return false;
}

// Hands blocks to the library until the outbox offers no more within the window. The message ids
// are stored with each block so that the publish callback can match the acknowledgements.
void MqttLink::sendWaiting() {
  if (!connected_ || !client_) return;
  while (Outbox::Block* b = core_.outbox.nextToSend(settings_.windowBlocks)) {
    std::vector<int> ids;
    for (const OutMessage& msg : core_.outbox.messagesToSend(*b)) {
      int mid = 0;
      const int rc = mosquitto_publish(client_->mosq, &mid, msg.topic.c_str(),
                                       static_cast<int>(msg.payload.size()), msg.payload.data(),
                                       MQTT_QOS, msg.retain);
      if (rc != MOSQ_ERR_SUCCESS) {
        // The block goes again whole after the reconnection.
        ids.push_back(-1);
        core_.outbox.markSent(*b, ids);
        drop(mosquitto_strerror(rc), gatewayNow_ms());
        return;
      }
      ids.push_back(mid);
    }
    core_.outbox.markSent(*b, ids);
  }
}

void MqttLink::wishes(std::vector<PollWish>& out) {
  if (!client_) return;
  const int fd = mosquitto_socket(client_->mosq);
  if (fd < 0) return;
  out.push_back({fd, true, mosquitto_want_write(client_->mosq)});
}

void MqttLink::ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) {
  if (!client_ || fd != mosquitto_socket(client_->mosq)) return;
  // A failed socket is read as well, so that the library meets the error and service() can drop
  // the connection.
  if (readable || failed) {
    if (!service(mosquitto_loop_read(client_->mosq, 64), now_ms)) return;
  }
  if (client_ && writable) service(mosquitto_loop_write(client_->mosq, 64), now_ms);
}

void MqttLink::tick(int64_t now_ms) {
  if (!client_) {
    if (now_ms >= retryAt_ms_) connect(now_ms);
    return;
  }
  if (!connected_ && connecting_ && now_ms - connectStarted_ms_ > MQTT_CONNECT_TIMEOUT_MS) {
    drop("no answer from the broker", now_ms);
    return;
  }
  // This catches a refusal noted by the connect callback that no library result has yet turned
  // into a drop.
  if (!connected_ && !connecting_ && !refusal_.empty()) {
    drop(refusal_.c_str(), now_ms);
    return;
  }
  if (!service(mosquitto_loop_misc(client_->mosq), now_ms)) return;
  sendWaiting();
  // sendWaiting() may have dropped the client, hence the new test. Writing now saves a turn of the
  // poll loop.
  if (client_ && mosquitto_want_write(client_->mosq))
    service(mosquitto_loop_write(client_->mosq, 64), now_ms);
}

int64_t MqttLink::wakeAt(int64_t now_ms) {
  if (!client_) return retryAt_ms_;
  // Keepalive pings and the connection timeout.
  return now_ms + 1000;
}

void MqttLink::finish(int64_t timeout_ms) {
  if (!client_ || !connected_) return;
  // What is in flight may still be acknowledged while "offline" goes out.
  if (mosquitto_publish(client_->mosq, &finishId_, core_.statusTopic().c_str(), 7, "offline",
                        MQTT_QOS, true) != MOSQ_ERR_SUCCESS)
    return;
  const int64_t until = gatewayNow_ms() + timeout_ms;
  // Waits at most 50 ms at a time so that the deadline is looked at even when the broker is
  // silent. The publish callback ends the wait when it sees finishId_.
  while (!finishAcknowledged_ && gatewayNow_ms() < until) {
    pollfd p{mosquitto_socket(client_->mosq), POLLIN, 0};
    if (p.fd < 0) break;
    if (mosquitto_want_write(client_->mosq)) p.events |= POLLOUT;
    poll(&p, 1, 50);
    if ((p.revents & (POLLIN | POLLERR | POLLHUP)) && mosquitto_loop_read(client_->mosq, 16) != 0)
      break;
    if (mosquitto_want_write(client_->mosq) && mosquitto_loop_write(client_->mosq, 16) != 0) break;
  }
  // After a proper disconnect the broker discards the will, which is why "offline" had to be
  // published explicitly first.
  mosquitto_disconnect(client_->mosq);
  mosquitto_loop_write(client_->mosq, 1);
  connected_ = false;
}
