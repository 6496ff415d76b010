/*
 * Serves the browser view through libmicrohttpd, which runs inside the gateway's poll loop: wishes
 * hands out the daemon's epoll descriptor and tick lets the library work. A request passes from
 * onRequest through answer to httpAnswer, and the reply goes out either as a copied buffer or as a
 * stream whose bytes readStream gives on demand. A stream with nothing to send is suspended until
 * tick finds new records or a heartbeat is due, and wakeStreams resumes it. The library's
 * callbacks run on the loop's thread, so the streams and the source need no lock.
 */
#include "gateway/host_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "gateway/host_loop.h"
#include "gateway/host_modbus.h"
#include "gateway/host_secrets.h"

// One open event stream. The server's list owns it, while the library holds a plain pointer to it
// until streamFree runs. pending is the block of events being sent and offset the part of it
// already handed over. suspended mirrors the library's state, so that a connection is resumed only
// after it was suspended.
struct HttpServer::Stream {
  HttpServer* server = nullptr;
  MHD_Connection* connection = nullptr;
  HttpStreamCursor cursor;
  std::string pending;
  size_t offset = 0;
  bool suspended = false;
  bool heartbeat = false;
};

namespace {

// Must stay below idle_s (20 s by default), or a quiet stream could be silent for longer than a
// connection may be.
constexpr int64_t HEARTBEAT_MS = 15000;

MHD_Daemon* daemonOf(void* d) {
  return static_cast<MHD_Daemon*>(d);
}

// A message longer than 511 characters is cut. The library's line end is taken off because
// gatewayLog writes its own.
void logFromLibrary(void*, const char* format, va_list args) {
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  const size_t n = strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
  std::string text = "http: ";
  text += line;
  gatewayLogVerbose(text.c_str());
}

// An argument without a value ("?live") arrives with a null value and is kept as an empty string.
// Repeated keys are all kept, in the order they come. MHD_YES asks for the next one.
MHD_Result collectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* query = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  query->push_back({key ? key : "", value ? value : ""});
  return MHD_YES;
}

std::string header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return v ? v : "";
}

// The library's own position in the stream is ignored, since the stream keeps its offset within
// the pending block.
ssize_t streamReader(void* cls, uint64_t, char* buffer, size_t max) {
  auto* s = static_cast<HttpServer::Stream*>(cls);
  return s->server->readStream(*s, buffer, max);
}

// Runs when the library lets go of the response: the client left, the stream ended or the daemon
// stops. The pointer is dead afterwards.
void streamFree(void* cls) {
  auto* s = static_cast<HttpServer::Stream*>(cls);
  s->server->closeStream(s);
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, size_t* uploadSize, void** requestContext) {
  auto* server = static_cast<HttpServer*>(cls);
  // Nothing is read from a request body: the answer goes out on the first call.
  (void)uploadSize;
  (void)requestContext;
  HttpRequest request;
  request.method = method;
  request.path = url;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectArgument, &request.query);
  request.accept = header(connection, MHD_HTTP_HEADER_ACCEPT);
  request.authorization = header(connection, MHD_HTTP_HEADER_AUTHORIZATION);
  request.cookie = header(connection, MHD_HTTP_HEADER_COOKIE);
  request.lastEventId = header(connection, "Last-Event-ID");
  request.secure = server->tls();
  HttpStreamCursor cursor;
  const HttpReply reply = server->answer(request, cursor);

  MHD_Response* response = nullptr;
  if (reply.stream) {
    HttpServer::Stream* s = server->openStream(connection, cursor);
    // The length is unknown because a stream has no planned end; 4096 is the block size the
    // library asks for. The response now carries the stream, and streamFree gives it back when the
    // response is freed.
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, streamReader, s, streamFree);
  } else {
    // The reply is a local and is gone when this function returns, while the library may still be
    // sending, so the body has to be copied.
    response = MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                               MHD_RESPMEM_MUST_COPY);
  }
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(response, "Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; connect-src 'self'; "
                          "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
  for (const auto& [name, value] : reply.headers)
    MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result r = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  // Drops only this function's reference. A queued response lives on until it is sent; one that
  // could not be queued is freed here, its stream with it.
  MHD_destroy_response(response);
  return r;
}

}  // namespace

// Takes the Modbus parser for the same syntax. The address is filled in beforehand, so "8080"
// alone keeps the one in settings, while "[::1]:8080" gives "::1" and "8080". The parser's reason
// speaks of --modbus and is therefore replaced. On failure settings stays as it was.
bool httpParseListen(const std::string& text, HttpSettings& settings, std::string& reason) {
  ModbusSettings m;
  m.address = settings.address;
  if (!modbusParseListen(text, m, reason)) {
    reason = "takes [ADDR:]PORT with a port 1..65535 ([ADDR]:PORT for IPv6)";
    return false;
  }
  settings.address = m.address;
  settings.port = m.port;
  return true;
}

