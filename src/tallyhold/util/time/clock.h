#pragma once

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"

namespace util {

// The wall clock. Whatever reads the time or waits for a deadline is handed one of these, so that a
// test can hand it a FakeClock instead. Thread-safe.
class Clock {
 public:
  // The system's clock. It is never destroyed.
  static Clock* RealClock();

  virtual ~Clock() = default;

  virtual absl::Time TimeNow() = 0;

  // Both return at once when there is no time left to sleep.
  virtual void Sleep(absl::Duration duration) = 0;
  virtual void SleepUntil(absl::Time wakeup) = 0;

  // Releases `mutex` until `condition` holds or `deadline` passes, and returns whether `condition`
  // holds. It may depend only on what `mutex` guards. If it holds already, `mutex` is not released.
  virtual bool AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                                 absl::Time deadline) ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;
};

}  // namespace util
