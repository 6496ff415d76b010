// The broker link against a real broker: the core fed with records as the
// file watch feeds it, the loop run pass by pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/processing.h"
#include "gateway/gateway_core.h"
#include "gateway/gateway_state.h"
#include "gateway/host_loop.h"
#include "gateway/host_mqtt.h"
#include "services.h"
#include "state/time_stamp.h"

using namespace gatewaytest;

namespace {

// Runs a gateway core and its broker link inside the test process, against a mosquitto broker
// started for the test and a subscriber that collects what arrives. Made-up samples are kept in a
// vector and handed to the core; passes of the loop move them to the broker, and the messages are
// compared with the vector, where sample number n is element n - 1. caughtUp() ends what the file
// already held: a new gateway without saved counts publishes only what is fed after it. The
// address test checks the URL parser and sends nothing.
GatewayMeasurement measurement() {
  ChannelConfig channels[CHANNEL_COUNT] = {};
  std::strcpy(channels[0].name, "T1");
  std::strcpy(channels[0].units, "C");
  channels[0].kind = CHANNEL_PHYSICAL;
  std::strcpy(channels[5].name, "P");
  channels[5].kind = CHANNEL_COMPUTED;
  return gatewayMeasurementFrom("Run", channels);
}

// values[0] steps by an eighth, which a float holds exactly: i = 10 gives 21.25. values[5] is the
// high mark when i % 7 is 3, otherwise -i. Minutes and seconds start again from zero after 3600
// samples, and the stamp then gains one at bit 12 so that it goes on rising.
SampleRecord sampleAt(int i) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  r.stationStamp = packTimeStamp(2027, 1, 2, 10, static_cast<uint8_t>(i / 60 % 60),
                                 static_cast<uint8_t>(i % 60)) +
                   static_cast<uint32_t>(i / 3600 << 12);
  r.values[0] = 20.0f + static_cast<float>(i) / 8;
  r.values[5] = i % 7 == 3 ? VALUE_HIGH_MARK : -static_cast<float>(i);
  return r;
}

// A gateway's core and broker link in this process.
struct Gateway {
  // Declared before link, which is built from it: members are made in this order and destroyed in
  // the reverse.
  GatewayCore core;
  MqttLink link;
  Gateway(int port, const std::vector<GatewayAck>& acks)
      : core(options()), link(settings(port), core) {
    core.setAcknowledged(acks);
  }
  static GatewayCoreOptions options() {
    GatewayCoreOptions o;
    o.topicPrefix = "kvor/test";
    return o;
  }
  static MqttSettings settings(int port) {
    MqttSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.clientId = "kvor-gateway-test";
    s.keepalive_s = 5;
    s.windowBlocks = 8;
    return s;
  }
  void pass() { gatewayRunPass({&link}, 10); }
};

class GatewayMqtt : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Broker::program().empty()) GTEST_SKIP() << "mosquitto is not installed (Debian: mosquitto)";
    ASSERT_TRUE(broker.start()) << "the broker did not start";
    subscriber = std::make_unique<Subscriber>(broker.port(), "test-subscriber");
    ASSERT_TRUE(waitFor([&] { return subscriber->subscribed(); }, briefly));
  }
  // Ranges have to follow on from each other, as from is also the index into samples: feed(g, 10,
  // 20) needs ten elements there already. The pointer is taken after the loop because push_back
  // may move the vector's storage.
  void feed(Gateway& g, int from, int to) {
    for (int i = from; i < to; ++i) samples.push_back(sampleAt(i));
    g.core.addRecords(samples.data() + from, static_cast<size_t>(to - from), nullptr, 0, nullptr, 0);
  }
  // The numbers of the samples received, first arrivals only, and how many came twice.
  std::vector<long> received(int& repeats) {
    std::vector<long> out;
    std::set<long> seen;
    repeats = 0;
    for (const std::string& p : subscriber->on("kvor/test/Run/sample")) {
      const long n = sampleNumber(p);
      // insert reports false for a number already seen, so 1, 2, 2, 3 gives 1, 2, 3 and one
      // repeat.
      if (!seen.insert(n).second) {
        ++repeats;
        continue;
      }
      out.push_back(n);
    }
    return out;
  }
  // Checks for a run without gaps, in order of first arrival: 11 to 110 must be 100 numbers. A
  // failed ASSERT leaves this helper, not the calling test.
  void expectAllOnce(long first, long last, bool repeatsAllowed) {
    int repeats = 0;
    const std::vector<long> got = received(repeats);
    ASSERT_EQ(got.size(), static_cast<size_t>(last - first + 1));
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], first + static_cast<long>(i));
    if (!repeatsAllowed) {
      EXPECT_EQ(repeats, 0);
    }
  }
  // Looks at the latest first arrival, so a gap further back goes unnoticed here; expectAllOnce
  // finds it afterwards.
  bool receivedUpTo(long last) {
    int repeats = 0;
    const std::vector<long> got = received(repeats);
    return !got.empty() && got.back() >= last;
  }

  TestDirectory dir;
  // Built from dir, so it stands after it; the subscriber below is destroyed before the broker.
  Broker broker{dir};
  std::unique_ptr<Subscriber> subscriber;
  std::vector<SampleRecord> samples;
};

