#pragma once

#include <cstddef>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/steady_clock.h"

namespace util {

// A wall and steady clock for tests, which moves only when it is told to. Thread-safe. It must
// outlive the threads that wait on it.
//
// To take a thread that works once a minute through one round:
//
//   clock.AwaitWaiters();             // It has chosen its deadline.
//   clock.Advance(absl::Minutes(1));
//   clock.AwaitWaiters();             // It has done its work, and waits again.
class FakeClock final : public tuvo::SteadyClock {
 public:
  static constexpr absl::Time kDefaultStart = absl::FromUnixSeconds(1'700'000'000);

  explicit FakeClock(absl::Time start = kDefaultStart) : wall_time_(start) {}

  // Both end the waits whose time has come, and lock the mutex of each for that: the caller must
  // hold none of them. Advance moves both time lines forward. SetWallTime moves only the wall time,
  // in either direction, as a user who sets the system's clock does.
  void Advance(absl::Duration duration) ABSL_LOCKS_EXCLUDED(mutex_);
  void SetWallTime(absl::Time time) ABSL_LOCKS_EXCLUDED(mutex_);

  // Blocks until at least `count` threads sleep or wait for a time that has not come.
  void AwaitWaiters(size_t count = 1) ABSL_LOCKS_EXCLUDED(mutex_);

  absl::Time TimeNow() override;
  void Sleep(absl::Duration duration) override;
  void SleepUntil(absl::Time wakeup) override;
  bool AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                         absl::Time deadline) override;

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
  // It has passed when either time line reaches it.
  struct Deadline {
    absl::Time wall = absl::InfiniteFuture();
    absl::Duration steady = absl::InfiniteDuration();
  };
  struct Waiter;

  Deadline After(absl::Duration timeout);
  static Deadline At(TimePoint time);
  bool HasPassed(Deadline deadline) const ABSL_SHARED_LOCKS_REQUIRED(mutex_);

  void SleepUntil(Deadline deadline);
  bool Await(absl::Mutex* mutex, const absl::Condition& condition, Deadline deadline);
  bool Wait(absl::CondVar* signal, absl::Mutex* mutex, Deadline deadline);

  // Returns false, without enlisting `waiter`, if its deadline has passed.
  bool Enlist(Waiter& waiter);
  void Dismiss(Waiter& waiter);
  void WakeDueWaiters();

  absl::Mutex mutex_;
  absl::Time wall_time_ ABSL_GUARDED_BY(mutex_);
  // Not zero, so that a time point which was never set stands out.
  absl::Duration steady_time_ ABSL_GUARDED_BY(mutex_) = absl::Hours(1);
  std::vector<Waiter*> waiters_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace util
