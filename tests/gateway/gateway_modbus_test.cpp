// The Modbus server on a real socket, read by libmodbus as a control system
// would read it; the server's loop runs on a thread of the test.

#include <gtest/gtest.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "data/processing.h"
#include "gateway/gateway_core.h"
#include "gateway/host_loop.h"
#include "gateway/host_modbus.h"
#include "services.h"
#include "state/time_stamp.h"

using namespace gatewaytest;

namespace {

// Takes three neighbouring channels for a value and both marks, leaves the fourth free to check an
// unused one, and adds index 23 to reach the far end of the value registers. The names run K1, K2,
// K3 and K24.
GatewayMeasurement measurement() {
  ChannelConfig channels[CHANNEL_COUNT] = {};
  for (int ch : {0, 1, 2, 23}) {
    std::string name = std::to_string(ch + 1);
    name.insert(name.begin(), 'K');
    std::strcpy(channels[ch].name, name.c_str());
    channels[ch].kind = CHANNEL_PHYSICAL;
  }
  return gatewayMeasurementFrom("Modbus", channels);
}

const uint32_t STAMP = packTimeStamp(2027, 1, 2, 13, 45, 7);

// Runs one Modbus server over its own GatewayCore on a thread. The mutex covers both objects: a
// pass holds it from start to end, and the test's calls take it in between, so no answer is built
// from a half-changed register map.
class Server {
 public:
  Server(int16_t wordOrder, int64_t partial_ms = 5000) : core_(options(wordOrder)) {
    settings_.port = std::to_string(freePort());
    // How long an incomplete frame may wait for its remaining bytes before the connection is
    // closed.
    settings_.partial_ms = partial_ms;
    // Client uses the same number by default; a request for another unit would be refused.
    settings_.unitId = 3;
    server_ = std::make_unique<ModbusServer>(settings_, core_);
    std::string reason;
    started_ = server_->start(reason);
    EXPECT_TRUE(started_) << reason;
    // Done before the thread starts, so it needs no lock.
    core_.beginMeasurement("M.KDT", measurement());
    thread_ = std::thread([this] {
      while (!stop_) {
        std::lock_guard<std::mutex> lock(mutex_);
        gatewayRunPass({server_.get()}, 5);
      }
    });
  }
  ~Server() {
    // The flag is checked between passes, so the join waits for at most the pass under way. After
    // it the members can be destroyed, server_ before the core_ it was given.
    stop_ = true;
    thread_.join();
  }
  // Static because it is called in the initializer list, before the object is complete.
  static GatewayCoreOptions options(int16_t wordOrder) {
    GatewayCoreOptions o;
    o.wordOrder = wordOrder;
    return o;
  }
  void add(const SampleRecord& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    core_.addRecords(&s, 1, nullptr, 0, nullptr, 0);
  }
  size_t clients() {
    std::lock_guard<std::mutex> lock(mutex_);
    return server_->clientCount();
  }
  int port() const { return std::stoi(settings_.port); }

