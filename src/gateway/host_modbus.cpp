/*
 * Answers Modbus TCP clients from the gateway's registers within the poll loop. libmodbus only
 * opens the listening socket; the bytes are received here and passed to modbusHandle. ready
 * accepts clients or calls serve, which answers every complete request and sends what the socket
 * takes. What is left waits in the connection's out buffer, and wishes then asks for write
 * readiness. tick advances the heartbeat register and closes silent clients, by the same limits
 * from which wakeAt works out the next wake time.
 */
#include "gateway/host_modbus.h"

#include <errno.h>
#include <fcntl.h>
#include <modbus.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "gateway/modbus_request.h"

namespace {

// Bytes of unsent replies one client may pile up before serve gives it up.
constexpr size_t MODBUS_OUT_LIMIT_BYTES = 65536;
constexpr int MODBUS_BACKLOG = 16;

}  // namespace

// "502" keeps the address already in s, "[::1]:502" gives "::1" and "502", and ":502" is refused
// because its address is empty. s.port is written only on success, but s.address may have changed
// even when the result is false.
bool modbusParseListen(const std::string& text, ModbusSettings& s, std::string& reason) {
  std::string port = text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) {
      reason = "an IPv6 address is written [ADDR]:PORT";
      return false;
    }
    s.address = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    s.address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  int value = 0;
  for (char c : port) {
    // Testing the value before the next digit is added keeps it at 655359 or less, so a long row
    // of digits cannot overflow.
    if (c < '0' || c > '9' || value > 65535) {
      value = -1;
      break;
    }
    value = value * 10 + (c - '0');
  }
  if (port.empty() || value < 1 || value > 65535 || s.address.empty()) {
    reason = "--modbus takes [ADDR:]PORT with a port 1..65535";
    return false;
  }
  s.port = std::to_string(value);
  return true;
}

ModbusServer::ModbusServer(const ModbusSettings& settings, GatewayCore& core)
    : settings_(settings), core_(core) {}

ModbusServer::~ModbusServer() {
  while (!clients_.empty()) close(clients_.size() - 1);
  if (listenFd_ >= 0) ::close(listenFd_);
  if (context_) modbus_free(static_cast<modbus_t*>(context_));
}

bool ModbusServer::start(std::string& reason) {
  modbus_t* ctx = modbus_new_tcp_pi(settings_.address.c_str(), settings_.port.c_str());
  if (!ctx) {
    reason = std::string("Modbus: ") + modbus_strerror(errno);
    return false;
  }
  // Stored before listening, so that the destructor frees it when the next step fails.
  context_ = ctx;
  listenFd_ = modbus_tcp_pi_listen(ctx, MODBUS_BACKLOG);
  if (listenFd_ < 0) {
    reason = "Modbus: cannot listen on " + settings_.address + ":" + settings_.port + ": " +
             modbus_strerror(errno);
    return false;
  }
  // accept takes clients until none is left, and on a blocking socket that last call would stop
  // the whole loop.
  fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  fcntl(listenFd_, F_SETFD, FD_CLOEXEC);
  return true;
}

void ModbusServer::wishes(std::vector<PollWish>& out) {
  if (listenFd_ >= 0) out.push_back({listenFd_, true, false});
  // Write readiness is asked for only while bytes wait. A socket is writable nearly all the time,
  // and poll would otherwise return at once.
  for (const Connection& c : clients_) out.push_back({c.fd, true, !c.out.empty()});
}

void ModbusServer::accept(int64_t now_ms) {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Surplus clients are accepted and closed at once. Left waiting, they would keep the listening
    // socket readable and the loop busy.
    if (clients_.size() >= settings_.maxClients) {
      ::close(fd);
      ++refused_;
      continue;
    }
    Connection c;
    c.fd = fd;
    c.last_ms = now_ms;
    clients_.push_back(std::move(c));
    gatewayLogVerbose(("Modbus: a client connected, " + std::to_string(clients_.size()) +
                       " now").c_str());
  }
}

