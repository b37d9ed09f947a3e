#include "vek/base/read_write_lock.h"

namespace vek::base {

// The analysis cannot follow a lock whose sides are held by different threads in turn.

void ReadWriteLock::LockForRead() ABSL_NO_THREAD_SAFETY_ANALYSIS {
  const absl::MutexLock lock(&mutex_);
  if (readers_++ == 0) permit_.Wait();
}

void ReadWriteLock::UnlockForRead() ABSL_NO_THREAD_SAFETY_ANALYSIS {
  const absl::MutexLock lock(&mutex_);
  if (--readers_ == 0) permit_.Post();
}

void ReadWriteLock::LockForWrite() ABSL_NO_THREAD_SAFETY_ANALYSIS {
  // Held until UnlockForWrite, so that no reader starts meanwhile.
  mutex_.Lock();
  // The last reader posts the permit under the mutex, so wait for it with the mutex let go.
  mutex_.Await(absl::Condition(+[](int32_t* readers) { return *readers == 0; }, &readers_));
  permit_.Wait();
}

void ReadWriteLock::UnlockForWrite() ABSL_NO_THREAD_SAFETY_ANALYSIS {
  permit_.Post();
  mutex_.Unlock();
}

}  // namespace vek::base