HttpServer::HttpServer(const HttpSettings& settings, HostWebSource& source)
    : settings_(settings), source_(source) {}

HttpServer::~HttpServer() {
  if (daemon_) {
    // Streams end with the daemon; their free callbacks run in MHD_stop_daemon.
    for (auto& s : streams_)
      if (s->suspended) {
        // The library does not allow a daemon to be stopped while connections are suspended.
        MHD_resume_connection(s->connection);
        s->suspended = false;
      }
    MHD_stop_daemon(daemonOf(daemon_));
  }
  // Still set only when start failed before the daemon took the socket over.
  if (listenFd_ >= 0) close(listenFd_);
}

bool HttpServer::readFiles(std::string& reason) {
  if (filesRead_) return true;
  // True when exactly one of the two is given; both or neither pass.
  if (settings_.certFile.empty() != settings_.keyFile.empty()) {
    reason = "--http-cert and --http-key go together: TLS needs both a certificate and a key";
    return false;
  }
  if (!settings_.tokenFile.empty()) {
    std::string text;
    if (!gatewayReadSecretFile("--http-token-file", settings_.tokenFile, text, reason)) return false;
    config_.token = gatewayFirstLine(text);
    // An empty token would look the same as no token file at all, so it is an error here.
    if (config_.token.empty()) {
      reason = "--http-token-file " + settings_.tokenFile + ": holds no token (its first line is empty)";
      return false;
    }
  }
  if (!settings_.certFile.empty() &&
      (!gatewayReadSecretFile("--http-cert", settings_.certFile, cert_, reason) ||
       !gatewayReadSecretFile("--http-key", settings_.keyFile, key_, reason)))
    return false;
  // Set only after every file was read, so a failed call can be repeated from the beginning.
  filesRead_ = true;
  return true;
}

bool HttpServer::start(std::string& reason) {
  if (!readFiles(reason)) return false;

  // Our own listening socket: the address as given, IPv4 or IPv6.
  sockaddr_storage addr{};
  socklen_t addrLength = 0;
  char* end = nullptr;
  const long port = strtol(settings_.port.c_str(), &end, 10);
  // The empty text needs its own test, because strtol makes 0 of it and 0 is a valid request for a
  // free port. The test of *end refuses text after the number, such as "80x".
  if (settings_.port.empty() || *end != 0 || port < 0 || port > 65535) {
    reason = "not a port: " + settings_.port;
    return false;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  // Only numeric addresses pass. A host name such as "localhost" fails both attempts and ends in
  // the error below.
  if (inet_pton(AF_INET, settings_.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    addrLength = sizeof *v4;
  } else if (inet_pton(AF_INET6, settings_.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    addrLength = sizeof *v6;
  } else {
    reason = "not an address: " + settings_.address;
    return false;
  }
  listenFd_ = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int one = 1;
  // The chain stops at the first call that fails, so errno belongs to that call. The socket stays
  // in listenFd_ on failure and the destructor closes it.
  if (listenFd_ < 0 || setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), addrLength) != 0 || listen(listenFd_, 64) != 0) {
    reason = "cannot listen on " + settings_.address + ":" + settings_.port + ": " + strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  // For port 0 the system picks the port, so the number is read back from the socket.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  boundPort_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                                : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);

  // No flag for a thread is given, so the library works only when tick calls MHD_run. Without
  // MHD_ALLOW_SUSPEND_RESUME the streams could not be suspended.
  unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (!cert_.empty()) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_LISTEN_SOCKET, listenFd_, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(settings_.maxClients), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(settings_.requestBytes), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(settings_.idle_s), nullptr},
  };
  if (!cert_.empty()) {
    // The library gets a pointer without a length, so the PEM text must end in a zero, as a
    // string's data() does.
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, cert_.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, key_.data()});
  }
  // The array is passed without its length; this entry ends it.
  options.push_back({MHD_OPTION_END, 0, nullptr});
  // The logger first, so that the library says nothing on its own.
  daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, onRequest, this, MHD_OPTION_EXTERNAL_LOGGER,
                             logFromLibrary, nullptr, MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  if (!daemon_) {
    reason = cert_.empty() ? "the HTTP server cannot start"
                           : "the HTTP server cannot start (certificate or key not usable)";
    return false;
  }
  listenFd_ = -1;  // the daemon closes it
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemonOf(daemon_), MHD_DAEMON_INFO_EPOLL_FD);
  epollFd_ = info ? info->epoll_fd : -1;
  if (epollFd_ < 0) {
    reason = "the HTTP server gives no descriptor to wait on";
    return false;
  }
  // A forced scan, so that the first request already finds the measurements.
  source_.update(gatewayNow_ms(), true);
  return true;
}

