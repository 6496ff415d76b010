/*
 * Records SIGTERM and SIGINT in a flag to be polled; with SIGPIPE ignored, writing to a closed
 * pipe fails with EPIPE instead.
 */
#include <signal.h>

#include "export/export_signals.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStop(int) {
  stopRequested = 1;
}

}  // namespace

void exportCatchStopSignals() {
  struct sigaction a = {};
  a.sa_handler = onStop;
  sigemptyset(&a.sa_mask);
  sigaction(SIGTERM, &a, nullptr);
  sigaction(SIGINT, &a, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool exportStopRequested() {
  return stopRequested != 0;
}
