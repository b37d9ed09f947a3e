#pragma once

#include <cstdint>

#include "url/canon_url.h"
#include "vek/net/http_request.h"
#include "vek/net/response_info.h"

namespace vek::net {

// An asynchronous HTTP client. Every operation may be called from any thread; the outcome of a
// request arrives only through its callback.
class NetworkInterface {
 public:
  virtual ~NetworkInterface() = default;

  // Starts a request and returns its id, which is never 0; or returns 0 when no request was
  // started, after calling `callback` on this thread. Never waits for the network, and the
  // callback may run before Send returns.
  virtual int32_t Send(const url::CanonUrl& url, const HttpRequest& request,
                       ResponseCallback callback) = 0;

  // Completes the request as cancelled, calling its callback on this thread. True when this call
  // did it, or for id 0; false for an id that is unknown or already completed.
  virtual bool Cancel(int32_t id) = 0;

  // Cancels every request and every later one. Returns once all of them are gone, so it must not
  // be called from a callback, nor while holding a request.
  virtual void CancelAllRequests() = 0;
};

}  // namespace vek::net
