#pragma once

#include <cstdint>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/port/semaphore.h"

namespace vek::base {

// Many readers or one writer. Thread-safe; neither side is reentrant.
//
// The readers as a group hold one permit, which a writer must take to write. A writer waits, with
// the mutex let go, until the last reader is out; it then keeps the mutex until it is done, so no
// reader starts while it writes. Readers that keep overlapping can hold a writer off indefinitely.
class ABSL_LOCKABLE ReadWriteLock {
 public:
  void LockForRead() ABSL_SHARED_LOCK_FUNCTION();
  void UnlockForRead() ABSL_UNLOCK_FUNCTION();
  void LockForWrite() ABSL_EXCLUSIVE_LOCK_FUNCTION();
  void UnlockForWrite() ABSL_UNLOCK_FUNCTION();

 private:
  absl::Mutex mutex_;
  int32_t readers_ ABSL_GUARDED_BY(mutex_) = 0;
  port::Semaphore permit_{1};
};

class ABSL_SCOPED_LOCKABLE ReadLock {
 public:
  explicit ReadLock(ReadWriteLock* lock) ABSL_SHARED_LOCK_FUNCTION(lock) : lock_(lock) {
    lock_->LockForRead();
  }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
  ~ReadLock() ABSL_UNLOCK_FUNCTION() { lock_->UnlockForRead(); }

 private:
  ReadWriteLock* const lock_;
};

class ABSL_SCOPED_LOCKABLE WriteLock {
 public:
  explicit WriteLock(ReadWriteLock* lock) ABSL_EXCLUSIVE_LOCK_FUNCTION(lock) : lock_(lock) {
    lock_->LockForWrite();
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock() ABSL_UNLOCK_FUNCTION() { lock_->UnlockForWrite(); }

 private:
  ReadWriteLock* const lock_;
};

}  // namespace vek::base
