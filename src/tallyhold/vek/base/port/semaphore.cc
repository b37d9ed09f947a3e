#include "vek/base/port/semaphore.h"

#include <algorithm>

#include "vek/base/port/kernel_semaphore.h"

namespace vek::port {
namespace {

// How often Wait looks for a unit in user space before it commits to blocking.
constexpr int kSpinPasses = 2;

}  // namespace

Semaphore::Semaphore(int32_t initial_count)
    : count_(initial_count), kernel_semaphore_(internal::CreateKernelSemaphore()) {}

Semaphore::~Semaphore() { internal::DestroyKernelSemaphore(kernel_semaphore_); }

bool Semaphore::Post() {
  if (count_.fetch_add(1, std::memory_order_release) + 1 > 0) return true;
  return internal::ReleaseKernelSemaphore(kernel_semaphore_);
}

bool Semaphore::TryWait() {
  int32_t count = count_.load(std::memory_order_relaxed);
  while (count > 0) {
    if (count_.compare_exchange_weak(count, count - 1, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool Semaphore::Wait() {
  for (int pass = 0; pass < kSpinPasses; ++pass) {
    if (TryWait()) return true;
  }
  if (count_.fetch_sub(1, std::memory_order_acquire) > 0) return true;
  if (internal::WaitForKernelSemaphore(kernel_semaphore_)) return true;
  // We are no longer among the blocked threads.
  count_.fetch_add(1, std::memory_order_relaxed);
  return false;
}

int32_t Semaphore::BlockedThreads() const {
  return std::max(0, -count_.load(std::memory_order_acquire));
}

}  // namespace vek::port
