/*
 * Exercises the system clocks through the steady clock's interface, using real threads and real
 * time. The deadlines are either long past or infinite, so the results do not depend on how fast
 * the machine is; a broken wait shows up as a hang.
 */
#include "util/time/clock.h"

#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "util/time/steady_clock.h"

namespace util {
namespace {

using TimePoint = tuvo::SteadyClock::TimePoint;

// The steady clock forwards to the wall clock, so these tests cover both.
class RealClockTest : public ::testing::Test {
 protected:
  tuvo::SteadyClock& clock_ = *tuvo::RealTimeSteadyClock::Instance();
  absl::Mutex mutex_;
  absl::CondVar signal_;
  bool flag_ = false;
  const absl::Condition flag_is_set_{&flag_};
};

TEST_F(RealClockTest, DoesNotWaitForThePast) {
  clock_.Sleep(-absl::Hours(1));
  clock_.SleepUntil(absl::InfinitePast());
  clock_.SleepUntilSteady(TimePoint::min());

  const absl::MutexLock lock(&mutex_);
  EXPECT_FALSE(clock_.AwaitWithDeadline(&mutex_, flag_is_set_, absl::InfinitePast()));
  EXPECT_FALSE(clock_.AwaitWithTimeout(&mutex_, flag_is_set_, -absl::Hours(1)));
  EXPECT_FALSE(clock_.AwaitWithSteadyDeadline(&mutex_, flag_is_set_, TimePoint::min()));
  // The Wait calls return true for a timeout, whereas the Await calls above return whether the
  // condition holds, hence the opposite expectations.
  EXPECT_TRUE(clock_.WaitWithDeadline(&signal_, &mutex_, absl::InfinitePast()));
  EXPECT_TRUE(clock_.WaitWithTimeout(&signal_, &mutex_, -absl::Hours(1)));
  EXPECT_TRUE(clock_.WaitWithSteadyDeadline(&signal_, &mutex_, TimePoint::min()));
  flag_ = true;
  // A condition that already holds wins over a deadline that has passed.
  EXPECT_TRUE(clock_.AwaitWithDeadline(&mutex_, flag_is_set_, absl::InfinitePast()));
}

TEST_F(RealClockTest, WaitsUntilTheConditionHolds) {
  const auto set_flag = [&] {
    const absl::MutexLock lock(&mutex_);
    flag_ = true;
  };
  // Taken before the threads start, so neither can set the flag until an Await releases the mutex.
  // The joins at scope end run with the mutex still held, which cannot deadlock: both threads have
  // by then finished their locked section.
  const absl::MutexLock lock(&mutex_);

  const std::jthread first(set_flag);
  EXPECT_TRUE(clock_.AwaitWithDeadline(&mutex_, flag_is_set_, absl::InfiniteFuture()));
  flag_ = false;
  const std::jthread second(set_flag);
  EXPECT_TRUE(clock_.AwaitWithSteadyDeadline(&mutex_, flag_is_set_, TimePoint::max()));
}

TEST(RealClockDeathTest, MustNotBeDestroyed) {
  // The deletion happens in the death test's child process, so the shared clock of this process
  // survives.
  EXPECT_DEATH(delete Clock::RealClock(), "RealTimeClock should never be destroyed");
}

}  // namespace
}  // namespace util
