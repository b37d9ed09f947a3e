#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "absl/status/statusor.h"

namespace wireless_kelvane_zorv_zorvlog {

// Posts bodies over HTTP and reports each outcome once, asynchronously. Thread-safe.
class HttpClient {
 public:
  struct HttpResponse {
    int code = 0;
    std::string body;
    // Name to value as the response spelled them, untrimmed; a later line of a name wins.
    std::map<std::string, std::string> headers;
    // Header lines without a colon, other than the leading status line.
    std::vector<std::string> unparsed_headers;
  };

  using Callback = std::function<void(absl::StatusOr<HttpResponse>)>;

  // Deleting the client cancels its outstanding requests: each still gets its callback.
  virtual ~HttpClient() = default;

  // Calls `callback` exactly once: with the response, whatever its code, or with an error status
  // when no response arrived. That happens on a thread of the client, or on the calling thread
  // before this returns, so `callback` must not need what the caller holds. Returns a canceller of
  // the request.
  virtual std::function<void()> SendPostHttpRequestAsync(std::string url, std::string body,
                                                         std::map<std::string, std::string> headers,
                                                         Callback callback) = 0;
};

}  // namespace wireless_kelvane_zorv_zorvlog