TEST_F(GatewayMqtt, EverySampleOnceInOrderWithItsValues) {
  // No acknowledged counts are given, so the ten samples fed before caughtUp() stay unpublished
  // but still count in the numbering: the first message is number 11.
  Gateway g(broker.port(), {});
  g.core.beginMeasurement("A.KDT", measurement());
  feed(g, 0, 10);  // what the file held at start
  g.core.caughtUp();
  for (int batch = 0; batch < 10; ++batch) {
    feed(g, 10 + batch * 10, 20 + batch * 10);
    g.pass();
  }
  ASSERT_TRUE(waitFor([&] { return receivedUpTo(110); }, [&] { g.pass(); }));
  expectAllOnce(11, 110, false);
  const std::vector<std::string> json = subscriber->on("kvor/test/Run/sample");
  for (const std::string& p : json) {
    const long n = sampleNumber(p);
    const SampleRecord& s = samples[static_cast<size_t>(n - 1)];
    EXPECT_NE(p.find("\"time\":\"" + gatewayIsoTime(s.stationStamp) + "\""), std::string::npos) << p;
    EXPECT_NE(p.find("\"name\":\"T1\",\"unit\":\"C\",\"value\":" + gatewayNumberText(s.values[0]) +
                     ",\"mark\":null"),
              std::string::npos)
        << p;
    // Sample 11 is i = 10, and 10 % 7 is 3, so its channel P has no value and the mark high. T1 is
    // never marked in these samples, so the null value can come from P alone.
    const std::string six = (n - 1) % 7 == 3 ? "\"value\":null,\"mark\":\"high\""
                                             : "\"value\":" + gatewayNumberText(s.values[5]) + ",";
    EXPECT_NE(p.find(six), std::string::npos) << p;
  }
  // The plain topics end with the newest values; the status is online, retained.
  ASSERT_TRUE(waitFor([&] { return !subscriber->on("kvor/test/Run/P").empty() &&
                                   subscriber->on("kvor/test/Run/P").back() == "-109"; },
                      [&] { g.pass(); }));
  EXPECT_EQ(subscriber->on("kvor/test/Run/T1").back(), gatewayNumberText(samples[109].values[0]));
  ASSERT_FALSE(subscriber->on("kvor/test/status").empty());
  EXPECT_EQ(subscriber->on("kvor/test/status").back(), "online");
  g.link.finish(3000);
  ASSERT_TRUE(waitFor([&] { return subscriber->on("kvor/test/status").back() == "offline"; },
                      briefly));
}

TEST_F(GatewayMqtt, NothingLostWhileTheBrokerIsAway) {
  Gateway g(broker.port(), {});
  g.core.beginMeasurement("A.KDT", measurement());
  g.core.caughtUp();
  feed(g, 0, 30);
  ASSERT_TRUE(waitFor([&] { return receivedUpTo(30); }, [&] { g.pass(); }));
  broker.stop();
  // Fed before the test has seen the link drop, so these ten cover records that come while it may
  // still count itself connected.
  feed(g, 30, 40);
  ASSERT_TRUE(waitFor([&] { return !g.link.connected(); }, [&] { g.pass(); }));
  // Records keep coming while the broker is away, and more than the window holds.
  for (int i = 40; i < 80; i += 5) {
    feed(g, i, i + 5);
    g.pass();
  }
  // Samples 31 to 80 had no broker to acknowledge them, which makes 50. More may wait, since
  // number 30 reaching the subscriber does not prove that its acknowledgement reached the link.
  EXPECT_GE(g.core.outbox.waiting(), 50u);
  ASSERT_TRUE(broker.start());
  ASSERT_TRUE(waitFor([&] { return receivedUpTo(80); }, [&] { g.pass(); }, 30000));
  ASSERT_TRUE(waitFor([&] { return g.core.outbox.waiting() == 0; }, [&] { g.pass(); }));
  // Repeats are allowed: a sample sent before the loss may go out again if its acknowledgement
  // never came.
  expectAllOnce(1, 80, true);
  EXPECT_EQ(g.core.acknowledgedList().at(0).counts[GATEWAY_KIND_SAMPLE], 80u);
}

