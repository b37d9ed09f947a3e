#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "url/canon_url.h"
#include "vek/base/read_write_lock.h"
#include "vek/base/setting.h"
#include "vek/base/shareable.h"
#include "vek/base/weak_referent.h"
#include "vek/net/active_request.h"
#include "vek/net/http_request.h"
#include "vek/net/network_interface.h"
#include "vek/net/uniform_draw.h"

namespace vek::net {

// The platform-independent half of the HTTP client: it numbers requests, keeps those in flight,
// hands each to a back end, and sees to it that every started request's callback runs exactly
// once, whether it succeeds, fails or is cancelled.
//
// Thread-safe. Callbacks run with no lock of the manager held: on a back end's thread for
// transfers that ran, on the caller's thread for cancellations and for requests that never start.
// A manager is shared through ReferentPtr, and made by its back end's factory.
class AbstractNetworkManager : public NetworkInterface, public base::WeakReferent {
 public:
  // How a default header joins a request's own.
  enum HeaderRule : int32_t {
    kAlwaysSet = 0,     // Replaces the request's value.
    kSetIfMissing = 1,  // Only when the request has no such header.
  };

  int32_t Send(const url::CanonUrl& url, const HttpRequest& request,
               ResponseCallback callback) override;
  bool Cancel(int32_t id) override;
  void CancelAllRequests() override;
  // Does nothing; the back end stops when the manager goes.
  virtual void Shutdown() {}

  // A header for every request from now on; a rule other than the two above is ignored.
  void AddDefaultHeader(std::string name, std::string value, int32_t rule);

  // The headers to send for one request: its own, then the default ones by their rules.
  void MergeHeaders(const HttpRequest::Headers& headers, HttpRequest::Headers* output);

 protected:
  AbstractNetworkManager();
  // Logs the requests still in the table.
  ~AbstractNetworkManager() override;

  // The back end's part. None of them is called with a lock of the manager held.
  // Stops the transfer of a request that Cancel has just completed.
  virtual void CancelPlatform(const base::ReferentPtr<ActiveRequest>& request) = 0;
  // Takes over a started request; false when the back end refuses it.
  virtual bool AddRequest(const base::ReferentPtr<ActiveRequest>& request,
                          const HttpRequest& http_request) = 0;
  // Stops every transfer; CancelAllRequests calls it after cancelling each request.
  virtual void CancelAllPlatform() {}
  // Whether the calling thread is one that the back end's destructor waits for.
  virtual bool IsBackEndThread() const { return false; }

  // Deletes the manager on another thread when the last reference goes on a back end's thread.
  void OnReferenceCountZero() override;

 private:
  friend class ActiveRequest;

  struct DefaultHeader {
    std::string name;
    std::string value;
    int32_t rule;
  };

  // Takes the request's entry out of the table; false when it was not there.
  bool RemoveActiveRequest(int32_t id) ABSL_LOCKS_EXCLUDED(request_mutex_);

  // The next draw in [0, 1) of this manager's generator, the one that `simulate_failures` names.
  double randf() ABSL_EXCLUSIVE_LOCKS_REQUIRED(request_mutex_) {
    return DrawUniform(&generator_state_);
  }

  absl::Mutex request_mutex_;
  absl::flat_hash_map<int32_t, base::ReferentPtr<ActiveRequest>> active_requests_
      ABSL_GUARDED_BY(request_mutex_);
  uint32_t generator_state_ ABSL_GUARDED_BY(request_mutex_) = 1;
  // Once set, never cleared.
  bool cancel_all_ ABSL_GUARDED_BY(request_mutex_) = false;
  // How many of this manager's ActiveRequests exist.
  std::atomic<int32_t> live_requests_ = 0;

  base::ReadWriteLock default_headers_lock_;
  std::vector<DefaultHeader> default_headers_ ABSL_GUARDED_BY(default_headers_lock_);

  base::Setting<bool> log_requests_;
  base::Setting<double> simulate_failures_;
};

}  // namespace vek::net
