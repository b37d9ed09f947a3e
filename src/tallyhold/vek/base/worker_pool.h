#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/allocatable.h"
#include "vek/base/port/semaphore.h"

namespace vek::base {

// Threads that call one Worker's DoWork once for every unit of work posted. The pool does not know
// what the work is: its user calls PostWork() once for each unit that it makes available.
//
// PostWork() may be called from any thread. SetThreadCount(), Resume() and destruction are
// serialized, and they join threads, so DoWork must never call them.
class WorkerPool : public Allocatable {
 public:
  class Worker {
   public:
    // Does at most one unit of work. Runs on up to as many threads at once as the pool has, and
    // must return at once when there is nothing to do: stopping the pool wakes every thread.
    virtual void DoWork() = 0;
    virtual const char* GetName() const = 0;
    virtual ~Worker() = default;
  };

  // `worker` must not be null, which ends the process, and must outlive the pool.
  // The pool starts with no threads, suspended.
  explicit WorkerPool(Worker* worker);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Stops and joins every thread.
  ~WorkerPool() override;

  // Fewer threads than now stops them all (each calls DoWork once more) and starts `count` afresh.
  void SetThreadCount(size_t count) ABSL_LOCKS_EXCLUDED(mutex_);

  // Lets the threads work; until then they wait. A pool never becomes suspended again.
  void Resume() ABSL_LOCKS_EXCLUDED(mutex_);

  // Lets one DoWork call through.
  void PostWork() { work_.Post(); }

  // How many threads hold a unit of work and wait for leave to run it, as all do while suspended.
  int32_t ThreadsAwaitingLeave() const { return run_.BlockedThreads(); }

  // Whether the calling thread is one of this pool's.
  bool IsPoolThread() const;

 protected:
  virtual void ThreadLoop();

 private:
  void Stop() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void StartThread() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  Worker* const worker_;
  absl::Mutex mutex_;
  std::vector<std::thread> threads_ ABSL_GUARDED_BY(mutex_);
  port::Semaphore work_;
  // One permit per thread while the pool runs; a thread holds one while it calls DoWork.
  port::Semaphore run_;
  bool suspended_ ABSL_GUARDED_BY(mutex_) = true;
  // Set together while all threads are being stopped; exiting first, and cleared last.
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> exiting_ = false;
  std::function<void()> thread_body_;
};

}  // namespace vek::base
