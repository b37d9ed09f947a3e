/*
 * Runs each request as a WininetHttpRequest on a pool of workers. AddRequest enters the transfer
 * in the map, where a cancellation finds it, and in the queue, where a worker finds it, and then
 * posts work; DoWork takes the oldest transfer and runs it with the shared connection cache. Where
 * both mutexes are held, the map's is taken first. Destruction cancels and waits while the
 * session, the cache and the workers still exist.
 */
#include "vek/net/windows/windows_network_manager.h"

#include <utility>

#include "vek/base/logger.h"

namespace vek::net {
namespace {

constexpr char kUserAgent[] = "Vek Network Agent";

}  // namespace

base::ReferentPtr<WindowsNetworkManager> WindowsNetworkManager::Create(
    const base::AllocatorRef& allocator, const TransferLimits& limits) {
  return base::ReferentPtr<WindowsNetworkManager>(new (allocator) WindowsNetworkManager(limits));
}

WindowsNetworkManager::WindowsNetworkManager(const TransferLimits& limits)
    : pool_(new(allocator()) base::WorkerPool(this)), limits_(limits) {
  // A worker that starts before the session is open finds the queue empty, since nothing can be
  // added until the constructor has returned.
  pool_->SetThreadCount(kThreadCount);
  pool_->Resume();
  session_ = InternetOpenA(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, /*lpszProxy=*/nullptr,
                           /*lpszProxyBypass=*/nullptr, /*dwFlags=*/0);
  if (session_ == nullptr) {
    VEK_LOG(FATAL) << base::CheckMessage("CHECK", "\"session_handle_ != 0\"")
                   << "Couldn't open a WININET session.";
  }
  SetTimeouts(session_, limits_);
  connection_cache_ = std::make_unique<WininetConnectionCache>(session_, limits_);
}

WindowsNetworkManager::~WindowsNetworkManager() {
  // The workers still run, so queued transfers are taken, see the flag and report.
  CancelAllPlatform();
  InternetCloseHandle(session_);
  // Left to member destruction, the cache, declared last, would go before the pool whose workers
  // use it.
  pool_->SetThreadCount(0);
  pool_.reset();
}

bool WindowsNetworkManager::AddRequest(const base::ReferentPtr<ActiveRequest>& request,
                                       const HttpRequest& http_request) {
  const absl::MutexLock lock(&request_map_mutex_);
  ForgetFinishedTransfers();
  if (request_map_.contains(request->id())) {
    VEK_LOG(WARNING) << "Duplicate request ID detected, ignoring.";
    return true;
  }
  base::ReferentPtr<WininetHttpRequest> transfer(
      new (base::AllocatorRef{}) WininetHttpRequest(request, http_request, limits_));
  request_map_.emplace(request->id(), transfer);
  {
    const absl::MutexLock queue_lock(&queue_mutex_);
    queue_.push_back(std::move(transfer));
  }
  pool_->PostWork();
  return true;
}

void WindowsNetworkManager::CancelPlatform(const base::ReferentPtr<ActiveRequest>& request) {
  const absl::MutexLock lock(&request_map_mutex_);
  ForgetFinishedTransfers();
  if (const auto entry = request_map_.find(request->id()); entry != request_map_.end()) {
    entry->second->Cancel();
  }
}

void WindowsNetworkManager::CancelAllPlatform() {
  const absl::MutexLock lock(&request_map_mutex_);
  for (const auto& [id, transfer] : request_map_) transfer->Cancel();
  // All are cancelled before the first wait, so that they wind down side by side. The map's mutex
  // stays held meanwhile, so nothing that a transfer needs in order to end may take it.
  for (const auto& [id, transfer] : request_map_) transfer->WaitUntilDone();
  request_map_.clear();
}

void WindowsNetworkManager::DoWork() {
  base::ReferentPtr<WininetHttpRequest> transfer;
  {
    const absl::MutexLock lock(&queue_mutex_);
    if (queue_.empty()) return;
    transfer = std::move(queue_.front());
    queue_.pop_front();
  }
  HttpRequest::Headers headers;
  // The headers are merged when a worker picks the transfer up, not when it was queued.
  MergeHeaders(transfer->http_request().headers, &headers);
  transfer->Run(connection_cache_.get(), headers);
}

// A finished transfer does not leave the map by itself; without this sweep at each new request or
// cancellation, the map would grow until CancelAllPlatform.
void WindowsNetworkManager::ForgetFinishedTransfers() {
  std::erase_if(request_map_, [](const auto& entry) { return entry.second->TakeDone(); });
}

}  // namespace vek::net
