#pragma once
// The file watch of the gateway: of the data files the paths name (files,
// and every .KDT in a directory, new ones included), the newest one, or the
// newest of the chosen measurement, followed record by record. When the
// followed file goes away or is no data file any more, its last values stay,
// marked stale, until it is back; where the paths name other files, the
// newest of them is taken up after a scan interval.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gateway/gateway_core.h"
#include "gateway/poll_part.h"

struct FollowSettings {
  std::vector<std::string> paths;
  std::string measurement;  // UTF-8; empty = the newest file whatever it holds
  bool polling = false;     // look at the files instead of inotify
};

class FollowPart : public PollPart {
 public:
  FollowPart(const FollowSettings& settings, GatewayCore& core);
  ~FollowPart() override;
  /// Every path must exist; the newest fitting file (if any yet) is read.
  bool start(std::string& reason);
  void wishes(std::vector<PollWish>& out) override;
  void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) override;
  void tick(int64_t now_ms) override;
  int64_t wakeAt(int64_t now_ms) override;
  const std::string& followed() const { return path_; }

 private:
  struct Follow;
  struct Candidate {
    std::string path;
    int64_t modified_ns = 0;
  };
  std::vector<Candidate> candidates();
  bool fits(const std::string& path, int64_t modified_ns);
  // takenUp: an older file in place of a lost one (see takeUpMeasurement).
  void follow(const std::string& path, int64_t modified_ns, bool takenUp);
  void lose(const char* what, const char* until);
  void step();

  FollowSettings settings_;
  GatewayCore& core_;
  std::unique_ptr<Follow> follow_;
  std::string path_;
  int64_t modified_ns_ = 0;
  bool firstFile_ = true;
  bool changed_ = false;
  bool lost_ = false;  // the followed file is gone or no data file now
  int64_t lostSince_ms_ = 0;
  int64_t now_ms_ = 0;
  int64_t nextScan_ms_ = 0;
  int64_t nextLook_ms_ = 0;
  struct Named {
    int64_t modified_ns;
    bool fits;
  };
  std::map<std::string, Named> named_;
};
