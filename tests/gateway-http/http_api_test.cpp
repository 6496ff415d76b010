// The browser view's interface over a real socket: what it answers equals
// what the data file holds, the event stream, the refusals.

#include <bit>
#include <filesystem>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "gateway/http_api.h"
#include "http_fixture.h"

using namespace httptest;
using nlohmann::json;

namespace {

// A JSON value against a stored one: the number read back to the same float,
// or null with the mark.
void expectValue(const json& value, const json& mark, float stored, const std::string& where) {
  const int16_t kind = gatewayValueKind(stored);
  if (kind == GATEWAY_VALUE_PLAIN) {
    ASSERT_TRUE(value.is_number()) << where;
    EXPECT_EQ(std::bit_cast<uint32_t>(value.get<float>()), std::bit_cast<uint32_t>(stored)) << where;
    EXPECT_TRUE(mark.is_null()) << where;
  } else {
    EXPECT_TRUE(value.is_null()) << where;
    EXPECT_EQ(mark, kind == GATEWAY_VALUE_LOW ? "low" : kind == GATEWAY_VALUE_HIGH ? "high" : "invalid") << where;
  }
}

std::vector<int> inUse(const DataRecords& r) {
  std::vector<int> out;
  for (int ch = 0; ch < CHANNEL_COUNT; ++ch)
    if (r.configuration.channels[ch].kind != CHANNEL_UNUSED) out.push_back(ch);
  return out;
}

class HttpApi : public DataFiles {};

TEST_F(HttpApi, JsonEqualsTheFile) {
  const std::string file = create("RUN.KDT", "Zkouška kotle");
  appendSamples(file, 0, 40);
  appendNote(file, 10, SCRIPT_NOTE);
  appendCalibration(file, 20, 0, 1.0234f, -0.5f);
  appendSamples(file, 40, 50);
  serve({drive.string()});
  const DataRecords r = readBack(file);
  const std::vector<int> channels = inUse(r);
  ASSERT_EQ(channels, (std::vector<int>{0, 1, 3}));

  const Response list = get("/api/measurements");
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_EQ(list.header("Content-Type"), "application/json; charset=utf-8");
  const json l = json::parse(list.body);
  EXPECT_EQ(l["current"], "RUN.KDT");
  ASSERT_EQ(l["measurements"].size(), 1u);
  EXPECT_EQ(l["measurements"][0]["name"], "Zkouška kotle");
  EXPECT_EQ(l["measurements"][0]["live"], true);
  EXPECT_EQ(l["measurements"][0]["samples"], 50);

  const json current = json::parse(get("/api/current").body);
  EXPECT_EQ(current["samples"], 50);
  ASSERT_EQ(current["channels"].size(), 3u);
  EXPECT_EQ(current["channels"][0]["name"], "Teplota");
  EXPECT_EQ(current["channels"][0]["unit"], "°C");
  EXPECT_EQ(current["channels"][0]["decimals"], 1);
  EXPECT_EQ(current["channels"][1]["name"], SCRIPT_NAME);  // as text, escaped only as JSON
  EXPECT_EQ(current["channels"][2]["channel"], 4);
  EXPECT_EQ(current["newest"]["sample"], 50);
  EXPECT_EQ(current["newest"]["time"], "2027-01-02T08:00:49");
  for (size_t i = 0; i < channels.size(); ++i)
    expectValue(current["newest"]["values"][i], current["newest"]["marks"][i],
                r.samples.back().values[channels[i]], "newest " + std::to_string(i));

  const json samples = json::parse(get("/api/samples").body);
  EXPECT_EQ(samples["reduced"], false);
  ASSERT_EQ(samples["samples"].size(), r.samples.size());
  for (size_t k = 0; k < r.samples.size(); ++k) {
    const json& s = samples["samples"][k];
    EXPECT_EQ(s["sample"], k + 1);
    EXPECT_EQ(s["t"], httpStampSeconds(r.samples[k].stationStamp));
    for (size_t i = 0; i < channels.size(); ++i)
      expectValue(s["values"][i], s["marks"][i], r.samples[k].values[channels[i]],
                  "sample " + std::to_string(k) + " channel " + std::to_string(channels[i] + 1));
  }

  const json notes = json::parse(get("/api/notes").body);
  ASSERT_EQ(notes["notes"].size(), 1u);
  EXPECT_EQ(notes["notes"][0]["text"], SCRIPT_NOTE);
  EXPECT_EQ(notes["notes"][0]["time"], "2027-01-02T08:00:10");
  const json cals = json::parse(get("/api/calibrations").body);
  ASSERT_EQ(cals["calibrations"].size(), 1u);
  const json& c = cals["calibrations"][0];
  EXPECT_EQ(c["channel"], 1);
  EXPECT_EQ(c["name"], "Teplota");
  EXPECT_EQ(c["alpha"].get<float>(), 1.0234f);
  EXPECT_EQ(c["beta"].get<float>(), -0.5f);
  EXPECT_EQ(c["points"][1]["reference"].get<float>(), 10.25f);
}

TEST_F(HttpApi, LargeSpansAreReducedToMinimumAndMaximumPerColumn) {
  const std::string file = create("RUN.KDT", "Dlouhé");
  appendSamples(file, 0, 20000);
  serve({drive.string()});
  const DataRecords r = readBack(file);
  const int64_t t0 = httpStampSeconds(r.samples.front().stationStamp);
  const int64_t t1 = t0 + 9999;  // the first 10,000 samples
  const std::string range = "from=" + std::to_string(t0) + "&to=" + std::to_string(t1);
  const Response got = get("/api/samples?channels=1,2&points=100&" + range);
  ASSERT_EQ(got.status, 200) << got.body;
  const json j = json::parse(got.body);
  EXPECT_EQ(j["reduced"], true);
  EXPECT_EQ(j["count"], 10000);
  ASSERT_EQ(j["samples"].size(), 100u);  // 100 s per column
  size_t counted = 0;
  for (size_t c = 0; c < 100; ++c) {
    const json& col = j["samples"][c];
    EXPECT_EQ(col["count"], 100);
    counted += col["count"].get<size_t>();
    for (int k = 0; k < 2; ++k) {
      float lo = INFINITY, hi = -INFINITY;
      for (size_t i = c * 100; i < c * 100 + 100; ++i) {
        const float v = r.samples[i].values[k];
        if (gatewayValueKind(v) != GATEWAY_VALUE_PLAIN) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      EXPECT_EQ(col["min"][k].get<float>(), lo) << "column " << c << " channel " << k + 1;
      EXPECT_EQ(col["max"][k].get<float>(), hi) << "column " << c << " channel " << k + 1;
    }
  }
  EXPECT_EQ(counted, 10000u);

  // The same as CSV, by the header and by the parameter.
  for (const auto& [target, headers] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"/api/samples?channels=1,2&points=100&" + range, {"Accept: text/csv"}},
           {"/api/samples?channels=1,2&points=100&format=csv&" + range, {}}}) {
    const Response csv = get(target, headers);
    ASSERT_EQ(csv.status, 200) << target;
    EXPECT_EQ(csv.header("Content-Type"), "text/csv; charset=utf-8");
    EXPECT_EQ(csv.body.substr(0, csv.body.find("\r\n")),
              "time,count,Teplota [°C] min,Teplota [°C] max,<script> [mg/m3] min,<script> [mg/m3] max");
    EXPECT_EQ(std::count(csv.body.begin(), csv.body.end(), '\n'), 101);
  }
  // A short span comes whole, marks named.
  const Response raw = get("/api/samples?format=csv&channels=2&from=2027-01-02T08:00:00&to=2027-01-02T08:00:03");
  EXPECT_EQ(raw.body, "time,<script> [mg/m3]\r\n2027-01-02T08:00:00,0\r\n2027-01-02T08:00:01,1.1\r\n"
                      "2027-01-02T08:00:02,low\r\n2027-01-02T08:00:03,high\r\n");
}

