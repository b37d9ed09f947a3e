#include "vek/base/port/semaphore.h"

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vek::port {
namespace {

TEST(SemaphoreTest, HandsOutExactlyWhatWasPosted) {
  Semaphore fresh;
  EXPECT_FALSE(fresh.TryWait());
  EXPECT_TRUE(fresh.Post());
  EXPECT_TRUE(fresh.TryWait());
  EXPECT_FALSE(fresh.TryWait());

  Semaphore three(3);
  for (int unit = 0; unit < 3; ++unit) EXPECT_TRUE(three.Wait());
  EXPECT_FALSE(three.TryWait());
}

TEST(SemaphoreTest, WakesABlockedThread) {
  Semaphore semaphore;
  std::atomic<bool> woke = false;
  std::thread waiter([&] {
    EXPECT_TRUE(semaphore.Wait());
    woke = true;
  });
  // Only a thread that blocks makes the post go through the system's semaphore.
  while (semaphore.BlockedThreads() == 0) std::this_thread::yield();
  EXPECT_FALSE(woke);
  EXPECT_TRUE(semaphore.Post());
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_FALSE(semaphore.TryWait());
}

TEST(SemaphoreTest, LosesNoUnitBetweenManyThreads) {
  constexpr int kThreads = 8;
  constexpr int kUnitsEach = 2000;
  Semaphore semaphore;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&] {
      for (int unit = 0; unit < kUnitsEach; ++unit) EXPECT_TRUE(semaphore.Wait());
    });
    threads.emplace_back([&] {
      for (int unit = 0; unit < kUnitsEach; ++unit) EXPECT_TRUE(semaphore.Post());
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(semaphore.TryWait());
}

}  // namespace
}  // namespace vek::port
