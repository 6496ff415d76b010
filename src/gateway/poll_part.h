#pragma once
// One piece of the gateway's single poll loop: the file watch, the MQTT
// client, the Modbus server (and whatever joins them) each say which
// descriptors they wait on and when they want to be called back.

#include <cstdint>
#include <vector>

struct PollWish {
  int fd;
  bool read;
  bool write;
};

class PollPart {
 public:
  virtual ~PollPart() = default;
  /// Descriptors to wait on in this pass.
  virtual void wishes(std::vector<PollWish>& out) = 0;
  /// One of them is ready (or failed: hang-up or error).
  virtual void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) = 0;
  /// Called every pass after the ready calls: timers, retries, new work.
  virtual void tick(int64_t now_ms) = 0;
  /// The latest time (monotonic ms) the loop may sleep to; -1 = no wish.
  virtual int64_t wakeAt(int64_t now_ms) = 0;
};

/// A line for the log (stderr); verbose lines only with --verbose.
void gatewayLog(const char* text);
void gatewayLogVerbose(const char* text);