TEST_F(HttpApi, ASpanOfAClockSetBackHoldsEverySampleInIt) {
  const std::string file = create("RUN.KDT", "Zkouška");
  appendSamples(file, 0, 10);
  appendSamples(file, 5, 8);  // the station's clock went back five seconds
  serve({drive.string()});
  const json j = json::parse(get("/api/samples?channels=1&from=2027-01-02T08:00:06&to=2027-01-02T08:00:07").body);
  std::vector<int> numbers;
  for (const json& s : j["samples"]) numbers.push_back(s["sample"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{7, 8, 12, 13}));
}

TEST_F(HttpApi, BadParametersAreRefusedWithAReason) {
  create("RUN.KDT", "Zkouška");
  appendSamples((drive / "RUN.KDT").string(), 0, 5);
  serve({drive.string()});
  struct Case {
    const char* target;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"/api/samples?points=0", 400, "points"},
      {"/api/samples?points=10001", 400, "points"},
      {"/api/samples?points=12x", 400, "points"},
      {"/api/samples?from=yesterday", 400, "from"},
      {"/api/samples?to=2027-13-01T00:00:00", 400, "to"},
      {"/api/samples?to=2027-02-30T00:00:00", 400, "to"},
      {"/api/samples?from=2027-04-31T00:00:00", 400, "from"},
      {"/api/samples?from=2027-01-02T09:00:00&to=2027-01-02T08:00:00", 400, "after"},
      {"/api/samples?channels=0", 400, "channels"},
      {"/api/samples?channels=25", 400, "channels"},
      {"/api/samples?channels=3", 400, "not in use"},
      {"/api/samples?channels=1,1", 400, "twice"},
      {"/api/samples?channels=1,", 400, "channels"},
      {"/api/samples?format=xml", 400, "format"},
      {"/api/samples?points=5&points=6", 400, "twice"},
      {"/api/samples?colour=red", 400, "unknown parameter"},
      {"/api/current?measurement=", 400, "empty"},
      {"/api/notes?from=1", 400, "unknown parameter"},
      {"/api/current?measurement=NONE.KDT", 404, "no such measurement"},
      {"/api/nothing", 404, "no such page"},
      {"/app.js?x=1", 400, "unknown parameter"},
      {"/api/stream?after=1/2/3", 400, "after"},
      {"/api/stream?after=a/b/c/d", 400, "after"},
  };
  for (const Case& c : cases) {
    const Response r = get(c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_NE(r.body.find(c.reason), std::string::npos) << c.target << ": " << r.body;
  }
  const std::string longValue(300, '1');
  EXPECT_EQ(get("/api/samples?points=" + longValue).status, 400);
}

