#include "vek/base/spin_lock.h"

#include "vek/base/port/yield.h"

namespace vek::base {
namespace {

// Past this many failed tries the holder is likely descheduled, so we let it run.
constexpr int kTriesBeforeYielding = 1000;

}  // namespace

void SpinLock::Lock() {
  for (int failures = 0;; ++failures) {
    if (failures > kTriesBeforeYielding) port::YieldToAnotherThread();
    int32_t expected = 0;
    if (word_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      return;
    }
  }
}

void SpinLock::Unlock() { word_.store(0, std::memory_order_release); }

}  // namespace vek::base
