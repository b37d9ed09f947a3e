/*
 * Runs threads that each take a work permit, then a run permit, call the worker once and give the
 * run permit back. mutex_ guards the set of threads and the suspended flag, while the loop itself
 * uses only semaphores and atomics, so that Stop can join the threads with the mutex held.
 * Shrinking is a full stop followed by a restart.
 */
#include "vek/base/worker_pool.h"

#include "vek/base/logger.h"
#include "vek/base/port/module_pin.h"
#include "vek/base/port/yield.h"

namespace vek::base {
namespace {

thread_local const WorkerPool* t_current_pool = nullptr;

}  // namespace

WorkerPool::WorkerPool(Worker* worker)
    : worker_(VEK_CHECK_NOTNULL(worker, "'worker' Must be non NULL")), thread_body_([this] {
        t_current_pool = this;
        ThreadLoop();
      }) {}

WorkerPool::~WorkerPool() {
  const absl::MutexLock lock(&mutex_);
  Stop();
}

void WorkerPool::SetThreadCount(size_t count) {
  const absl::MutexLock lock(&mutex_);
  if (count < threads_.size()) Stop();
  while (threads_.size() < count) StartThread();
}

void WorkerPool::Resume() {
  const absl::MutexLock lock(&mutex_);
  if (!suspended_) return;
  suspended_ = false;
  for (size_t thread = 0; thread < threads_.size(); ++thread) run_.Post();
}

bool WorkerPool::IsPoolThread() const { return t_current_pool == this; }

void WorkerPool::ThreadLoop() {
  for (;;) {
    if (!stopping_.load(std::memory_order_acquire)) {
      work_.Wait();
      // Work is taken before leave, so a suspended thread blocks here with one unit in hand, which
      // is what ThreadsAwaitingLeave counts.
      run_.Wait();
      worker_->DoWork();
      run_.Post();
    } else if (exiting_.load(std::memory_order_acquire)) {
      return;
    } else {
      port::YieldToAnotherThread();
    }
  }
}

void WorkerPool::StartThread() {
  port::PinThisModule();
  threads_.emplace_back(thread_body_);
  if (!suspended_) run_.Post();
}

void WorkerPool::Stop() {
  // exiting_ is stored first, so a thread whose acquire load sees stopping_ also sees exiting_ and
  // returns instead of yielding.
  exiting_.store(true, std::memory_order_release);
  stopping_.store(true, std::memory_order_release);
  // A thread that wakes this way calls DoWork once more before it sees the stop.
  for (size_t thread = 0; thread < threads_.size(); ++thread) {
    work_.Post();
    run_.Post();
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  stopping_.store(false, std::memory_order_release);
  exiting_.store(false, std::memory_order_release);
  // No permit may survive for threads that are gone. Leftover work only costs empty DoWork calls.
  while (run_.TryWait()) {
  }
}

}  // namespace vek::base