TEST_F(HttpApi, NoWriteMethodIsAccepted) {
  create("RUN.KDT", "Zkouška");
  serve({drive.string()});
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"})
    for (const char* target : {"/", "/api/samples", "/api/notes"}) {
      const Response r = request(server->port(), method, target, {"Content-Type: text/plain"}, "x=1");
      EXPECT_EQ(r.status, 405) << method << " " << target;
      EXPECT_EQ(r.header("Allow"), "GET, HEAD") << method << " " << target;
    }
  EXPECT_EQ(request(server->port(), "HEAD", "/api/current").status, 200);
}

TEST_F(HttpApi, TheTokenIsNeededAndAWrongOneRefused) {
  create("RUN.KDT", "Zkouška");
  TestDirectory secrets("secrets");
  const std::string tokenFile = (secrets / "token").string();
  std::ofstream(tokenFile) << "s3cret-Token\n";
  HttpSettings settings;
  settings.tokenFile = tokenFile;
  serve({drive.string()}, settings);
  struct Case {
    const char* target;
    std::vector<std::string> headers;
    int status;
  };
  const Case cases[] = {
      {"/api/current", {}, 401},
      {"/", {}, 401},
      {"/app.js", {}, 401},
      {"/api/current", {"Authorization: Bearer s3cret-Toke"}, 403},
      {"/api/current", {"Authorization: Bearer s3cret-Token2"}, 403},
      {"/api/current", {"Cookie: kvor_token=wrong"}, 403},
      {"/api/current", {"Authorization: Bearer s3cret-Token"}, 200},
      {"/api/current", {"Cookie: other=1; kvor_token=s3cret-Token"}, 200},
      {"/", {"Cookie: kvor_token=s3cret-Token"}, 200},
      {"/?token=nope", {}, 403},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.target, c.headers).status, c.status) << c.target;
  // The one-time link: the token goes into a cookie and out of the address.
  const Response link = get("/?token=s3cret-Token");
  EXPECT_EQ(link.status, 303);
  EXPECT_EQ(link.header("Location"), "/");
  EXPECT_EQ(link.header("Set-Cookie"), "kvor_token=s3cret-Token; Path=/; HttpOnly; SameSite=Strict");
}

