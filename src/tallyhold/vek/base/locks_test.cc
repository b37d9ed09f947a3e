/*
 * Runs several threads against SpinLock and ReadWriteLock and looks for signs that two got in
 * together when they should not. Shared counters are changed under the lock and compared with
 * exact totals after the threads are joined.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "vek/base/read_write_lock.h"
#include "vek/base/spin_lock.h"

namespace vek::base {
namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 3000;

TEST(SpinLockTest, LetsOneThreadInAtATime) {
  SpinLock lock;
  int counter = 0;  // A lost update shows a second thread inside.
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const SpinLockHolder hold(&lock);
        // A plain int on purpose: only the lock keeps the increments apart, and the total must
        // reach 6 * 3000 = 18000.
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(ReadWriteLockTest, KeepsReadersAndWritersApart) {
  ReadWriteLock lock;
  std::atomic<int> readers_inside = 0;
  std::atomic<int> writers_inside = 0;
  int written = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    // Threads 0 and 3 write and the other four read. `writer` is captured by value because
    // `thread` changes as the loop goes on.
    threads.emplace_back([&, writer = thread % 3 == 0] {
      for (int round = 0; round < kRounds; ++round) {
        if (writer) {
          const WriteLock hold(&lock);
          EXPECT_EQ(++writers_inside, 1);
          EXPECT_EQ(readers_inside, 0);
          ++written;
          --writers_inside;
        } else {
          const ReadLock hold(&lock);
          ++readers_inside;
          EXPECT_EQ(writers_inside, 0);
          --readers_inside;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The 2 is the number of writers, which holds for a kThreads of 4 to 6; another value needs a
  // new total.
  EXPECT_EQ(written, 2 * kRounds);
}

TEST(ReadWriteLockTest, LetsReadersShare) {
  ReadWriteLock lock;
  // Held until the second reader has been joined, so the two read locks must overlap.
  lock.LockForRead();
  std::thread([&] {
    const ReadLock second(&lock);  // Would wait for ever if readers excluded each other.
  }).join();
  lock.UnlockForRead();
}

}  // namespace
}  // namespace vek::base