 private:
  GatewayCore core_;
  ModbusSettings settings_;
  std::unique_ptr<ModbusServer> server_;
  bool started_ = false;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Owns the libmodbus context and frees it at the end of the scope. A failed connection does not
// throw, so a test checks connected before it reads.
struct Client {
  modbus_t* ctx;
  explicit Client(int port, int unit = 3) {
    ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_set_slave(ctx, unit);
    modbus_set_response_timeout(ctx, 5, 0);
    connected = modbus_connect(ctx) == 0;
  }
  ~Client() {
    modbus_close(ctx);
    modbus_free(ctx);
  }
  bool connected = false;
};

// A plain socket, for connections that never speak and for frames that libmodbus would not build.
// The caller closes it.
int rawConnection(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closed the connection within the deadline.
bool closedByServer(int fd, int deadline_ms = 5000) {
  pollfd p{fd, POLLIN, 0};
  char buffer[512];
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 50) <= 0) continue;
    // Bytes that arrive are thrown away, so an answer sent before the close does not count as one.
    // Both an orderly end (0) and a reset (-1) do.
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

TEST(GatewayModbusServer, NewestValuesBitForBitMarksAsNanWithStatus) {
  for (int16_t order : {WORD_ORDER_HIGH_FIRST, WORD_ORDER_LOW_FIRST}) {
    Server server(order);
    SampleRecord s = {};
    s.kind = RECORD_SAMPLE;
    s.stationStamp = STAMP;
    s.values[0] = 1.0f;
    server.add(s);
    // The second sample has to replace the first in the map: the seconds then read 8 and not 7,
    // and the sample count is 2.
    s.stationStamp = STAMP + 1;
    s.values[0] = -1234.5678f;
    s.values[1] = VALUE_LOW_MARK;
    s.values[2] = VALUE_HIGH_MARK;
    s.values[23] = 3.4e38f;
    server.add(s);
    Client c(server.port());
    ASSERT_TRUE(c.connected);
    uint16_t holding[REGISTER_COUNT], input[REGISTER_COUNT];
    // The whole map is fetched in a single read, which works while it has no more than the 125
    // registers that Modbus allows per request.
    ASSERT_EQ(modbus_read_registers(c.ctx, 0, REGISTER_COUNT, holding), REGISTER_COUNT)
        << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_input_registers(c.ctx, 0, REGISTER_COUNT, input), REGISTER_COUNT);
    EXPECT_EQ(std::memcmp(holding, input, sizeof holding), 0);
    // Captures holding by reference, so it decodes whatever the latest read put there; the wait
    // further down relies on that.
    auto value = [&](int ch) {
      return order == WORD_ORDER_HIGH_FIRST ? modbus_get_float_abcd(holding + 2 * ch)
                                            : modbus_get_float_cdab(holding + 2 * ch);
    };
    // Comparing the bits leaves no room for a tolerance that could hide a rounding or a swapped
    // word.
    EXPECT_EQ(std::bit_cast<uint32_t>(value(0)), std::bit_cast<uint32_t>(-1234.5678f));
    EXPECT_EQ(std::bit_cast<uint32_t>(value(23)), std::bit_cast<uint32_t>(3.4e38f));
    EXPECT_TRUE(std::isnan(value(1)));
    EXPECT_TRUE(std::isnan(value(2)));
    EXPECT_TRUE(std::isnan(value(3)));  // not in use
    EXPECT_EQ(holding[REGISTER_STATUS + 0], REGISTER_STATUS_IN_USE | REGISTER_STATUS_VALUE);
    EXPECT_EQ(holding[REGISTER_STATUS + 1], REGISTER_STATUS_IN_USE | REGISTER_STATUS_LOW);
    EXPECT_EQ(holding[REGISTER_STATUS + 2], REGISTER_STATUS_IN_USE | REGISTER_STATUS_HIGH);
    EXPECT_EQ(holding[REGISTER_STATUS + 3], 0);
    EXPECT_EQ(registerMapWord32(holding + REGISTER_SAMPLE_COUNT, order), 2u);
    EXPECT_EQ(holding[REGISTER_CALENDAR + 5], 8);
    // A newer sample changes the words; the heartbeat counts on.
    const uint16_t beat = holding[REGISTER_HEARTBEAT];
    s.values[0] = 7.0f;
    // The stamp is unchanged, so the new value alone shows that the sample arrived. The heartbeat
    // moves on in the server's own passes, so both are polled for and not expected at once.
    server.add(s);
    ASSERT_TRUE(waitFor(
        [&] {
          modbus_read_registers(c.ctx, 0, REGISTER_COUNT, holding);
          return std::bit_cast<uint32_t>(value(0)) == std::bit_cast<uint32_t>(7.0f) &&
                 holding[REGISTER_HEARTBEAT] != beat;
        },
        briefly, 5000));
  }
}

TEST(GatewayModbusServer, WritesAreRefusedAsIllegalFunctions) {
  Server server(WORD_ORDER_HIGH_FIRST);
  Client c(server.port());
  ASSERT_TRUE(c.connected);
  const uint16_t words[2] = {1, 2};
  const uint8_t bits[2] = {1, 0};
  EXPECT_EQ(modbus_write_register(c.ctx, 0, 5), -1);
  // libmodbus reports exception code 1 as this errno and code 2, for an address outside the map,
  // as EMBXILADD.
  EXPECT_EQ(errno, EMBXILFUN);
  EXPECT_EQ(modbus_write_registers(c.ctx, 0, 2, words), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  EXPECT_EQ(modbus_write_bit(c.ctx, 0, 1), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  EXPECT_EQ(modbus_write_bits(c.ctx, 0, 2, bits), -1);
  EXPECT_EQ(errno, EMBXILFUN);
  uint16_t read[2];
  // Starts at the last register and asks for two, so it runs past the end by one.
  EXPECT_EQ(modbus_read_registers(c.ctx, REGISTER_COUNT - 1, 2, read), -1);
  EXPECT_EQ(errno, EMBXILADD);
  // The connection stays for the next read.
  EXPECT_EQ(modbus_read_registers(c.ctx, 0, 2, read), 2);
}

TEST(GatewayModbusServer, AFloodOfConnectionsIsBoundedAndTheServerKeepsAnswering) {
  Server server(WORD_ORDER_HIGH_FIRST);
  Client first(server.port());
  ASSERT_TRUE(first.connected);
  uint16_t read[4];
  ASSERT_EQ(modbus_read_registers(first.ctx, 0, 4, read), 4);
  std::vector<int> flood;
  for (int i = 0; i < 100; ++i) flood.push_back(rawConnection(server.port()));
  int closed = 0;
  // A connection that was not made counts as closed too. Those the server keeps cost 200 ms each,
  // about 1.4 seconds for seven.
  for (int fd : flood) closed += fd < 0 || closedByServer(fd, 200) ? 1 : 0;
  // The server holds at most 8 clients and the first one has its place already, so no more than 7
  // of the 100 can stay.
  EXPECT_GE(closed, 100 - 7);
  EXPECT_LE(server.clients(), 8u);
  EXPECT_EQ(modbus_read_registers(first.ctx, 0, 4, read), 4) << modbus_strerror(errno);
  for (int fd : flood)
    if (fd >= 0) close(fd);
  // The server notices the closed sockets in later passes; connecting before a place is free could
  // get the new client turned away.
  ASSERT_TRUE(waitFor([&] { return server.clients() == 1; }, briefly));
  Client later(server.port());
  ASSERT_TRUE(later.connected);
  EXPECT_EQ(modbus_read_input_registers(later.ctx, 0, 4, read), 4) << modbus_strerror(errno);
}

TEST(GatewayModbusServer, MalformedFramesCloseTheConnection) {
  // The short wait of 300 ms lets the case that falls silent end well within the 5 seconds that
  // closedByServer() allows.
  Server server(WORD_ORDER_HIGH_FIRST, 300);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    bool thenEnd;  // the client ends its side after sending
  } cases[] = {
      {"protocol id not 0", {0, 1, 0, 7, 0, 6, 3, 3, 0, 0, 0, 1}, false},
      {"length 0", {0, 1, 0, 0, 0, 0, 3, 3}, false},
      {"length past any frame", {0, 1, 0, 0, 0x10, 0, 3, 3, 0, 0, 0, 1}, false},
      {"read with a long PDU", {0, 1, 0, 0, 0, 8, 3, 3, 0, 0, 0, 1, 0, 0}, false},
      {"read with a short PDU", {0, 1, 0, 0, 0, 4, 3, 4, 0, 0}, false},
      {"a frame cut short, then silence", {0, 1, 0, 0, 0, 6, 3, 3, 0}, false},
      {"a frame cut short, then the end", {0, 1, 0, 0, 0, 6, 3}, true},
      {"a good frame and garbage after it", {0, 1, 0, 0, 0, 6, 3, 3, 0, 0, 0, 1, 9, 9, 9, 9}, false},
  };
  for (const auto& c : cases) {
    const int fd = rawConnection(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    // Ends just the sending side, so the socket can still receive and see the server close.
    if (c.thenEnd) shutdown(fd, SHUT_WR);
    EXPECT_TRUE(closedByServer(fd)) << c.what;
    close(fd);
  }
  // A fresh client shows that the bad frames cost their own connections and not the server.
  Client c(server.port());
  uint16_t read[1];
  EXPECT_EQ(modbus_read_registers(c.ctx, 0, 1, read), 1);
}

TEST(GatewayModbusServer, ListenAddressesAndTheirErrors) {
  ModbusSettings s;
  std::string reason;
  // A port alone means the loopback address, so the server is not reachable from other machines
  // unless an address is given.
  ASSERT_TRUE(modbusParseListen("1502", s, reason));
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.port, "1502");
  ASSERT_TRUE(modbusParseListen("0.0.0.0:502", s, reason));
  EXPECT_EQ(s.address, "0.0.0.0");
  // The brackets separate an IPv6 address from the port and are not part of the stored address.
  ASSERT_TRUE(modbusParseListen("[::1]:5020", s, reason));
  EXPECT_EQ(s.address, "::1");
  EXPECT_EQ(s.port, "5020");
  // Ports run from 1 to 65535, so both neighbours of that range are refused, as are a missing
  // host, a missing port and a bracket with no colon after it.
  for (const char* bad : {"", "0", "65536", "x", "host:", ":502", "[::1]502"}) {
    ModbusSettings t;
    EXPECT_FALSE(modbusParseListen(bad, t, reason)) << bad;
  }
}

}  // namespace
