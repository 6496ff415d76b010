#pragma once
// The gateway's one loop: poll() over what every part waits on, then each
// part's tick. A new service (say an HTTP server) is one more PollPart.

#include <cstdint>
#include <vector>

#include "gateway/poll_part.h"

/// Monotonic milliseconds.
int64_t gatewayNow_ms();
void gatewaySetVerbose(bool verbose);

/// One pass: waits (at most maxWait_ms, -1 = as the parts wish) for what
/// the parts wait on, hands out what is ready, ticks every part. False when
/// poll itself failed.
bool gatewayRunPass(const std::vector<PollPart*>& parts, int64_t maxWait_ms);
/// Runs until stop is set (by a part, e.g. on SIGTERM).
void gatewayRunLoop(const std::vector<PollPart*>& parts, const bool& stop);

/// SIGTERM and SIGINT as a descriptor: the loop ends in order after the pass
/// that sees one.
class SignalPart : public PollPart {
 public:
  SignalPart();
  ~SignalPart() override;
  bool ok() const { return fd_ >= 0; }
  bool stop = false;
  void wishes(std::vector<PollWish>& out) override;
  void ready(int fd, bool readable, bool writable, bool failed, int64_t now_ms) override;
  void tick(int64_t) override {}
  int64_t wakeAt(int64_t) override { return -1; }

 private:
  int fd_ = -1;
};
