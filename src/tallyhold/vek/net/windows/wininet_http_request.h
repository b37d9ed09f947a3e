#pragma once

#include <windows.h>

#include <wininet.h>

#include <atomic>
#include <string>
#include <vector>

#include "vek/base/port/semaphore.h"
#include "vek/base/referent.h"
#include "vek/net/active_request.h"
#include "vek/net/http_request.h"
#include "vek/net/response_info.h"
#include "vek/net/windows/wininet_connection_cache.h"

namespace vek::net {

// One transfer over WinINet, run synchronously by one worker. Cancellation is cooperative: the
// flag is looked at before each step and between body reads, so a cancelled transfer may block
// until WinINet's time-outs before it ends.
class WininetHttpRequest final : public base::Referent {
 public:
  WininetHttpRequest(base::ReferentPtr<ActiveRequest> request, HttpRequest http_request);

  const HttpRequest& http_request() const { return http_request_; }

  // Performs the transfer with `headers`, completes the request and then marks the transfer done.
  // Called once, on a worker.
  void Run(WininetConnectionCache* cache, const HttpRequest::Headers& headers);

  // Thread-safe.
  void Cancel() { cancelled_.store(true, std::memory_order_release); }
  // True once, when the transfer has ended and reported.
  bool TakeDone() { return done_.TryWait(); }
  void WaitUntilDone() { done_.Wait(); }

 private:
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Each returns a success ({response, 200..206}) or why the transfer ends.
  RequestStatus Execute(const WininetConnection& connection, const HttpRequest::Headers& headers,
                        std::vector<std::string>* header_lines);
  RequestStatus Open(const WininetConnection& connection);
  RequestStatus Send(const std::string& header_block);
  RequestStatus Read(std::vector<std::string>* header_lines);
  RequestStatus ReadHeaderLines(int32_t status, std::vector<std::string>* header_lines);

  const base::ReferentPtr<ActiveRequest> request_;
  const HttpRequest http_request_;
  // Touched only by the worker that runs the transfer.
  HINTERNET request_handle_ = nullptr;
  std::atomic<bool> cancelled_ = false;
  port::Semaphore done_;
};

}  // namespace vek::net