TEST(HttpToken, ComparedWhole) {
  EXPECT_TRUE(httpTokenEqual("abc", "abc"));
  for (const char* wrong : {"", "ab", "abd", "abcd", "ABC", "xbc"}) EXPECT_FALSE(httpTokenEqual("abc", wrong)) << wrong;
  EXPECT_FALSE(httpTokenEqual("", ""));
}

// The stream's events: "event: NAME" and "data: ..." lines, blank-line ended.
struct Event {
  std::string name, data, id;
};
std::vector<Event> parseEvents(const std::string& text) {
  std::vector<Event> out;
  Event e;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find('\n', i);
    if (end == std::string::npos) break;
    const std::string line = text.substr(i, end - i);
    i = end + 1;
    if (line.empty()) {
      if (!e.name.empty()) out.push_back(e);
      e = {};
    } else if (line.rfind("event: ", 0) == 0) {
      e.name = line.substr(7);
    } else if (line.rfind("data: ", 0) == 0) {
      e.data = line.substr(6);
    } else if (line.rfind("id: ", 0) == 0) {
      e.id = line.substr(4);
    }
  }
  return out;
}

// Opens the stream and reads its body as it comes (chunked).
class StreamClient {
 public:
  StreamClient(int port, const std::string& extra = "", const std::string& query = "") {
    fd_ = connectTo(port);
    const std::string text = "GET /api/stream" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
    EXPECT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  ~StreamClient() {
    if (fd_ >= 0) close(fd_);
  }
  void read() { raw_ += readSome(fd_, 20, false); }
  // The body without the chunk framing.
  std::string body() const {
    const size_t start = raw_.find("\r\n\r\n");
    if (start == std::string::npos) return "";
    std::string out;
    size_t i = start + 4;
    while (i < raw_.size()) {
      const size_t line = raw_.find("\r\n", i);
      if (line == std::string::npos) break;
      const size_t size = std::stoul(raw_.substr(i, line - i), nullptr, 16);
      if (line + 2 + size > raw_.size()) break;
      out += raw_.substr(line + 2, size);
      i = line + 2 + size + 2;
    }
    return out;
  }
  std::vector<Event> events(const char* name) const {
    std::vector<Event> out;
    for (const Event& e : parseEvents(body()))
      if (e.name == name) out.push_back(e);
    return out;
  }
  const std::string& raw() const { return raw_; }

 private:
  int fd_ = -1;
  std::string raw_;
};

TEST_F(HttpApi, TheStreamDeliversAppendedSamplesOnceInOrder) {
  const std::string file = create("RUN.KDT", "Zkouška");
  appendSamples(file, 0, 10);  // there before: not streamed
  serve({drive.string()});
  StreamClient client(server->port());
  ASSERT_TRUE(waitFor([&] { return !client.events("measurement").empty(); }, [&] { client.read(); }))
      << client.raw();
  EXPECT_NE(client.raw().find("Content-Type: text/event-stream"), std::string::npos);
  // Batches of various sizes, a note between them.
  int next = 10;
  for (int batch : {1, 3, 1, 40, 7, 300}) {
    appendSamples(file, next, next + batch);
    next += batch;
    if (batch == 3) appendNote(file, next, "pozn");
    ASSERT_TRUE(waitFor([&] { return client.events("sample").size() == static_cast<size_t>(next - 10); },
                        [&] { client.read(); }))
        << "after " << next << ": " << client.events("sample").size();
  }
  const DataRecords r = readBack(file);
  const std::vector<Event> got = client.events("sample");
  ASSERT_EQ(got.size(), 352u);
  for (size_t k = 0; k < got.size(); ++k) {
    const json s = json::parse(got[k].data);
    ASSERT_EQ(s["sample"], k + 11);
    expectValue(s["values"][0], s["marks"][0], r.samples[k + 10].values[0], "stream " + std::to_string(k));
    expectValue(s["values"][1], s["marks"][1], r.samples[k + 10].values[1], "stream " + std::to_string(k));
  }
  ASSERT_EQ(client.events("note").size(), 1u);
  EXPECT_EQ(json::parse(client.events("note")[0].data)["text"], "pozn");
  // Nothing comes twice while nothing new is written.
  for (int i = 0; i < 20; ++i) client.read();
  EXPECT_EQ(client.events("sample").size(), 352u);

  // A client that comes back with the last id it saw gets what it missed, once.
  const std::string lastId = got[99].id;
  appendSamples(file, next, next + 5);
  StreamClient again(server->port(), "Last-Event-ID: " + lastId + "\r\n");
  ASSERT_TRUE(waitFor([&] { return again.events("sample").size() >= 257; }, [&] { again.read(); }));
  for (int i = 0; i < 10; ++i) again.read();
  const std::vector<Event> resumed = again.events("sample");
  ASSERT_EQ(resumed.size(), 257u);
  EXPECT_EQ(json::parse(resumed.front().data)["sample"], 111);
  EXPECT_EQ(json::parse(resumed.back().data)["sample"], 367);
  // A page that read up to there before it opened the stream says so.
  StreamClient page(server->port(), "", "?after=" + got.back().id);
  ASSERT_TRUE(waitFor([&] { return page.events("sample").size() >= 5; }, [&] { page.read(); }));
  for (int i = 0; i < 10; ++i) page.read();
  ASSERT_EQ(page.events("sample").size(), 5u);
  EXPECT_EQ(json::parse(page.events("sample").front().data)["sample"], 363);
}

TEST_F(HttpApi, ADirectoryOfFinishedMeasurementsIsBrowsed) {
  const std::string older = create("OLD.KDT", "Starší");
  appendSamples(older, 0, 30);
  appendNote(older, 5, "první");
  const std::string newer = create("NEW.KDT", "Novější");
  appendSamples(newer, 100, 103);
  // The newer one is newer by its time on the disk as well.
  std::filesystem::last_write_time(newer, std::filesystem::last_write_time(older) + std::chrono::seconds(2));
  serve({drive.string()});
  const json l = json::parse(get("/api/measurements").body);
  EXPECT_EQ(l["current"], "NEW.KDT");
  ASSERT_EQ(l["measurements"].size(), 2u);
  EXPECT_EQ(l["measurements"][0]["measurement"], "OLD.KDT");
  EXPECT_EQ(l["measurements"][0]["name"], "Starší");
  EXPECT_EQ(l["measurements"][0]["live"], false);
  const json s = json::parse(get("/api/samples?measurement=OLD.KDT&channels=1").body);
  ASSERT_EQ(s["samples"].size(), 30u);
  EXPECT_EQ(s["samples"][29]["values"][0].get<float>(), sampleAt(29).values[0]);
  EXPECT_EQ(json::parse(get("/api/notes?measurement=OLD.KDT").body)["notes"][0]["text"], "první");
  EXPECT_EQ(json::parse(get("/api/current").body)["newest"]["sample"], 3);
}

// The followed file gone: in a directory the newest one left is current; a
// file named alone stays current with what it held; back, it is followed again.
TEST_F(HttpApi, AFollowedFileThatGoesAwayGivesWayToTheNewestLeft) {
  const std::string older = create("OLD.KDT", "Starší");
  appendSamples(older, 0, 30);
  const std::string newer = create("NEW.KDT", "Novější");
  appendSamples(newer, 100, 103);
  std::filesystem::last_write_time(newer, std::filesystem::last_write_time(older) + std::chrono::seconds(2));
  const std::string whole = fileText(newer);
  for (bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "a directory" : "one file");
    serve({directory ? drive.string() : newer});
    auto current = [&] { return json::parse(get("/api/current").body); };
    ASSERT_TRUE(waitFor([&] { return current()["measurement"] == "NEW.KDT"; }, briefly));
    std::filesystem::remove(newer);
    if (directory) {
      ASSERT_TRUE(waitFor([&] { return current()["measurement"] == "OLD.KDT"; }, briefly));
      EXPECT_EQ(current()["live"], true);
      EXPECT_EQ(current()["newest"]["sample"], 30);
    } else {
      // Still the one served, with what it held.
      const json l = json::parse(get("/api/measurements").body);
      ASSERT_EQ(l["measurements"].size(), 1u);
      EXPECT_EQ(current()["measurement"], "NEW.KDT");
      EXPECT_EQ(current()["newest"]["sample"], 3);
    }
    const std::string moved = (drive / "NEW.TMP").string();
    std::ofstream(moved, std::ios::binary) << whole;
    appendSamples(moved, 103, 104);
    std::filesystem::last_write_time(moved, std::filesystem::last_write_time(older) + std::chrono::seconds(4));
    std::filesystem::rename(moved, newer);
    ASSERT_TRUE(waitFor([&] { return current()["measurement"] == "NEW.KDT" && current()["samples"] == 4; }, briefly));
    server.reset();
    std::ofstream(newer, std::ios::binary | std::ios::trunc) << whole;
    std::filesystem::last_write_time(newer, std::filesystem::last_write_time(older) + std::chrono::seconds(2));
  }
}