// A request for the list looks for new files at once instead of waiting for the next scan. Other
// paths are answered from what is known.
HttpReply HttpServer::answer(const HttpRequest& request, HttpStreamCursor& cursor) {
  if (request.path == "/api/measurements") source_.update(gatewayNow_ms(), true);
  return httpAnswer(request, config_, source_, cursor);
}

HttpServer::Stream* HttpServer::openStream(void* connection, const HttpStreamCursor& cursor) {
  auto s = std::make_unique<Stream>();
  s->server = this;
  s->connection = static_cast<MHD_Connection*>(connection);
  s->cursor = cursor;
  // The list holds pointers, so the stream's address stays the same while others come and go; the
  // library relies on that.
  streams_.push_back(std::move(s));
  return streams_.back().get();
}

void HttpServer::closeStream(Stream* s) {
  streams_.remove_if([&](const std::unique_ptr<Stream>& p) { return p.get() == s; });
}

// Copies the next piece of the pending block and makes a new block only when the old one is used
// up. A block of 10000 bytes with a max of 4096 goes out as 4096, 4096 and 1808. Returns 0 only
// after suspending the connection.
long HttpServer::readStream(Stream& s, char* buffer, size_t max) {
  if (s.offset >= s.pending.size()) {
    s.pending.clear();
    s.offset = 0;
    std::string reason;
    // Looked up by id for every block, because a scan may have removed the measurement since the
    // last one. The stream then ends.
    const WebMeasurement* m = source_.find(s.cursor.measurement, reason);
    if (!m) return MHD_CONTENT_READER_END_OF_STREAM;
    s.pending = httpStreamEvents(*m, s.cursor);
    // A line starting with a colon is a comment in an event stream, which browsers ignore. It is
    // sent only when there are no events, since events show just as well that the stream is alive.
    if (s.pending.empty() && s.heartbeat) s.pending = ":\n\n";
    s.heartbeat = false;
    if (s.pending.empty()) {
      // Returning 0 without suspending would make the library ask again at once, and the loop
      // would spin.
      MHD_suspend_connection(s.connection);
      s.suspended = true;
      return 0;
    }
  }
  const size_t n = std::min(max, s.pending.size() - s.offset);
  memcpy(buffer, s.pending.data() + s.offset, n);
  s.offset += n;
  return static_cast<long>(n);
}

// A stream still busy sending only gets the heartbeat mark and looks at it when its block is used
// up. A resumed connection calls readStream in a later MHD_run, not in here.
void HttpServer::wakeStreams(bool heartbeat) {
  for (auto& s : streams_) {
    if (heartbeat) s->heartbeat = true;
    if (s->suspended) {
      s->suspended = false;
      MHD_resume_connection(s->connection);
    }
  }
}

size_t HttpServer::connectionCount() const {
  if (!daemon_) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemonOf(daemon_), MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
  return info ? info->num_connections : 0;
}

// The epoll descriptor stands for the listening socket and all clients together. The source's
// descriptor is asked for anew in each pass, as it depends on the file followed.
void HttpServer::wishes(std::vector<PollWish>& out) {
  if (epollFd_ >= 0) out.push_back({epollFd_, true, false});
  const int follow = source_.descriptor();
  if (follow >= 0) out.push_back({follow, true, false});
}

// Nothing is noted for the epoll descriptor, because tick runs the library in every pass anyway.
void HttpServer::ready(int fd, bool, bool, bool, int64_t) {
  if (fd != epollFd_) followReady_ = true;
}

// The source comes first and MHD_run last, so that streams woken here can send the new records in
// the same pass.
void HttpServer::tick(int64_t now_ms) {
  if (!daemon_) return;
  const bool due = followReady_ || now_ms >= source_.dueAt();
  followReady_ = false;
  if (due && source_.update(now_ms, false)) wakeStreams(false);
  if (now_ms >= nextBeat_ms_) {
    // The first tick only sets the time: at 1000 ms the first heartbeat becomes due at 16000.
    // Counting from now_ms keeps late ticks from causing several beats in a row.
    if (nextBeat_ms_ != 0) wakeStreams(true);
    nextBeat_ms_ = now_ms + HEARTBEAT_MS;
  }
  MHD_run(daemonOf(daemon_));
}

// The earliest of the source's time, the heartbeat and the library's own timeout. At 5000 ms with
// a scan due at 5600, a beat at 16000 and a timeout of 200 ms it gives 5200. When the library has
// no timeout, the other two decide.
int64_t HttpServer::wakeAt(int64_t now_ms) {
  if (!daemon_) return -1;
  int64_t at = std::min(source_.dueAt(), nextBeat_ms_);
  MHD_UNSIGNED_LONG_LONG timeout = 0;
  if (MHD_get_timeout(daemonOf(daemon_), &timeout) == MHD_YES)
    at = std::min(at, now_ms + static_cast<int64_t>(timeout));
  return at;
}
