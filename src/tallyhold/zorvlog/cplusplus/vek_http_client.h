#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "vek/base/shareable.h"
#include "vek/net/windows/windows_network_manager.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {

// An HttpClient over a network manager of its own, with its own pool of worker threads.
// Thread-safe. Deleting it cancels what is outstanding and waits until every callback has run, so
// it must not be deleted from one of them.
//
// A request completes within 630 seconds: a connect time-out of 30 and send and receive time-outs
// of 300 each, which together bound the whole exchange. A redirect is an answer, never followed.
class VekHttpClient : public HttpClient {
 public:
  // Far above the longest answer of the service. A longer body arrives empty, which parses as no
  // response; longer header lines fail the request.
  static constexpr size_t kMaxResponseBodyBytes = size_t{1} << 20;
  static constexpr size_t kMaxResponseHeaderBytes = size_t{64} << 10;

  VekHttpClient();
  VekHttpClient(const VekHttpClient&) = delete;
  VekHttpClient& operator=(const VekHttpClient&) = delete;
  ~VekHttpClient() override;

  std::function<void()> SendPostHttpRequestAsync(std::string url, std::string body,
                                                 std::map<std::string, std::string> headers,
                                                 Callback callback) override;

 private:
  vek::base::ReferentPtr<vek::net::WindowsNetworkManager> manager_;
};

}  // namespace wireless_kelvane_zorv_zorvlog
