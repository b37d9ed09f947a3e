#pragma once

#include <chrono>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"

namespace tuvo {

// A wall clock with a second time line, which never goes back and whose origin means nothing.
// Timeouts are measured on that one. Thread-safe.
class SteadyClock : public util::Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual TimePoint SteadyNow() = 0;
  virtual void SleepUntilSteady(TimePoint deadline) = 0;

  // As AwaitWithDeadline.
  virtual bool AwaitWithTimeout(absl::Mutex* mutex, const absl::Condition& condition,
                                absl::Duration timeout) ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;
  virtual bool AwaitWithSteadyDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                                       TimePoint deadline) ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;

  // These release `mutex` until `signal` is signalled or the time runs out. Unlike the above, they
  // return true when the time ran out. The caller checks its predicate again either way.
  virtual bool WaitWithTimeout(absl::CondVar* signal, absl::Mutex* mutex, absl::Duration timeout)
      ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;
  virtual bool WaitWithDeadline(absl::CondVar* signal, absl::Mutex* mutex, absl::Time deadline)
      ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;
  virtual bool WaitWithSteadyDeadline(absl::CondVar* signal, absl::Mutex* mutex, TimePoint deadline)
      ABSL_SHARED_LOCKS_REQUIRED(mutex) = 0;

 protected:
  // Negative once `deadline` has passed. Does not overflow, whatever the deadline.
  absl::Duration TimeUntil(TimePoint deadline);
};

// The system's steady clock, with util::Clock::RealClock() as its wall clock.
class RealTimeSteadyClock final : public SteadyClock {
 public:
  // The one instance. It is never destroyed.
  static RealTimeSteadyClock* Instance();

  ~RealTimeSteadyClock() override;

  absl::Time TimeNow() override;
  void Sleep(absl::Duration duration) override;
  void SleepUntil(absl::Time wakeup) override;
  bool AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                         absl::Time deadline) override ABSL_SHARED_LOCKS_REQUIRED(mutex);

  TimePoint SteadyNow() override;
  void SleepUntilSteady(TimePoint deadline) override;
  bool AwaitWithTimeout(absl::Mutex* mutex, const absl::Condition& condition,
                        absl::Duration timeout) override;
  bool AwaitWithSteadyDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                               TimePoint deadline) override;
  bool WaitWithTimeout(absl::CondVar* signal, absl::Mutex* mutex, absl::Duration timeout) override;
  bool WaitWithDeadline(absl::CondVar* signal, absl::Mutex* mutex, absl::Time deadline) override;
  bool WaitWithSteadyDeadline(absl::CondVar* signal, absl::Mutex* mutex,
                              TimePoint deadline) override;

 private:
  explicit RealTimeSteadyClock(util::Clock* wall_clock) : wall_clock_(wall_clock) {}

  util::Clock* const wall_clock_;
};

}  // namespace tuvo
