/*
 * Simulates time for waiting threads. A wait puts a Waiter on its own stack, enlists a pointer to
 * it in `waiters_` and blocks on the caller's mutex; moving the time takes the due waiters off the
 * list, then marks and wakes them one by one. Two kinds of mutex are involved: `mutex_` guards the
 * times and the list, the caller's mutex guards `timed_out`. A waiter must pass through Dismiss
 * before it goes out of scope, because the waking thread may still hold its address.
 */
#include "util/time/fake_clock.h"

#include "absl/log/check.h"

namespace util {

struct FakeClock::Waiter {
  Deadline deadline;
  absl::Mutex* mutex;
  absl::CondVar* signal = nullptr;
  bool timed_out = false;  // Guarded by `mutex`.
};

void FakeClock::Advance(absl::Duration duration) {
  CHECK_GE(duration, absl::ZeroDuration());
  {
    const absl::MutexLock lock(&mutex_);
    wall_time_ += duration;
    steady_time_ += duration;
  }
  WakeDueWaiters();
}

void FakeClock::SetWallTime(absl::Time time) {
  {
    const absl::MutexLock lock(&mutex_);
    wall_time_ = time;
  }
  WakeDueWaiters();
}

void FakeClock::AwaitWaiters(size_t count) {
  // Due waiters leave the list before Advance or SetWallTime returns, so a call after either
  // counts only waits that are still pending.
  const auto enough = [&]() ABSL_SHARED_LOCKS_REQUIRED(mutex_) { return waiters_.size() >= count; };
  const absl::MutexLock lock(&mutex_, absl::Condition(&enough));
}

absl::Time FakeClock::TimeNow() {
  const absl::MutexLock lock(&mutex_);
  return wall_time_;
}

FakeClock::TimePoint FakeClock::SteadyNow() {
  const absl::MutexLock lock(&mutex_);
  return TimePoint(absl::ToChronoNanoseconds(steady_time_));
}

// Measured on the steady line, so SetWallTime neither shortens nor prolongs the sleep.
void FakeClock::Sleep(absl::Duration duration) { SleepUntil(After(duration)); }

void FakeClock::SleepUntil(absl::Time wakeup) { SleepUntil(Deadline{.wall = wakeup}); }

void FakeClock::SleepUntilSteady(TimePoint deadline) { SleepUntil(At(deadline)); }

bool FakeClock::AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                                  absl::Time deadline) {
  return Await(mutex, condition, {.wall = deadline});
}

bool FakeClock::AwaitWithTimeout(absl::Mutex* mutex, const absl::Condition& condition,
                                 absl::Duration timeout) {
  return Await(mutex, condition, After(timeout));
}

bool FakeClock::AwaitWithSteadyDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                                        TimePoint deadline) {
  return Await(mutex, condition, At(deadline));
}

bool FakeClock::WaitWithTimeout(absl::CondVar* signal, absl::Mutex* mutex, absl::Duration timeout) {
  return Wait(signal, mutex, After(timeout));
}

bool FakeClock::WaitWithDeadline(absl::CondVar* signal, absl::Mutex* mutex, absl::Time deadline) {
  return Wait(signal, mutex, {.wall = deadline});
}

bool FakeClock::WaitWithSteadyDeadline(absl::CondVar* signal, absl::Mutex* mutex,
                                       TimePoint deadline) {
  return Wait(signal, mutex, At(deadline));
}

FakeClock::Deadline FakeClock::After(absl::Duration timeout) {
  const absl::MutexLock lock(&mutex_);
  // With the steady time at its initial hour, a timeout of 60 s gives a deadline of 3660 s. The
  // wall part stays infinite and so does not end the wait.
  return {.steady = steady_time_ + timeout};
}

FakeClock::Deadline FakeClock::At(TimePoint time) {
  return {.steady = absl::FromChrono(time.time_since_epoch())};
}

bool FakeClock::HasPassed(Deadline deadline) const {
  return wall_time_ >= deadline.wall || steady_time_ >= deadline.steady;
}

void FakeClock::SleepUntil(Deadline deadline) {
  absl::Mutex mutex;
  const absl::MutexLock lock(&mutex);
  // The condition never holds, so only the deadline can end the wait. The mutex is local because
  // no other state is involved.
  const bool never = false;
  Await(&mutex, absl::Condition(&never), deadline);
}

bool FakeClock::Await(absl::Mutex* mutex, const absl::Condition& condition, Deadline deadline) {
  // Checked before the deadline, so a condition that holds gives true even when the time is long
  // past.
  if (condition.Eval()) return true;
  Waiter waiter{.deadline = deadline, .mutex = mutex};
  if (!Enlist(waiter)) return false;
  // absl evaluates this again when another thread releases the mutex, so WakeDueWaiters needs no
  // signal here: setting `timed_out` under that mutex is enough.
  const auto over = [&] { return waiter.timed_out || condition.Eval(); };
  mutex->Await(absl::Condition(&over));
  Dismiss(waiter);
  // Evaluated afresh, since the condition may hold at the moment of the timeout, and Dismiss may
  // have released the mutex in between.
  return condition.Eval();
}

bool FakeClock::Wait(absl::CondVar* signal, absl::Mutex* mutex, Deadline deadline) {
  Waiter waiter{.deadline = deadline, .mutex = mutex, .signal = signal};
  if (!Enlist(waiter)) return true;
  signal->Wait(mutex);
  Dismiss(waiter);
  // Read after Dismiss, which settles the race: a waiter still on the list was woken by a signal
  // or for no reason and yields false, one already taken off yields true.
  return waiter.timed_out;
}

bool FakeClock::Enlist(Waiter& waiter) {
  const absl::MutexLock lock(&mutex_);
  // Check and insertion share one lock. Were it released between them, an Advance could slip in,
  // miss this waiter and leave it asleep past its deadline.
  if (HasPassed(waiter.deadline)) return false;
  waiters_.push_back(&waiter);
  return true;
}

void FakeClock::Dismiss(Waiter& waiter) {
  {
    const absl::MutexLock lock(&mutex_);
    // Still on the list means no waking thread has picked it up, so the waiter may go out of scope
    // at once.
    if (std::erase(waiters_, &waiter) > 0) return;
  }
  // Another thread has found it due, and may not have touched it yet. It has to live until then.
  waiter.mutex->Await(absl::Condition(&waiter.timed_out));
}

void FakeClock::WakeDueWaiters() {
  std::vector<Waiter*> due;
  {
    const absl::MutexLock lock(&mutex_);
    for (Waiter* waiter : waiters_) {
      if (HasPassed(waiter->deadline)) due.push_back(waiter);
    }
    // Removed under the same lock that found them due; Dismiss relies on this to tell whether a
    // waking thread holds the pointer.
    for (Waiter* waiter : due) std::erase(waiters_, waiter);
  }
  // Waiters take our mutex while they hold theirs, so theirs is never taken under ours.
  for (Waiter* waiter : due) {
    const absl::MutexLock lock(waiter->mutex);
    waiter->timed_out = true;
    // SignalAll, since Signal might wake a different thread on the same CondVar. Others that are
    // not due wake too, and their Wait returns false. Once the lock is released the waiter may be
    // gone, so it is not touched after this.
    if (waiter->signal != nullptr) waiter->signal->SignalAll();
  }
}

}  // namespace util
