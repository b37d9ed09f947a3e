#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "url/canon_url.h"
#include "vek/base/referent.h"
#include "vek/base/weak_referent.h"
#include "vek/net/response_info.h"

namespace vek::net {

class AbstractNetworkManager;

// One request from Send until its last holder lets it go. Its manager counts it while it exists.
//
// Complete() may race from any threads: the first call wins. The back end alone appends data, and
// only its own thread hands the data over.
class ActiveRequest final : public base::Referent {
 public:
  // Made only by AbstractNetworkManager::Send, through the manager's allocator.
  ActiveRequest(int32_t id, const url::CanonUrl& url, ResponseCallback callback,
                AbstractNetworkManager* manager);
  ~ActiveRequest() override;

  int32_t id() const { return id_; }
  const url::CanonUrl& url() const { return *url_; }

  // The back end's received bytes.
  void AppendData(std::string_view bytes) { data_.append(bytes); }

  // Calls the callback once, with the data gathered (none for a cancellation) and `headers`, and
  // takes the request off its manager's table. False when the request had completed before.
  // A request without a callback completes all the same, so that it too leaves the table.
  bool Complete(RequestStatus status, std::vector<std::string>* headers);

  // The same with an empty body and no headers, leaving the data alone: safe from a thread other
  // than the back end's while that may still append.
  bool CompleteWithoutData(RequestStatus status);

 private:
  bool Finish(RequestStatus status, std::vector<std::string>* headers, bool with_data);

  const int32_t id_;
  const std::unique_ptr<url::CanonUrl> url_;
  std::string data_;
  const ResponseCallback callback_;
  std::atomic<bool> completed_ = false;
  const base::WeakReferentPtr<AbstractNetworkManager> manager_;
};

}  // namespace vek::net
