// kvor-gateway's latency and CPU: a writer appends whole sample blocks to a
// data file at a set rate; the time from each append to its MQTT message at
// a subscriber and to the change of the Modbus sample count, against the
// same broker's delivery of messages published straight to it (the
// reference); then the gateway's CPU at 10 samples per second.
// Usage: bench_gateway KVOR-GATEWAY [seconds]

#include <modbus.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_dir.h"
#include "config/config.h"
#include "data/data_file.h"
#include "data/processing.h"
#include "gateway/register_map.h"
#include "state/state.h"
#include "state/time_stamp.h"
#include "support/processes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds on the steady clock, which does not jump when the system time is set. Send and
// receipt times are both taken with it in this one process, so they can be subtracted.
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// Sums fields 14 and 15 of /proc/PID/stat, the user and system time in clock ticks. Fields are
// counted by blanks, so the numbering holds for a command name without blanks. A stat file that
// cannot be opened gives 0.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long total = 0;
  for (int i = 1; i <= 15 && in >> field; ++i)
    if (i == 14 || i == 15) total += std::stol(field);
  return total;
}

// Receipt times by sample number (1-based) of one topic.
struct Receiver {
  // Guards at_us, which the message callback fills on mosquitto's own thread while main reads it.
  std::mutex mutex;
  // Slot n belongs to sample n, so there are count + 1 slots and slot 0 stays unused; 0 means not
  // received.
  std::vector<int64_t> at_us;
  std::string topic;
  mosquitto* mosq = nullptr;
  // Set once the broker has confirmed the subscription. Messages sent before that would not be
  // delivered and would count as missing.
  std::atomic<bool> ready{false};
  Receiver(int port, const std::string& t, size_t count) : at_us(count + 1, 0), topic(t) {
    mosq = mosquitto_new(nullptr, true, this);
    // Subscribing from the connect callback puts the request after the broker's answer to the
    // connection, and repeats it after a reconnect.
    mosquitto_connect_callback_set(mosq, [](mosquitto* m, void* obj, int) {
      mosquitto_subscribe(m, nullptr, static_cast<Receiver*>(obj)->topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq, [](mosquitto*, void* obj, int, int, const int*) {
      static_cast<Receiver*>(obj)->ready = true;
    });
    mosquitto_message_callback_set(mosq, [](mosquitto*, void* obj, const mosquitto_message* m) {
      auto* self = static_cast<Receiver*>(obj);
      const std::string p(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen));
      const size_t at = p.find("\"sample\":");
      if (at == std::string::npos) return;
      // The key with its quotes and colon is 9 characters long, and stoul stops at the first
      // non-digit: {"sample":42,"channels":[]} gives 42.
      const size_t n = std::stoul(p.substr(at + 9));
      std::lock_guard<std::mutex> lock(self->mutex);
      // Delivery at QoS 1 may repeat a message, so the first receipt time is kept. Numbers beyond
      // count, such as those of the CPU phase, are dropped.
      if (n < self->at_us.size() && self->at_us[n] == 0) self->at_us[n] = now_us();
    });
    mosquitto_connect(mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(mosq);
  }
  // The network thread has to end before the client is destroyed, because its callbacks use this
  // object.
  ~Receiver() {
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, true);
    mosquitto_destroy(mosq);
  }
};

struct Figures {
  double median_ms = 0, max_ms = 0;
  size_t missing = 0;
};

// Pairs the times by sample number, from 1 on, and turns microseconds into milliseconds. A got of
// 0 adds to missing and stays out of the median. For an even number of values the median is the
// upper middle one: of 4 sorted values, the third. got must be at least as long as sent.
Figures figures(const std::vector<int64_t>& sent, const std::vector<int64_t>& got) {
  std::vector<double> d;
  Figures f;
  for (size_t n = 1; n < sent.size(); ++n) {
    if (got[n] == 0) {
      ++f.missing;
      continue;
    }
    d.push_back(static_cast<double>(got[n] - sent[n]) / 1000.0);
  }
  if (d.empty()) return f;
  std::sort(d.begin(), d.end());
  f.median_ms = d[d.size() / 2];
  f.max_ms = d.back();
  return f;
}

// Tests done before looking at the clock, then about every 2 ms. A time-out is not reported: the
// caller goes on, and samples that have not arrived show up as missing.
void waitUntil(const std::function<bool()>& done, int deadline_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Sample n is stamped n seconds after midnight, so 3661 gives 01:01:01, and the time wraps after
// 86400 samples while the date stays. The channel values tell samples and channels apart: sample
// 10 holds 10, 10.25, 10.5 and 10.75.
SampleRecord sampleAt(size_t n) {
  SampleRecord r = {};
  r.kind = RECORD_SAMPLE;
  r.stationStamp = packTimeStamp(2027, 1, 2, static_cast<uint8_t>(n / 3600 % 24),
                                 static_cast<uint8_t>(n / 60 % 60), static_cast<uint8_t>(n % 60));
  for (int ch = 0; ch < 4; ++ch) r.values[ch] = static_cast<float>(n) + 0.25f * ch;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_gateway KVOR-GATEWAY [seconds]\n");
    return 2;
  }
  const std::string gateway = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::filesystem::path& dir = benchStoreOnDriveC("kvor-bench-gateway");
  resetConfiguration();
  for (int ch = 0; ch < 4; ++ch) {
    std::snprintf(channels[ch].name, CHANNEL_NAME_SIZE, "K%d", ch + 1);
    channels[ch].kind = CHANNEL_PHYSICAL;
  }
  std::strcpy(measurementSettings.measurementName, "Bench");
  std::strcpy(dataFileDirectory, "C:\\");
  std::strcpy(dataFileName, "BENCH.KDT");
  if (DataFile::create() != 0) return 1;
  const std::string file = (dir / "BENCH.KDT").string();

  const int mqttPort = testprocess::freePort(), modbusPort = testprocess::freePort();
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // broker reads it. Started as root, mosquitto would change to another user, who could not enter
  // the private run directory; "user root" prevents that.
  std::ofstream((dir / "mosquitto.conf").string())
      << "listener " << mqttPort << " 127.0.0.1\nallow_anonymous true\n"
      << (geteuid() == 0 ? "user root\n" : "");
  pid_t broker =
      testprocess::spawn({"/usr/sbin/mosquitto", "-c", (dir / "mosquitto.conf").string()}, (dir / "broker.log").string());
  mosquitto_lib_init();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const size_t rate = 1000;
  const size_t count = rate * static_cast<size_t>(seconds);
  // The reference: the same messages published straight to the broker.
  std::vector<int64_t> refSent(count + 1, 0);
  Figures reference;
  {
    Receiver rx(mqttPort, "ref/sample", count);
    waitUntil([&] { return rx.ready.load(); }, 5000);
    mosquitto* pub = mosquitto_new(nullptr, true, nullptr);
    mosquitto_connect(pub, "127.0.0.1", mqttPort, 30);
    mosquitto_loop_start(pub);
    const int64_t start = now_us();
    for (size_t n = 1; n <= count; ++n) {
      // Due times are counted from the start, so a late message does not delay those after it: at
      // 1000 a second, message 5 is due 5000 us after start.
      while (now_us() < start + static_cast<int64_t>(n * 1000000 / rate))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      const std::string p = "{\"sample\":" + std::to_string(n) + ",\"channels\":[]}";
      refSent[n] = now_us();
      mosquitto_publish(pub, nullptr, "ref/sample", static_cast<int>(p.size()), p.data(), 1, false);
    }
    // Waits for the last number; gaps before it are left for figures() to count. The lock is
    // released between tests so that the callback can store its times.
    waitUntil([&] { std::lock_guard<std::mutex> l(rx.mutex); return rx.at_us[count] != 0; }, 10000);
    std::lock_guard<std::mutex> l(rx.mutex);
    reference = figures(refSent, rx.at_us);
    mosquitto_disconnect(pub);
    mosquitto_loop_stop(pub, true);
    mosquitto_destroy(pub);
  }

  pid_t gw = testprocess::spawn({gateway, "--mqtt", "mqtt://127.0.0.1:" + std::to_string(mqttPort),
                          "--modbus", std::to_string(modbusPort), "--topic-prefix", "bench",
                          "--state", (dir / "gateway.state").string(), dir.string()},
                         (dir / "gateway.log").string());
  // The topic has to match the --topic-prefix given above and the measurement name set in the
  // configuration.
  Receiver rx(mqttPort, "bench/Bench/sample", count);
  waitUntil([&] { return rx.ready.load(); }, 5000);
  modbus_t* mb = modbus_new_tcp("127.0.0.1", modbusPort);
  modbus_set_slave(mb, 1);
  // Retried because the gateway may not be listening yet.
  waitUntil([&] { return modbus_connect(mb) == 0; }, 5000);
  std::vector<int64_t> sent(count + 1, 0), changed(count + 1, 0);
  std::atomic<bool> done{false};
  std::thread poller([&] {
    uint16_t w[2];
    uint32_t last = 0;
    while (!done) {
      if (modbus_read_registers(mb, REGISTER_SAMPLE_COUNT, 2, w) == 2) {
        const uint32_t c = registerMapWord32(w, WORD_ORDER_HIGH_FIRST);
        const int64_t t = now_us();
        // One reading can cover several samples: when the count goes from 3 to 6, samples 4, 5 and
        // 6 all get this time. The resolution is therefore that of one Modbus round trip.
        for (uint32_t n = last + 1; n <= c && n <= count; ++n) changed[n] = t;
        last = c;
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const int64_t start = now_us();
    for (size_t n = 1; n <= count; ++n) {
      while (now_us() < start + static_cast<int64_t>(n * 1000000 / rate))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      const SampleRecord r = sampleAt(n);
      out.write(reinterpret_cast<const char*>(&r), sizeof r);
      // Without the flush, blocks would wait in the stream's buffer and reach the gateway in
      // batches.
      out.flush();
      // Taken after the flush, so the write itself is not part of the latency; the reference takes
      // its time before publishing.
      sent[n] = now_us();
    }
  }
  waitUntil([&] { std::lock_guard<std::mutex> l(rx.mutex); return rx.at_us[count] != 0 && changed[count] != 0; }, 20000);
  done = true;
  // The poller has to end before its times are evaluated and before main closes the Modbus
  // connection.
  poller.join();
  Figures mqtt, modbus;
  {
    std::lock_guard<std::mutex> l(rx.mutex);
    mqtt = figures(sent, rx.at_us);
  }
  modbus = figures(sent, changed);

  // CPU at 10 samples per second.
  const int cpuSeconds = std::max(10, seconds * 2);
  const long hz = sysconf(_SC_CLK_TCK);
  // Starting values, so that start-up and the latency phase are not charged to the CPU figures.
  const long c0 = cpuTicks(gw), b0 = cpuTicks(broker);
  const int64_t t0 = now_us();
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (int i = 0; i < cpuSeconds * 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Numbering goes on after the latency phase, at 5001 for the default 5 seconds, beyond the
      // receiver's last slot.
      const SampleRecord r = sampleAt(count + 1 + static_cast<size_t>(i));
      out.write(reinterpret_cast<const char*>(&r), sizeof r);
      out.flush();
    }
  }
  // The measured time is used because the writes add to the 100 ms sleeps.
  const double wall_s = static_cast<double>(now_us() - t0) / 1e6;
  // Per cent of one core: 20 ticks at 100 ticks a second over 10 s are 0.2 s of work, or 2 %.
  const double gwCpu = 100.0 * static_cast<double>(cpuTicks(gw) - c0) / static_cast<double>(hz) / wall_s;
  const double brokerCpu = 100.0 * static_cast<double>(cpuTicks(broker) - b0) / static_cast<double>(hz) / wall_s;

  modbus_close(mb);
  modbus_free(mb);
  // Both processes are stopped before the return, since the run's directory with their logs and
  // state is removed at exit.
  testprocess::stopProcess(gw);
  testprocess::stopProcess(broker);
  std::printf("samples appended at %zu/s: %zu\n", rate, count);
  std::printf("reference, straight to the broker: median %.2f ms, max %.2f ms\n",
              reference.median_ms, reference.max_ms);
  std::printf("append -> MQTT receipt:  median %.2f ms, max %.2f ms, missing %zu (goal < 50, < 250)\n",
              mqtt.median_ms, mqtt.max_ms, mqtt.missing);
  std::printf("append -> Modbus change: median %.2f ms, max %.2f ms, missing %zu\n", modbus.median_ms,
              modbus.max_ms, modbus.missing);
  std::printf("MQTT median against the reference: %.1f x\n",
              reference.median_ms > 0 ? mqtt.median_ms / reference.median_ms : 0.0);
  std::printf("CPU at 10 samples/s over %.0f s: gateway %.2f %% of a core (goal < 2 %%), broker %.2f %%\n",
              wall_s, gwCpu, brokerCpu);
  // The exit status depends on missing samples alone; the latency and CPU goals are just printed.
  return mqtt.missing == 0 && modbus.missing == 0 ? 0 : 1;
}
