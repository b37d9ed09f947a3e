/*
 * Implements Clock on the system's time by forwarding to absl, with a single instance shared by
 * the whole process.
 */
#include "util/time/clock.h"

#include "absl/log/log.h"
#include "absl/time/clock.h"

namespace util {
namespace {

class RealTimeClock final : public Clock {
 public:
  ~RealTimeClock() override { LOG(FATAL) << "RealTimeClock should never be destroyed"; }

  absl::Time TimeNow() override { return absl::Now(); }
  void Sleep(absl::Duration duration) override { absl::SleepFor(duration); }
  // A wakeup in the past gives a negative duration, for which SleepFor returns at once.
  void SleepUntil(absl::Time wakeup) override { Sleep(wakeup - TimeNow()); }

  bool AwaitWithDeadline(absl::Mutex* mutex, const absl::Condition& condition,
                         absl::Time deadline) override {
    return mutex->AwaitWithDeadline(condition, deadline);
  }
};

}  // namespace

Clock* Clock::RealClock() {
  // Allocated once, even if threads race here, and never deleted, so program exit does not run the
  // fatal destructor.
  static Clock* const clock = new RealTimeClock;
  return clock;
}

}  // namespace util
