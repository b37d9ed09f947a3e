#pragma once

#include <atomic>
#include <cstdint>

namespace vek::port {

// A counting semaphore that stays in user space unless a thread must block. Thread-safe.
//
// If the system semaphore could not be made, Post and Wait fail (return false) only when they would
// need it.
class Semaphore {
 public:
  Semaphore() : Semaphore(0) {}
  explicit Semaphore(int32_t initial_count);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  ~Semaphore();

  // Makes one unit available, waking one blocked thread if there is one.
  bool Post();

  // Takes a unit only if one is available at once.
  bool TryWait();

  // Takes a unit, blocking for as long as it takes.
  bool Wait();

  // How many threads are blocked in Wait(), or about to block there, now.
  int32_t BlockedThreads() const;

 private:
  // Positive: units available. Negative: how many threads have committed to blocking.
  std::atomic<int32_t> count_;
  void* const kernel_semaphore_;
};

}  // namespace vek::port