TEST_F(HttpApi, RequestSizeAndConnectionsAreBounded) {
  create("RUN.KDT", "Zkouška");
  HttpSettings settings;
  settings.maxClients = 8;
  serve({drive.string()}, settings);
  // A header beyond the request limit is refused, not stored.
  const Response big = get("/api/current", {"X-Big: " + std::string(40000, 'a')});
  EXPECT_TRUE(big.status == 431 || big.status == 413 || big.status == 0) << big.status;
  // A flood of idle connections: the server takes no more than its bound,
  // and once they go it answers again.
  std::vector<int> flood;
  for (int i = 0; i < 40; ++i) flood.push_back(connectTo(server->port()));
  ASSERT_TRUE(waitFor([&] { return server->connections() == 8; }, briefly)) << server->connections();
  for (int i = 0; i < 20; ++i) {
    briefly();
    ASSERT_LE(server->connections(), 8u);
  }
  for (int fd : flood)
    if (fd >= 0) close(fd);
  EXPECT_TRUE(waitFor([&] { return get("/api/current").status == 200; }, briefly));
}

}  // namespace

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST_F(HttpApi, TlsWithACertificateAndAKey) {
  if (access("/usr/bin/openssl", X_OK) != 0 || access("/usr/bin/curl", X_OK) != 0)
    GTEST_SKIP() << "openssl or curl is not installed (Debian: openssl, curl)";
  const std::string file = create("RUN.KDT", "Zkouška");
  appendSamples(file, 0, 3);
  TestDirectory keys("keys");
  const std::string cert = (keys / "cert.pem").string(), key = (keys / "key.pem").string();
  run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout " + key + " -out " +
      cert + " 2>/dev/null");
  ASSERT_TRUE(std::filesystem::exists(cert));
  HttpSettings settings;
  settings.certFile = cert;
  settings.keyFile = key;
  settings.tokenFile = (keys / "token").string();
  std::ofstream(settings.tokenFile) << "tok\n";
  serve({drive.string()}, settings);
  const std::string base = "https://127.0.0.1:" + std::to_string(server->port());
  const std::string body = run("curl -s --max-time 10 -H 'Authorization: Bearer tok' --cacert " + cert + " " + base +
                               "/api/current");
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(json::parse(body)["newest"]["sample"], 3);
  // The one-time link's cookie goes over TLS only.
  const std::string head = run("curl -s -D - -o /dev/null --max-time 10 --cacert " + cert + " '" + base + "/?token=tok'");
  EXPECT_NE(head.find("Set-Cookie: kvor_token=tok; Path=/; HttpOnly; SameSite=Strict; Secure"), std::string::npos)
      << head;
  // Plain HTTP on the TLS port is not answered as HTTP.
  EXPECT_EQ(get("/api/current").status, 0);
}

TEST_F(HttpApi, AKeyWithoutACertificateIsRefused) {
  create("RUN.KDT", "Zkouška");
  HttpSettings settings;
  settings.keyFile = "/nonexistent/key.pem";
  settings.port = "0";
  HostWebSource source(HostWebSource::Settings{{drive.string()}, "", false});
  HttpServer server(settings, source);
  std::string reason;
  EXPECT_FALSE(server.start(reason));
  EXPECT_NE(reason.find("both"), std::string::npos) << reason;
}

}  // namespace
