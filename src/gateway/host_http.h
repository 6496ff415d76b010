#pragma once
// The browser view's host side: the measurements under the gateway's paths
// (the newest one followed as it grows, the others read when asked for),
// and the HTTP server (libmicrohttpd, driven from the gateway's poll loop
// through its epoll descriptor, no threads of its own).

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data_follow.h"
#include "gateway/http_api.h"
#include "gateway/http_catalog.h"
#include "gateway/poll_part.h"

struct HttpSettings {
  std::string address = "127.0.0.1";
  std::string port;
  /// The token's file (its first line); empty: no token.
  std::string tokenFile;
  /// PEM files; both or neither.
  std::string certFile;
  std::string keyFile;
  size_t maxClients = 128;
  /// Bytes of one request's line and headers.
  size_t requestBytes = 16384;
  /// Seconds a connection may stay silent (streams get a comment line more often).
  unsigned idle_s = 20;
};

/// "[ADDR:]PORT" (an IPv6 address in brackets); false with a reason.
bool httpParseListen(const std::string& text, HttpSettings& settings, std::string& reason);

/// The data files under the gateway's paths as measurements.
class HostWebSource : public WebSource {
 public:
  struct Settings {
    std::vector<std::string> paths;
    /// Only files of this measurement (UTF-8 name) count as current.
    std::string measurementName;
    bool polling = false;
  };
  explicit HostWebSource(const Settings& settings);
  std::vector<const WebMeasurement*> list() override;
  const WebMeasurement* find(const std::string& id, std::string& reason) override;
  std::string currentId() override;

  /// The follower's descriptor (-1 while polling or while nothing is followed).
  int descriptor() const;
  /// Looks for new files (at most once a second unless forced) and reads
  /// what the followed file gained; true when records arrived.
  bool update(int64_t now_ms, bool force);
  /// The latest time the next update is due.
  int64_t dueAt() const;

 private:
  struct Entry {
    std::unique_ptr<WebMeasurement> m;
    int64_t modified_ns = 0;
    int64_t size = -1;
    int64_t used_ms = 0;  // for dropping the records of old files
    bool seen = false;
  };
  void scan(int64_t now_ms);
  bool readHeader(Entry& e);
  bool loadWhole(Entry& e, std::string& reason);
  void follow(Entry* e);
  void trim();

  Settings settings_;
  std::vector<Entry> entries_;  // by age of the file, newest last
  std::string followedPath_;
  DataFollower follower_;
  bool following_ = false;
  bool lost_ = false;  // the followed file is gone or no data file now
  int64_t nextScan_ms_ = 0;
  int64_t now_ms_ = 0;
};

class HttpServer : public PollPart {
 public:
  HttpServer(const HttpSettings& settings, HostWebSource& source);
  ~HttpServer() override;
  /// Reads the token, certificate and key files (start does, if not done
  /// yet); false with the option, the path and the reason.
  bool readFiles(std::string& reason);
  bool start(std::string& reason);
  /// The port bound (a port of 0 asks for a free one).
  int port() const { return boundPort_; }
  size_t streamCount() const { return streams_.size(); }
  bool tls() const { return !cert_.empty(); }
  /// Connections open now, streams included.
  size_t connectionCount() const;

  void wishes(std::vector<PollWish>& out) override;
  void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) override;
  void tick(int64_t now_ms) override;
  int64_t wakeAt(int64_t now_ms) override;

  // For the library's callbacks.
  struct Stream;
  HttpReply answer(const HttpRequest& request, HttpStreamCursor& cursor);
  Stream* openStream(void* connection, const HttpStreamCursor& cursor);
  long readStream(Stream& s, char* buffer, size_t max);
  void closeStream(Stream* s);

 private:
  void wakeStreams(bool heartbeat);

  HttpSettings settings_;
  HostWebSource& source_;
  HttpConfig config_;
  std::string cert_, key_;
  bool filesRead_ = false;
  void* daemon_ = nullptr;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int boundPort_ = 0;
  std::list<std::unique_ptr<Stream>> streams_;
  int64_t nextBeat_ms_ = 0;
  bool followReady_ = false;
};
