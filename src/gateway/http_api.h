#pragma once
// The browser view without its sockets: a request in, the reply out. Every
// answer is read-only; the page, its script and the JSON/CSV interface of
// /api/ (written down in kvor-gateway(1)).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gateway/http_catalog.h"

struct HttpRequest {
  std::string method;
  std::string path;  // without the query
  /// Decoded query arguments in their order; a name without '=' has an empty value.
  std::vector<std::pair<std::string, std::string>> query;
  std::string accept;         // the Accept header
  std::string authorization;  // the Authorization header
  std::string cookie;         // the Cookie header
  std::string lastEventId;    // the Last-Event-ID header
  bool secure = false;        // came over TLS
};

struct HttpReply {
  int status = 200;
  std::string type;  // Content-Type
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// /api/stream: the host keeps the connection and feeds it events
  /// from stream on.
  bool stream = false;
};

/// Where an event stream stands in its measurement: what it has sent.
struct HttpStreamCursor {
  std::string measurement;
  uint64_t generation = 0;
  size_t samples = 0;
  size_t notes = 0;
  size_t calibrations = 0;
  bool started = false;  // the opening "measurement" event is out
};

constexpr size_t HTTP_POINTS_DEFAULT = 1000;
constexpr size_t HTTP_POINTS_MAX = 10000;
/// At most this many events are written to a stream in one go.
constexpr size_t HTTP_STREAM_BATCH = 256;
constexpr const char* HTTP_TOKEN_COOKIE = "kvor_token";

struct HttpConfig {
  /// Empty: no token asked for.
  std::string token;
};

/// Equal texts, in a time that depends on the expected one's length only.
bool httpTokenEqual(const std::string& expected, const std::string& given);
/// Whether the request carries the token (header "Authorization: Bearer",
/// or the cookie); always true without one.
bool httpAuthorized(const HttpRequest& request, const HttpConfig& config);

/// The whole answer to one request. stream replies come with the opening
/// cursor in cursor.
HttpReply httpAnswer(const HttpRequest& request, const HttpConfig& config, WebSource& source,
                     HttpStreamCursor& cursor);

/// The events of measurement m after cursor (at most HTTP_STREAM_BATCH),
/// cursor moved past them; empty when there are none. A measurement begun
/// anew in the file (another generation) gives a "measurement" event and
/// the cursor jumps to its end.
std::string httpStreamEvents(const WebMeasurement& m, HttpStreamCursor& cursor);

/// JSON of one sample: {"sample":N,"t":…,"time":…,"values":[…],"marks":[…]}
/// with the channels in use in channel order.
std::string httpSampleJson(const WebMeasurement& m, size_t index);
/// A query value as seconds: "2027-01-02T13:45:00" or whole seconds since
/// 1970; false for anything else.
bool httpParseTime(const std::string& text, int64_t& seconds);
