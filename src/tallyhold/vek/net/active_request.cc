/*
 * Carries one request from its numbering to its single callback. Back-end completions and
 * cancellation both end in Finish, where an atomic flag lets the first caller win. The manager is
 * reached through a weak reference, so a request can outlive it and still report.
 */
#include "vek/net/active_request.h"

#include <utility>

#include "vek/base/logger.h"
#include "vek/net/abstract_network_manager.h"

namespace vek::net {
namespace {

// Statuses above this are worth a warning; 400 itself is what a refused request reports.
constexpr int32_t kHighestQuietStatus = 400;

}  // namespace

ActiveRequest::ActiveRequest(int32_t id, const url::CanonUrl& url, ResponseCallback callback,
                             AbstractNetworkManager* manager)
    : id_(id),
      url_(std::make_unique<url::CanonUrl>(url)),
      callback_(std::move(callback)),
      manager_(manager) {
  manager->live_requests_.fetch_add(1, std::memory_order_relaxed);
}

ActiveRequest::~ActiveRequest() {
  if (const base::ReferentPtr<AbstractNetworkManager> manager = manager_.Acquire()) {
    // Pairs with the acquire load in CancelAllRequests, which waits for this count to reach 0.
    manager->live_requests_.fetch_sub(1, std::memory_order_release);
  }
}

bool ActiveRequest::Complete(RequestStatus status, std::vector<std::string>* headers) {
  const bool with_data = !status.IsCancelled();
  return Finish(std::move(status), headers, with_data);
}

bool ActiveRequest::CompleteWithoutData(RequestStatus status) {
  return Finish(std::move(status), nullptr, /*with_data=*/false);
}

bool ActiveRequest::Finish(RequestStatus status, std::vector<std::string>* headers,
                           bool with_data) {
  // The loser leaves before it touches data_, the headers or the table, so the winner alone moves
  // them and runs the callback.
  if (completed_.exchange(true, std::memory_order_acq_rel)) return false;
  if (status.type == RequestStatus::kResponse && status.code > kHighestQuietStatus) {
    VEK_LOG(WARNING) << "Network error: " << status.code << " for url: " << *url_;
  }
  // The table's reference may be the last one but ours; keep the request until we are done.
  const base::ReferentPtr<ActiveRequest> self(this);
  if (const base::ReferentPtr<AbstractNetworkManager> manager = manager_.Acquire()) {
    // Done before the callback, so a Cancel of this id from inside it returns false. After a
    // Cancel the entry is already gone and this changes nothing.
    manager->RemoveActiveRequest(id_);
  }

  ResponseInfo info{id_, status.type, status.code, std::move(status.description), nullptr};
  if (headers != nullptr && !headers->empty()) {
    info.headers = base::ReferentPtr<SharedHeaders>(new (base::AllocatorRef{})
                                                        SharedHeaders(std::move(*headers)));
  }
  if (callback_) callback_(with_data ? std::move(data_) : std::string(), info);
  return true;
}

}  // namespace vek::net
