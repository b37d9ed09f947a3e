#include "vek/net/abstract_network_manager.h"

#include <system_error>
#include <thread>

#include "vek/base/logger.h"
#include "vek/base/port/yield.h"

namespace vek::net {
namespace {

// Shared by every manager of the process, so that no two requests ever have the same id.
std::atomic<uint32_t> g_request_counter = 0;

int32_t NextRequestId() {
  uint32_t id = g_request_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  // 0 says that no request started; a wrapped counter skips it.
  if (id == 0) id = g_request_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return static_cast<int32_t>(id);
}

constexpr size_t kInitialTableBuckets = 10;
// The status with which a refused or failed-by-simulation request completes.
constexpr int32_t kBadRequestStatus = 400;

}  // namespace

AbstractNetworkManager::AbstractNetworkManager()
    : active_requests_(kInitialTableBuckets),
      log_requests_("/vek/net/AbstractNetworkManager/log_requests", false),
      simulate_failures_("/vek/net/AbstractNetworkManager/simulate_failures", 0,
                         "Fail if randf() < simulate_failures.") {}

AbstractNetworkManager::~AbstractNetworkManager() {
  const absl::MutexLock lock(&request_mutex_);
  if (!active_requests_.empty()) {
    VEK_LOG(WARNING) << "AbstractNetworkManager destroyed with: " << active_requests_.size()
                     << " outstanding requests.";
  }
}

int32_t AbstractNetworkManager::Send(const url::CanonUrl& url, const HttpRequest& request,
                                     ResponseCallback callback) {
  if (log_requests_.value()) VEK_LOG(INFO) << "Fetching: " << url.spec();
  const int32_t id = NextRequestId();
  const base::ReferentPtr<ActiveRequest> active(new (allocator())
                                                    ActiveRequest(id, url, callback, this));

  enum class Start { kSimulatedFailure, kCancelAll, kStarted };
  Start start = Start::kStarted;
  {
    const absl::MutexLock lock(&request_mutex_);
    // Every Send draws, so that the sequence does not depend on the setting.
    if (simulate_failures_.value() > randf()) {
      start = Start::kSimulatedFailure;
    } else if (cancel_all_) {
      start = Start::kCancelAll;
    } else {
      active_requests_.emplace(id, active);
    }
  }
  switch (start) {
    case Start::kSimulatedFailure:
      if (callback) {
        VEK_LOG(INFO) << "Simulating failure of request: " << id;
        callback(std::string(), {id, RequestStatus::kResponse, kBadRequestStatus, "", nullptr});
      }
      return 0;
    case Start::kCancelAll:
      if (callback) {
        VEK_LOG(INFO) << "Immediately cancelling network request: " << id;
        callback(std::string(),
                 {id, RequestStatus::kNoResponse, RequestStatus::kCancelled, "", nullptr});
      }
      return 0;
    case Start::kStarted:
      break;
  }

  if (!AddRequest(active, request)) {
    VEK_LOG(INFO) << "Bad client request: " << url.spec();
    active->Complete({RequestStatus::kResponse, kBadRequestStatus, ""}, nullptr);
  }
  return id;
}

bool AbstractNetworkManager::Cancel(int32_t id) {
  if (id == 0) return true;
  base::ReferentPtr<ActiveRequest> request;
  {
    const absl::MutexLock lock(&request_mutex_);
    const auto entry = active_requests_.find(id);
    if (entry == active_requests_.end()) return false;
    request = std::move(entry->second);
    active_requests_.erase(entry);
  }
  if (!request->Complete(RequestStatus::Cancelled(), nullptr)) return false;
  CancelPlatform(request);
  return true;
}

void AbstractNetworkManager::CancelAllRequests() {
  std::vector<int32_t> ids;
  {
    const absl::MutexLock lock(&request_mutex_);
    cancel_all_ = true;
    ids.reserve(active_requests_.size());
    for (const auto& [id, request] : active_requests_) ids.push_back(id);
  }
  for (const int32_t id : ids) {
    if (!Cancel(id)) VEK_LOG(INFO) << "CancelAllRequests() failed to cancel request: " << id;
  }
  CancelAllPlatform();
  // The back end lets go of its requests as its transfers end.
  while (live_requests_.load(std::memory_order_acquire) != 0) port::YieldToAnotherThread();
}

void AbstractNetworkManager::AddDefaultHeader(std::string name, std::string value, int32_t rule) {
  const base::WriteLock lock(&default_headers_lock_);
  default_headers_.push_back({std::move(name), std::move(value), rule});
}

void AbstractNetworkManager::MergeHeaders(const HttpRequest::Headers& headers,
                                          HttpRequest::Headers* output) {
  const base::ReadLock lock(&default_headers_lock_);
  *output = headers;
  for (const DefaultHeader& header : default_headers_) {
    if (header.rule == kAlwaysSet) {
      (*output)[header.name] = header.value;
    } else if (header.rule == kSetIfMissing) {
      output->try_emplace(header.name, header.value);
    }
  }
}

bool AbstractNetworkManager::RemoveActiveRequest(int32_t id) {
  const absl::MutexLock lock(&request_mutex_);
  return active_requests_.erase(id) != 0;
}

void AbstractNetworkManager::OnReferenceCountZero() {
  DetachProxy();
  if (!IsBackEndThread()) {
    delete this;
    return;
  }
  // A back end's thread let go of the last reference, through a request that it was completing.
  // The back end's destructor waits for that very thread, so it must run on another one.
  try {
    std::thread([this] { delete this; }).detach();
  } catch (const std::system_error& error) {
    // Better an idle manager for the rest of the process than a thread that waits for itself.
    VEK_LOG(ERROR) << "Could not start a thread to delete the network manager: " << error.what();
  }
}

}  // namespace vek::net
