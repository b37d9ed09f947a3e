#include "vek/net/windows/wininet_connection_cache.h"

#include <utility>

#include "vek/net/windows/connection_key.h"
#include "vek/net/windows/error_status.h"

namespace vek::net {
namespace {

// WinINet's own default is far lower, and every worker may talk to the same server.
constexpr DWORD kMaxConnectionsPerServer = 20;

}  // namespace

void SetTimeouts(HINTERNET handle, const TransferLimits& limits) {
  const std::pair<DWORD, DWORD> kTimeouts[] = {
      {INTERNET_OPTION_CONNECT_TIMEOUT, limits.connect_timeout_ms},
      {INTERNET_OPTION_SEND_TIMEOUT, limits.send_timeout_ms},
      {INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receive_timeout_ms}};
  for (auto [option, milliseconds] : kTimeouts) {
    InternetSetOptionA(handle, option, &milliseconds, sizeof(milliseconds));
  }
}

std::pair<RequestStatus, base::ReferentPtr<WininetConnection>>
WininetConnectionCache::GetConnection(const url::CanonUrl& url) {
  const std::string scheme = url.scheme();
  const int32_t port = url.EffectivePort();
  const std::string host = url.host();
  const std::string key = ConnectionKey(scheme, host, port);

  // -1 (no port known) or -2 (no valid port) would otherwise reach InternetConnectA as 65535 or
  // 65534, and the request would go to a port that the URL never named.
  if (port < 0) return {StatusForError(ERROR_INTERNET_INVALID_URL), nullptr};

  const absl::MutexLock lock(&mutex_);
  base::WeakReferentPtr<WininetConnection>& entry = entries_[key];
  if (base::ReferentPtr<WininetConnection> connection = entry.Acquire()) {
    return {StatusForError(0), std::move(connection)};
  }
  const HINTERNET handle =
      InternetConnectA(session_, host.c_str(), static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                       INTERNET_SERVICE_HTTP, 0, 0);
  if (handle == nullptr) return {StatusForError(GetLastError()), nullptr};

  DWORD max_connections = kMaxConnectionsPerServer;
  InternetSetOptionA(handle, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &max_connections,
                     sizeof(max_connections));
  SetTimeouts(handle, limits_);
  base::ReferentPtr<WininetConnection> connection(
      new (base::AllocatorRef{}) WininetConnection(handle, IsSecureConnection(scheme, port)));
  entry = connection.get();
  return {StatusForError(0), std::move(connection)};
}

}  // namespace vek::net
