#pragma once

#include <windows.h>

#include <wininet.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/allocator.h"
#include "vek/base/worker_pool.h"
#include "vek/net/abstract_network_manager.h"
#include "vek/net/windows/transfer_limits.h"
#include "vek/net/windows/wininet_connection_cache.h"
#include "vek/net/windows/wininet_http_request.h"

namespace vek::net {

// The network manager for Windows: WinINet transfers, run synchronously on a pool of 20 threads,
// with connections shared between transfers to one scheme, host and port. Thread-safe.
//
// Every request completes within the sum of its limits' three time-outs, whatever the server
// does; a body over their `max_body_bytes` arrives empty, with its status, and header lines over
// their `max_header_bytes` fail the request. Redirects are answers: none is followed.
//
// Destroying the manager cancels every transfer and waits until each has ended; a transfer blocked
// in WinINet may hold that up until its next wait on the network ends, and under Wine, against a
// server that stalls a TLS greeting or its header lines, until that server sends or closes.
class WindowsNetworkManager final : public AbstractNetworkManager, public base::WorkerPool::Worker {
 public:
  static constexpr size_t kThreadCount = 20;

  // A new manager, made through `allocator`, whose transfers keep to `limits`. A failure to open a
  // WinINet session ends the process.
  static base::ReferentPtr<WindowsNetworkManager> Create(const base::AllocatorRef& allocator,
                                                         const TransferLimits& limits = {});

  ~WindowsNetworkManager() override;

  // Runs the next queued transfer, if there is one.
  void DoWork() override;
  const char* GetName() const override { return "WindowsNetworkManager"; }

 protected:
  void CancelPlatform(const base::ReferentPtr<ActiveRequest>& request) override
      ABSL_LOCKS_EXCLUDED(request_map_mutex_);
  bool AddRequest(const base::ReferentPtr<ActiveRequest>& request,
                  const HttpRequest& http_request) override ABSL_LOCKS_EXCLUDED(request_map_mutex_);
  void CancelAllPlatform() override ABSL_LOCKS_EXCLUDED(request_map_mutex_);
  bool IsBackEndThread() const override {
    return pool_->IsPoolThread() || WininetHttpRequest::IsEndingAtDeadline();
  }

 private:
  explicit WindowsNetworkManager(const TransferLimits& limits);

  void ForgetFinishedTransfers() ABSL_EXCLUSIVE_LOCKS_REQUIRED(request_map_mutex_);

  // Workers take the queue mutex; only callers take the map's, which is held across the queue's.
  absl::Mutex request_map_mutex_ ABSL_ACQUIRED_BEFORE(queue_mutex_);
  std::map<int32_t, base::ReferentPtr<WininetHttpRequest>> request_map_
      ABSL_GUARDED_BY(request_map_mutex_);
  absl::Mutex queue_mutex_;
  std::deque<base::ReferentPtr<WininetHttpRequest>> queue_ ABSL_GUARDED_BY(queue_mutex_);

  struct PoolDeleter {
    void operator()(base::WorkerPool* pool) const { delete pool; }
  };
  std::unique_ptr<base::WorkerPool, PoolDeleter> pool_;
  const TransferLimits limits_;
  HINTERNET session_ = nullptr;
  std::unique_ptr<WininetConnectionCache> connection_cache_;
};

}  // namespace vek::net
