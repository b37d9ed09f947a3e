/*
 * Runs real threads against a FakeClock and uses AwaitWaiters as the handshake: time moves only
 * once the threads are known to be waiting, which makes the outcome independent of scheduling.
 */
#include "util/time/fake_clock.h"

#include <chrono>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace util {
namespace {

TEST(FakeClockTest, EndsEachWaitWhenItsOwnTimeLineGetsThere) {
  FakeClock clock;
  const FakeClock::TimePoint start = clock.SteadyNow();
  std::jthread on_wall([&] { clock.SleepUntil(FakeClock::kDefaultStart + absl::Minutes(1)); });
  std::jthread on_steady([&] {
    absl::Mutex mutex;
    absl::CondVar signal;
    const absl::MutexLock lock(&mutex);
    EXPECT_TRUE(clock.WaitWithTimeout(&signal, &mutex, absl::Minutes(1)));
  });
  clock.AwaitWaiters(2);

  clock.Advance(absl::Seconds(59));
  // Had either wait ended at 59 s, it would be off the list and this would block.
  clock.AwaitWaiters(2);
  // Moves the wall line alone; the steady line stays at 59 s, so the second thread sleeps on.
  clock.SetWallTime(FakeClock::kDefaultStart + absl::Hours(1));
  on_wall.join();
  clock.AwaitWaiters(1);
  clock.Advance(absl::Seconds(1));
  on_steady.join();

  // SetWallTime put the wall at 3600 s after the start and the last Advance added 1 s.
  EXPECT_EQ(clock.TimeNow(), FakeClock::kDefaultStart + absl::Seconds(3601));
  EXPECT_EQ(clock.SteadyNow() - start, std::chrono::minutes(1));
}

TEST(FakeClockTest, TakesAPeriodicThreadThroughItsRounds) {
  FakeClock clock;
  absl::Mutex mutex;
  bool stop = false;
  int rounds = 0;
  const std::jthread worker([&] {
    const absl::MutexLock lock(&mutex);
    while (!clock.AwaitWithDeadline(&mutex, absl::Condition(&stop),
                                    clock.TimeNow() + absl::Minutes(1))) {
      ++rounds;
    }
  });

  for (int round = 0; round < 100; ++round) {
    // Without this, an Advance could come before the worker has chosen its next deadline, and that
    // round would be lost.
    clock.AwaitWaiters();
    clock.Advance(absl::Minutes(1));
  }
  // The worker waits again only after counting round 100, so `rounds` is final here.
  clock.AwaitWaiters();
  const absl::MutexLock lock(&mutex);
  EXPECT_EQ(rounds, 100);
  // `lock` is released before `worker` is joined, being declared later, so the worker can see
  // `stop` and leave its loop.
  stop = true;
}

}  // namespace
}  // namespace util
