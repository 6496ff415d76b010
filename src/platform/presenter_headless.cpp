// The headless presenter: nothing is shown, and a wait sleeps on a condition
// variable until its time or until a key is fed from another thread.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/host_internal.h"
#include "platform/presenter.h"

namespace {

struct HeadlessWait {
  std::mutex lock;
  std::condition_variable wake;
  bool woken = false;
};

HeadlessWait headless;

bool headlessAvailable() {
  return true;
}

bool headlessCreate(int, std::string&) {
  return true;
}

void headlessNothing() {}

void headlessPresent(bool) {}

void headlessWait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> guard(headless.lock);
  headless.wake.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                         [] { return headless.woken; });
  headless.woken = false;
}

void headlessWake() {
  {
    std::lock_guard<std::mutex> guard(headless.lock);
    headless.woken = true;
  }
  headless.wake.notify_one();
}

uint64_t headlessDueMs() {
  return HOST_NO_DEADLINE;
}

}  // namespace

const Presenter HEADLESS_PRESENTER = {
    .name = "headless",
    .available = headlessAvailable,
    .create = headlessCreate,
    .destroy = headlessNothing,
    .present = headlessPresent,
    .pump = headlessNothing,
    .wait = headlessWait,
    .wake = headlessWake,
    .dueMs = headlessDueMs,
};
