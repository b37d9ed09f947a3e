/*
 * Serves waits on two time lines: wall-time calls go to the wall clock or straight to Abseil,
 * while a steady deadline is first turned into the time that remains and then waited out as a
 * timeout. TimeUntil does that conversion for the steady-deadline methods, taking the present from
 * SteadyNow.
 */
#include "util/time/steady_clock.h"

#include <cstdlib>

#include "absl/time/clock.h"

namespace tuvo {

// Both sides become absl::Duration before the subtraction because that type saturates. Subtracting
// the time points directly could overflow, as with TimePoint::min() and a positive present.
absl::Duration SteadyClock::TimeUntil(TimePoint deadline) {
  return absl::FromChrono(deadline.time_since_epoch()) -
         absl::FromChrono(SteadyNow().time_since_epoch());
}

RealTimeSteadyClock* RealTimeSteadyClock::Instance() {
  // A function-local static is initialised once even when threads race here. Holding only a
  // pointer means that no destructor runs at exit, which matters because the destructor aborts.
  static auto* const clock = new RealTimeSteadyClock(RealClock());
  return clock;
}

RealTimeSteadyClock::~RealTimeSteadyClock() { std::abort(); }

absl::Time RealTimeSteadyClock::TimeNow() { return wall_clock_->TimeNow(); }

void RealTimeSteadyClock::Sleep(absl::Duration duration) { absl::SleepFor(duration); }

void RealTimeSteadyClock::SleepUntil(absl::Time wakeup) { wall_clock_->SleepUntil(wakeup); }

bool RealTimeSteadyClock::AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                                            absl::Time deadline) {
  return wall_clock_->AwaitWithDeadline(mutex, condition, deadline);
}

// A deadline already past gives a negative duration, for which absl::SleepFor returns at once.
void RealTimeSteadyClock::SleepUntilSteady(TimePoint deadline) { Sleep(TimeUntil(deadline)); }

bool RealTimeSteadyClock::AwaitWithTimeout(absl::Mutex* mutex, const absl::Condition& condition,
                                           absl::Duration timeout) {
  return mutex->AwaitWithTimeout(condition, timeout);
}

bool RealTimeSteadyClock::AwaitWithSteadyDeadline(absl::Mutex* mutex,
                                                  const absl::Condition& condition,
                                                  TimePoint deadline) {
  return mutex->AwaitWithTimeout(condition, TimeUntil(deadline));
}

bool RealTimeSteadyClock::WaitWithTimeout(absl::CondVar* signal, absl::Mutex* mutex,
                                          absl::Duration timeout) {
  return signal->WaitWithTimeout(mutex, timeout);
}

bool RealTimeSteadyClock::WaitWithDeadline(absl::CondVar* signal, absl::Mutex* mutex,
                                           absl::Time deadline) {
  return signal->WaitWithDeadline(mutex, deadline);
}

bool RealTimeSteadyClock::WaitWithSteadyDeadline(absl::CondVar* signal, absl::Mutex* mutex,
                                                 TimePoint deadline) {
  return signal->WaitWithTimeout(mutex, TimeUntil(deadline));
}

}  // namespace tuvo
