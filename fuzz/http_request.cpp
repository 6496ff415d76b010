// Arbitrary bytes as one browser-view request after the server has split it:
// the method, the path, the query arguments and the headers each on a line
// ("name=value" for arguments), against a small measurement. Every answer is
// one of the statuses the interface gives, and a JSON answer is balanced.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/processing.h"
#include "gateway/http_api.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class OneMeasurement : public WebSource {
 public:
  // Channels 0, 1 and 5 are configured while the rest keep their defaults, so answers have to deal
  // with gaps between the channels in use.
  OneMeasurement() {
    m_.id = "RUN.KDT";
    m_.live = true;
    DataRecords records;
    std::strcpy(records.configuration.measurement.measurementName, "Zkouska");
    for (int ch : {0, 1, 5}) {
      records.configuration.channels[ch].kind = CHANNEL_PHYSICAL;
      records.configuration.channels[ch].decimals = 2;
      std::strcpy(records.configuration.channels[ch].name, "K");
    }
    for (int i = 0; i < 300; ++i) {
      SampleRecord s = {};
      s.kind = RECORD_SAMPLE;
      // The low twelve bits hold i / 60 and i % 60, six bits each, so stamps rise without
      // repeating: i = 125 gives 2 and 5, and the last, 299, gives 4 and 59.
      s.stationStamp = (47u << 26) | (1u << 22) | (2u << 17) | (8u << 12) | (static_cast<uint32_t>(i / 60) << 6) |
                       static_cast<uint32_t>(i % 60);
      s.values[0] = static_cast<float>(i) / 3;
      // Samples 0, 4, 8 and so on carry the mark instead of a number, so both kinds of value reach
      // the answers.
      s.values[1] = i % 4 == 0 ? VALUE_HIGH_MARK : -static_cast<float>(i);
      records.samples.push_back(s);
    }
    NoteRecord n = {};
    n.kind = RECORD_NOTE;
    std::strcpy(n.text, "<b>");
    records.notes.push_back(n);
    m_.setRecords(std::move(records));
  }
  std::vector<const WebMeasurement*> list() override { return {&m_}; }
  const WebMeasurement* find(const std::string& id, std::string& reason) override {
    if (id == m_.id) return &m_;
    reason = "no such measurement";
    return nullptr;
  }
  std::string currentId() override { return m_.id; }

 private:
  WebMeasurement m_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OneMeasurement source;
  const std::string text(reinterpret_cast<const char*>(data), size);
  HttpRequest request;
  HttpConfig config;
  size_t at = 0;
  int line = 0;
  // The bound is inclusive: empty input still gives one empty method line, and "GET\n" gives an
  // empty path. Each pass moves at beyond end, so the loop ends.
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string part = text.substr(at, end - at);
    if (line == 0) {
      request.method = part;
    } else if (line == 1) {
      request.path = part;
    } else if (part.rfind("Accept: ", 0) == 0) {
      request.accept = part.substr(8);
    } else if (part.rfind("Authorization: ", 0) == 0) {
      request.authorization = part.substr(15);
      // The token is set only when the input brings credentials; other inputs run with the default
      // of HttpConfig.
      config.token = "secret";
    } else if (part.rfind("Cookie: ", 0) == 0) {
      request.cookie = part.substr(8);
      config.token = "secret";
    } else if (part.rfind("Last-Event-ID: ", 0) == 0) {
      request.lastEventId = part.substr(15);
    } else {
      const size_t eq = part.find('=');
      // Only the first '=' divides: "a=b=c" becomes "a" and "b=c". Without one, the whole line is
      // the name and the value is empty.
      request.query.push_back({part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1)});
    }
    ++line;
    at = end + 1;
  }
  HttpStreamCursor cursor;
  const HttpReply reply = httpAnswer(request, config, source, cursor);
  const int s = reply.status;
  check(s == 200 || s == 303 || s == 400 || s == 401 || s == 403 || s == 404 || s == 405);
  if (reply.type.rfind("application/json", 0) == 0) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < reply.body.size(); ++i) {
      const char c = reply.body[i];
      if (inString) {
        // The character after a backslash is skipped, so \" does not end the string and brackets
        // inside strings are never counted.
        if (c == '\\') ++i;
        else if (c == '"') inString = false;
        check(static_cast<unsigned char>(c) >= 0x20);
      } else if (c == '"') {
        inString = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        // Checked at each closing bracket, since "}{" would come back to depth 0 at the end.
        check(--depth >= 0);
      }
    }
    check(depth == 0 && !inString);
  }
  if (reply.stream) {
    std::string reason;
    const WebMeasurement* m = source.find(cursor.measurement, reason);
    check(m != nullptr);
    // The events are taken with a copy of the cursor, whose positions must stay within the
    // records.
    HttpStreamCursor c = cursor;
    httpStreamEvents(*m, c);
    check(c.samples <= m->records.samples.size() && c.notes <= m->records.notes.size());
  }
  return 0;
}