TEST_F(GatewayMqtt, AGatewayStoppedHardGoesOnWhereItsStateSays) {
  std::string stateText;
  {
    Gateway g(broker.port(), {});
    g.core.beginMeasurement("A.KDT", measurement());
    g.core.caughtUp();
    feed(g, 0, 40);
    ASSERT_TRUE(waitFor([&] { return g.core.acknowledgedList().size() == 1 &&
                                     g.core.acknowledgedList()[0].counts[0] >= 20; },
                        [&] { g.pass(); }));
    // The state as last saved; then more goes out before the end without a goodbye.
    stateText = gatewayStateText(g.core.acknowledgedList());
    // These passes can get more acknowledged than stateText says, and the block then ends without
    // finish(), so the next gateway starts from an older state.
    for (int i = 0; i < 3; ++i) g.pass();
  }
  std::vector<GatewayAck> acks;
  ASSERT_TRUE(gatewayStateParse(stateText, acks));
  const uint64_t remembered = acks.at(0).counts[GATEWAY_KIND_SAMPLE];
  // The file grew meanwhile; the new gateway reads it whole.
  for (int i = 40; i < 60; ++i) samples.push_back(sampleAt(i));
  Gateway again(broker.port(), acks);
  again.core.beginMeasurement("A.KDT", measurement());
  again.core.addRecords(samples.data(), samples.size(), nullptr, 0, nullptr, 0);
  again.core.caughtUp();
  // All 60 were fed before caughtUp(), yet unlike in the first test they are not all skipped,
  // because acks knows this file: with 24 remembered, 36 wait.
  EXPECT_EQ(again.core.outbox.waiting(), 60 - remembered);
  ASSERT_TRUE(waitFor([&] { return receivedUpTo(60) && again.core.outbox.waiting() == 0; },
                      [&] { again.pass(); }));
  expectAllOnce(1, 60, true);
  // The status went offline through the will, then online again.
  const std::vector<std::string> status = subscriber->on("kvor/test/status");
  // The second search starts at this offline, so an online from the first gateway cannot stand for
  // the later one.
  const auto offline = std::find(status.begin(), status.end(), "offline");
  ASSERT_NE(offline, status.end());
  EXPECT_NE(std::find(offline, status.end(), "online"), status.end());
  EXPECT_EQ(status.back(), "online");
}

TEST_F(GatewayMqtt, BadAddressesAreRefusedWithAReason) {
  // Without a port, mqtt means 1883; the brackets of an IPv6 address are not part of the host, and
  // a lone slash at the end is accepted.
  const struct {
    const char* url;
    const char* host;
    int port;
    bool tls;
    const char* user;
  } good[] = {{"mqtt://broker", "broker", 1883, false, ""},
              {"mqtts://me@broker.example:8884", "broker.example", 8884, true, "me"},
              {"mqtt://[::1]:1999/", "::1", 1999, false, ""}};
  for (const auto& c : good) {
    MqttSettings s;
    std::string reason;
    ASSERT_TRUE(mqttParseUrl(c.url, s, reason)) << c.url << ": " << reason;
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.tls, c.tls);
    EXPECT_EQ(s.user, c.user);
  }
  // One rule is broken in each: the scheme, an empty host, a password in the address, a port
  // outside 1 to 65535 or not all digits, an open bracket, a path.
  for (const char* url : {"http://x", "mqtt://", "mqtt://me:secret@x", "mqtt://x:0", "mqtt://x:70000",
                          "mqtt://x:1a", "mqtt://[::1", "mqtt://x/y"}) {
    MqttSettings s;
    std::string reason;
    EXPECT_FALSE(mqttParseUrl(url, s, reason)) << url;
    EXPECT_FALSE(reason.empty()) << url;
  }
}

}  // namespace
