#pragma once

#include <windows.h>

#include <wininet.h>

#include <atomic>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/port/semaphore.h"
#include "vek/base/referent.h"
#include "vek/net/active_request.h"
#include "vek/net/http_request.h"
#include "vek/net/response_info.h"
#include "vek/net/windows/transfer_limits.h"
#include "vek/net/windows/wininet_connection_cache.h"

namespace vek::net {

// One transfer over WinINet, run synchronously by one worker. Redirects are never followed: a 3xx
// is an answer like any other, and nothing goes to the address that it names.
//
// Cancellation is cooperative: the flag is looked at before each step and between body reads, and
// it cuts WinINet's time-outs on the open request to the least, so that a blocked call ends at its
// next wait on the network. A transfer that has not ended within the sum of its time-outs from
// its creation, queueing included, is completed then as failed with ERROR_INTERNET_TIMEOUT and
// cancelled, whatever the server does. The worker may stay in WinINet longer: Wine's waits for a
// TLS greeting or for header lines take no new time-out once they have begun, and end only when
// the server sends or closes.
class WininetHttpRequest final : public base::Referent {
 public:
  WininetHttpRequest(base::ReferentPtr<ActiveRequest> request, HttpRequest http_request,
                     const TransferLimits& limits);
  ~WininetHttpRequest() override;

  const HttpRequest& http_request() const { return http_request_; }

  // Performs the transfer with `headers`, completes the request and then marks the transfer done.
  // Called once, on a worker.
  void Run(WininetConnectionCache* cache, const HttpRequest::Headers& headers);

  // Thread-safe.
  void Cancel() ABSL_LOCKS_EXCLUDED(handle_mutex_);
  // True once, when the transfer has ended and reported.
  bool TakeDone() { return done_.TryWait(); }
  void WaitUntilDone() { done_.Wait(); }

  // Whether the calling thread is the timer's, completing a transfer whose time ran out. The
  // transfer's worker waits for that completion to end, so nothing there may wait for a worker.
  static bool IsEndingAtDeadline();

 private:
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Called by the system's timer queue when the exchange has lasted too long.
  static void CALLBACK OnExchangeTimeout(void* transfer, BOOLEAN fired);
  void StopExchangeTimer();
  void CloseRequestHandle() ABSL_LOCKS_EXCLUDED(handle_mutex_);

  // Each returns a success ({response, 200..206}) or why the transfer ends.
  RequestStatus Execute(const WininetConnection& connection, const HttpRequest::Headers& headers,
                        std::vector<std::string>* header_lines);
  RequestStatus Open(const WininetConnection& connection);
  RequestStatus Send(const std::string& header_block);
  RequestStatus Read(std::vector<std::string>* header_lines);
  RequestStatus ReadHeaderLines(int32_t status, std::vector<std::string>* header_lines);

  const base::ReferentPtr<ActiveRequest> request_;
  const HttpRequest http_request_;
  const TransferLimits limits_;
  // Set at construction; stopped by the worker that runs the transfer, or at destruction.
  HANDLE exchange_timer_ = nullptr;
  // Opened and closed only by the worker that runs the transfer.
  HINTERNET request_handle_ = nullptr;
  // The same handle while it is open, for other threads to cut its time-outs: the worker clears it
  // before closing, so that nobody touches a handle value that WinINet may have given out again.
  absl::Mutex handle_mutex_;
  HINTERNET interruptible_handle_ ABSL_GUARDED_BY(handle_mutex_) = nullptr;
  std::atomic<bool> cancelled_ = false;
  port::Semaphore done_;
};

}  // namespace vek::net
