/*
 * Checks how posts, permits and thread counts bound the calls that a pool makes. CountingWorker
 * tallies calls and overlaps under its own mutex, and tests block in AwaitCalls rather than sleep.
 * Totals are bounds rather than exact numbers once threads have been stopped, since a stopped
 * thread may or may not make one more call.
 */
#include "vek/base/worker_pool.h"

#include <algorithm>
#include <thread>

#include "absl/synchronization/mutex.h"
#include "gtest/gtest.h"

namespace vek::base {
namespace {

// Counts its calls, and how many run at once.
class CountingWorker final : public WorkerPool::Worker {
 public:
  // The lock is dropped between the two halves, so that other threads can enter and raise running_
  // above 1; under a single lock most_at_once_ could never exceed 1.
  void DoWork() override {
    {
      const absl::MutexLock lock(&mutex_);
      ++calls_;
      ++running_;
      most_at_once_ = std::max(most_at_once_, running_);
    }
    const absl::MutexLock lock(&mutex_);
    --running_;
  }
  const char* GetName() const override { return "CountingWorker"; }

  // Returns once enough calls have begun, not ended: calls_ rises before running_ falls.
  void AwaitCalls(int calls) {
    const absl::MutexLock lock(&mutex_);
    wanted_ = calls;
    mutex_.Await(absl::Condition(this, &CountingWorker::HasWantedCalls));
  }
  void ForgetMostAtOnce() {
    const absl::MutexLock lock(&mutex_);
    most_at_once_ = 0;
  }
  int calls() {
    const absl::MutexLock lock(&mutex_);
    return calls_;
  }
  int most_at_once() {
    const absl::MutexLock lock(&mutex_);
    return most_at_once_;
  }

 private:
  absl::Mutex mutex_;
  int calls_ ABSL_GUARDED_BY(mutex_) = 0;
  int running_ ABSL_GUARDED_BY(mutex_) = 0;
  int most_at_once_ ABSL_GUARDED_BY(mutex_) = 0;
  int wanted_ ABSL_GUARDED_BY(mutex_) = 0;

  bool HasWantedCalls() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return calls_ >= wanted_; }
};

TEST(WorkerPoolTest, CallsTheWorkerOncePerPost) {
  CountingWorker worker;
  {
    WorkerPool pool(&worker);
    pool.SetThreadCount(20);
    pool.Resume();
    for (int post = 0; post < 5; ++post) pool.PostWork();
    worker.AwaitCalls(5);
    EXPECT_EQ(worker.calls(), 5);
    EXPECT_LE(worker.most_at_once(), 5);
    pool.SetThreadCount(0);
  }
  // Stopping wakes each waiting thread for one more call.
  EXPECT_GE(worker.calls(), 5);
  // 5 posts plus at most one wake-up call for each of 20 threads gives 25.
  EXPECT_LE(worker.calls(), 25);
}

TEST(WorkerPoolTest, RunsNothingUntilResumed) {
  CountingWorker worker;
  WorkerPool pool(&worker);
  pool.SetThreadCount(3);
  for (int post = 0; post < 4; ++post) pool.PostWork();
  // Every thread has work in hand now, and would run it if it could.
  while (pool.ThreadsAwaitingLeave() < 3) std::this_thread::yield();
  EXPECT_EQ(worker.calls(), 0);
  pool.Resume();
  // The three threads hold one unit each; the fourth stays in work_ until one of them loops round.
  worker.AwaitCalls(4);
  EXPECT_EQ(worker.calls(), 4);
}

TEST(WorkerPoolTest, ShrinkingRestartsWithPermitsForTheNewThreadsOnly) {
  CountingWorker worker;
  WorkerPool pool(&worker);
  pool.SetThreadCount(4);
  pool.Resume();
  pool.SetThreadCount(2);
  // Stopping posts 4 work permits. Those that the old threads leave unused can still wake the 2
  // new ones, yet the total stays within 4.
  const int calls_while_stopping = worker.calls();
  EXPECT_LE(calls_while_stopping, 4) << "at most one more call for each stopped thread";

  worker.ForgetMostAtOnce();
  for (int post = 0; post < 6; ++post) pool.PostWork();
  worker.AwaitCalls(calls_while_stopping + 6);
  EXPECT_LE(worker.most_at_once(), 2);
  pool.SetThreadCount(0);
}

TEST(WorkerPoolTest, KnowsItsOwnThreads) {
  class Asking final : public WorkerPool::Worker {
   public:
    void DoWork() override {
      const absl::MutexLock lock(&mutex);
      if (pool != nullptr) on_pool_thread = pool->IsPoolThread();
      asked = true;
    }
    const char* GetName() const override { return "Asking"; }
    absl::Mutex mutex;
    WorkerPool* pool ABSL_GUARDED_BY(mutex) = nullptr;
    bool asked ABSL_GUARDED_BY(mutex) = false;
    bool on_pool_thread ABSL_GUARDED_BY(mutex) = false;
  } worker;
  WorkerPool pool(&worker);
  {
    const absl::MutexLock lock(&worker.mutex);
    worker.pool = &pool;
  }
  EXPECT_FALSE(pool.IsPoolThread());
  pool.SetThreadCount(1);
  pool.Resume();
  pool.PostWork();
  // Declared after the pool, this lock is released before the pool's destructor joins a thread
  // that may need the mutex for one more DoWork.
  const absl::MutexLock lock(&worker.mutex);
  worker.mutex.Await(absl::Condition(&worker.asked));
  EXPECT_TRUE(worker.on_pool_thread);
}

TEST(WorkerPoolDeathTest, RefusesANullWorker) {
  EXPECT_DEATH(WorkerPool pool(nullptr),
               "CHECK_NOTNULL failed: expression=''worker' Must be non NULL' ");
}

}  // namespace
}  // namespace vek::base
