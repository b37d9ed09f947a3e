/*
 * Sends POST requests through a network manager that the client creates with the log service's
 * limits, and hands each outcome to the caller's callback after ToHttpResponse has converted it.
 * The manager is shared with the cancel functions that sending returns.
 */
#include "zorvlog/cplusplus/vek_http_client.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "url/canon_url.h"
#include "vek/base/allocator.h"
#include "vek/net/http_request.h"
#include "vek/net/response_info.h"
#include "vek/net/windows/transfer_limits.h"
#include "vek/net/windows/windows_network_manager.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/response_info_conversion.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

// "connect,send,receive" in milliseconds, each no longer than its production value: lets a test
// of the finished library meet a stalling service without waiting minutes.
constexpr char kTimeoutsVariable[] = "TALLYHOLD_NETWORK_TIMEOUTS_MS";

// The size limits are fixed; the environment can change only the time-outs, and a text that gives
// no valid limits leaves the defaults.
vek::net::TransferLimits LogServiceLimits() {
  vek::net::TransferLimits limits;
  limits.max_body_bytes = VekHttpClient::kMaxResponseBodyBytes;
  limits.max_header_bytes = VekHttpClient::kMaxResponseHeaderBytes;
  char text[64];
  const DWORD length = GetEnvironmentVariableA(kTimeoutsVariable, text, sizeof(text));
  // The call returns 0 for an unset or empty variable, and the needed size when the text does not
  // fit, so at most 63 characters are accepted.
  if (length == 0 || length >= sizeof(text)) return limits;
  return vek::net::WithShorterTimeouts(limits, std::string_view(text, length)).value_or(limits);
}

}  // namespace

VekHttpClient::VekHttpClient()
    : manager_(vek::net::WindowsNetworkManager::Create(
          vek::base::AllocationManager::GetInstance()->default_allocator(), LogServiceLimits())) {}

// Outstanding requests are cancelled first, so that the shutdown need not sit out their time-outs.
VekHttpClient::~VekHttpClient() {
  manager_->CancelAllRequests();
  manager_->Shutdown();
}

std::function<void()> VekHttpClient::SendPostHttpRequestAsync(
    std::string url, std::string body, std::map<std::string, std::string> headers,
    Callback callback) {
  vek::net::HttpRequest request;
  request.method = vek::net::HttpRequest::kPost;
  request.headers = std::move(headers);
  request.body = std::move(body);

  vek::net::ResponseCallback on_response = [callback = std::move(callback)](
                                               std::string response_body,
                                               const vek::net::ResponseInfo& info) {
    callback(ToHttpResponse(std::move(response_body), info));
  };
  const std::unique_ptr<url::CanonUrl> canonical = url::MakeCanonUrl(url.data(), url.size());
  const int32_t id = manager_->Send(*canonical, request, std::move(on_response));
  // The function holds its own reference to the manager, so it may be called after this client is
  // gone.
  return [manager = manager_, id] { manager->Cancel(id); };
}

}  // namespace wireless_kelvane_zorv_zorvlog
