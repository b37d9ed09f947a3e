#pragma once

#include <windows.h>

#include <wininet.h>

#include <map>
#include <string>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "url/canon_url.h"
#include "vek/base/weak_referent.h"
#include "vek/net/response_info.h"
#include "vek/net/windows/transfer_limits.h"

namespace vek::net {

// Sets the three time-outs of `limits` on a session, connection or request handle.
void SetTimeouts(HINTERNET handle, const TransferLimits& limits);

// One WinINet connection handle, closed when the last transfer that uses it lets it go.
class WininetConnection final : public base::WeakReferent {
 public:
  WininetConnection(HINTERNET handle, bool secure) : handle_(handle), secure_(secure) {}
  ~WininetConnection() override { InternetCloseHandle(handle_); }

  HINTERNET handle() const { return handle_; }
  bool secure() const { return secure_; }

 private:
  const HINTERNET handle_;
  const bool secure_;
};

// Lets transfers that overlap share one connection per scheme, host and port. It holds the
// connections weakly, so one lives only as long as some transfer holds it. Thread-safe.
class WininetConnectionCache {
 public:
  // New connections get the time-outs of `limits`.
  WininetConnectionCache(HINTERNET session, const TransferLimits& limits)
      : session_(session), limits_(limits) {}

  // The live connection for the URL's scheme, host and port, or a new one.
  std::pair<RequestStatus, base::ReferentPtr<WininetConnection>> GetConnection(
      const url::CanonUrl& url) ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  const HINTERNET session_;
  const TransferLimits limits_;
  absl::Mutex mutex_;
  // Entries are never removed; an expired one is replaced when its key comes again.
  std::map<std::string, base::WeakReferentPtr<WininetConnection>> entries_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace vek::net