// Reads until the socket is empty, answering as it goes, then sends. False tells the caller to
// close the connection.
bool ModbusServer::serve(Connection& c, int64_t now_ms) {
  uint8_t buffer[1024];
  for (;;) {
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return false;
    }
    // Only received bytes count as a sign of life; sending does not extend the time.
    c.last_ms = now_ms;
    c.in.insert(c.in.end(), buffer, buffer + n);
    const ModbusRegisters regs{core_.registers.words, REGISTER_COUNT, settings_.unitId};
    size_t at = 0;
    std::vector<uint8_t> reply;
    // Several requests may come in one piece. With 30 bytes holding two requests of 12, at ends at
    // 24 and the last 6 bytes stay in c.in for the next call.
    for (;;) {
      size_t consumed = 0;
      const int16_t outcome = modbusHandle(c.in.data() + at, c.in.size() - at, regs, consumed, reply);
      if (outcome == MODBUS_CLOSE) return false;
      if (outcome == MODBUS_NEED_MORE) break;
      at += consumed;
      c.out.insert(c.out.end(), reply.begin(), reply.end());
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
    if (c.out.size() > MODBUS_OUT_LIMIT_BYTES) return false;  // asks without reading
  }
  // Sending is tried at once rather than after a further poll. A partial send removes only what
  // went out.
  while (!c.out.empty()) {
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      return false;
    }
    c.out.erase(c.out.begin(), c.out.begin() + n);
  }
  return true;
}

// Later clients move down by one, so indexes and references taken before the call no longer hold.
void ModbusServer::close(size_t index) {
  ::close(clients_[index].fd);
  clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
  gatewayLogVerbose(("Modbus: a connection closed, " + std::to_string(clients_.size()) +
                     " now").c_str());
}

void ModbusServer::ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) {
  if (fd == listenFd_) {
    if (readable) accept(now_ms);
    return;
  }
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (clients_[i].fd != fd) continue;
    // serve runs even on a failure, so requests already received are still handled. After close
    // the loop must end, as the list has changed.
    if (!serve(clients_[i], now_ms) || (failed && !readable && !writable)) close(i);
    return;
  }
}

void ModbusServer::tick(int64_t now_ms) {
  if (nextBeat_ms_ == 0) nextBeat_ms_ = now_ms + 1000;
  if (now_ms >= nextBeat_ms_) {
    // The cast makes the count go from 65535 back to 0.
    registerMapSetHeartbeat(core_.registers,
                            static_cast<uint16_t>(core_.registers.words[REGISTER_HEARTBEAT] + 1));
    // Adding to the old time keeps the rhythm: due at 5000 and run at 5030, the next is 6000. Run
    // at 7500, that would be past already, so it becomes 8500.
    nextBeat_ms_ += 1000;
    if (nextBeat_ms_ <= now_ms) nextBeat_ms_ = now_ms + 1000;
  }
  // From the end, because close moves only the clients behind the index.
  for (size_t i = clients_.size(); i-- > 0;) {
    const Connection& c = clients_[i];
    // Bytes left in c.in are an unfinished request, which has a time limit of its own.
    const int64_t limit = c.in.empty() ? settings_.idle_ms : settings_.partial_ms;
    if (now_ms - c.last_ms > limit) close(i);
  }
  // At most one line in ten seconds, with the refusals since the last one added up.
  if (refused_ > 0 && now_ms - refusedLogged_ms_ > 10000) {
    const std::string line = "Modbus: connections refused, at most " +
                             std::to_string(settings_.maxClients) + " clients: " +
                             std::to_string(refused_);
    gatewayLog(line.c_str());
    refused_ = 0;
    refusedLogged_ms_ = now_ms;
  }
}

int64_t ModbusServer::wakeAt(int64_t now_ms) {
  (void)now_ms;
  int64_t at = nextBeat_ms_;
  for (const Connection& c : clients_) {
    const int64_t limit = c.in.empty() ? settings_.idle_ms : settings_.partial_ms;
    // tick closes only when the limit is exceeded, hence the 1: last heard at 1000 with a limit of
    // 500, the client is due at 1501.
    if (c.last_ms + limit + 1 < at) at = c.last_ms + limit + 1;
  }
  return at;
}
