/*
 * Declares a lock held in one atomic word and a holder that keeps it locked for the length of a
 * scope, both annotated for Clang's thread-safety analysis.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "absl/base/thread_annotations.h"

namespace vek::base {

// A lock for a few instructions' worth of work. Thread-safe; not reentrant.
class ABSL_LOCKABLE YieldingSpinLock {
 public:
  void Lock() ABSL_EXCLUSIVE_LOCK_FUNCTION();
  void Unlock() ABSL_UNLOCK_FUNCTION();

 private:
  std::atomic<int32_t> word_ = 0;
};

class ABSL_SCOPED_LOCKABLE YieldingSpinLockHolder {
 public:
  explicit YieldingSpinLockHolder(YieldingSpinLock* lock) ABSL_EXCLUSIVE_LOCK_FUNCTION(lock)
      : lock_(lock) {
    lock_->Lock();
  }
  // A copy would unlock the same lock a second time.
  YieldingSpinLockHolder(const YieldingSpinLockHolder&) = delete;
  YieldingSpinLockHolder& operator=(const YieldingSpinLockHolder&) = delete;
  ~YieldingSpinLockHolder() ABSL_UNLOCK_FUNCTION() { lock_->Unlock(); }

 private:
  YieldingSpinLock* const lock_;
};

}  // namespace vek::base
