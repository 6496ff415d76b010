/*
 * Runs the gateway on one thread: a pass gathers the descriptors and wake times of the parts,
 * sleeps in poll until the first of them, tells each owner what is ready and then ticks every
 * part. SignalPart brings SIGTERM and SIGINT into the same wait, so its stop flag is set between
 * two sleeps and the pass is finished before the loop ends.
 */
#include "gateway/host_loop.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool verboseLog = false;
}

int64_t gatewayNow_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void gatewaySetVerbose(bool verbose) {
  verboseLog = verbose;
}

void gatewayLog(const char* text) {
  fprintf(stderr, "kvor-gateway: %s\n", text);
}

void gatewayLogVerbose(const char* text) {
  if (verboseLog) gatewayLog(text);
}

bool gatewayRunPass(const std::vector<PollPart*>& parts, int64_t maxWait_ms) {
  std::vector<PollWish> wishes;
  std::vector<pollfd> fds;
  std::vector<PollPart*> owners;
  for (PollPart* part : parts) {
    const size_t before = wishes.size();
    part->wishes(wishes);
    for (size_t i = before; i < wishes.size(); ++i) {
      short events = 0;
      if (wishes[i].read) events |= POLLIN;
      if (wishes[i].write) events |= POLLOUT;
      fds.push_back({wishes[i].fd, events, 0});
      // Kept in step with fds, so that the same index gives the part to tell.
      owners.push_back(part);
    }
  }
  const int64_t now = gatewayNow_ms();
  int64_t wake = maxWait_ms < 0 ? -1 : now + maxWait_ms;
  for (PollPart* part : parts) {
    const int64_t at = part->wakeAt(now);
    if (at >= 0 && (wake < 0 || at < wake)) wake = at;
  }
  // At 5000 ms with a longest wait of 1000 and a part due at 5200, poll waits 200 ms. A time
  // already past gives 0, and no time at all gives -1, which waits for a descriptor only.
  const int timeout = wake < 0 ? -1 : wake <= now ? 0 : static_cast<int>(wake - now);
  const int n = poll(fds.data(), fds.size(), timeout);
  // After an interrupted wait nothing is handed out, but the parts still get their tick.
  if (n < 0 && errno != EINTR) return false;
  const int64_t after = gatewayNow_ms();
  for (size_t i = 0; n > 0 && i < fds.size(); ++i) {
    const short r = fds[i].revents;
    if (r == 0) continue;
    owners[i]->ready(fds[i].fd, (r & POLLIN) != 0, (r & POLLOUT) != 0,
                     (r & (POLLERR | POLLHUP | POLLNVAL)) != 0, after);
  }
  for (PollPart* part : parts) part->tick(after);
  return true;
}

void gatewayRunLoop(const std::vector<PollPart*>& parts, const bool& stop) {
  while (!stop)
    if (!gatewayRunPass(parts, -1)) break;
}

SignalPart::SignalPart() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // The signals must be blocked, or they would end the process instead of reaching the descriptor.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return;
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  // Writes to a vanished peer give EPIPE, never end the process.
  signal(SIGPIPE, SIG_IGN);
}

SignalPart::~SignalPart() {
  if (fd_ >= 0) close(fd_);
}

void SignalPart::wishes(std::vector<PollWish>& out) {
  if (fd_ >= 0) out.push_back({fd_, true, false});
}

void SignalPart::ready(int fd, bool readable, bool, bool, int64_t) {
  signalfd_siginfo info;
  if (fd == fd_ && readable && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    char line[64];
    snprintf(line, sizeof line, "signal %u: ending", info.ssi_signo);
    gatewayLog(line);
    stop = true;
  }
}
