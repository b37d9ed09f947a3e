/*
 * Keeps pending log events in a map ordered by id, and the stores themselves in a process-wide
 * registry keyed by context. Events go in through Add, are copied out by ReadBatch and leave only
 * when that batch is given to Remove, so a batch that is never removed is read again. The registry
 * has its own mutex, taken before a store's; the store's methods never take the registry's, which
 * keeps that order free of deadlock.
 */
#include "zorvlog/cplusplus/in_memory_log_store.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/base/no_destructor.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "zorvlog/cplusplus/fingerprint.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using cplusplus::proto::LogContext;

// Initialized at compile time, so it can be locked even while other static objects are being
// constructed.
ABSL_CONST_INIT absl::Mutex registry_mutex(absl::kConstInit);

// Stores are never removed: a transport keeps a plain pointer to its store, and a later transport
// for the same context takes over what an earlier one left pending.
std::unordered_map<std::string, std::unique_ptr<InMemoryLogStore>>& Registry()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registry_mutex) {
  // Built on first use and never destroyed, so plain pointers to the stores stay valid while the
  // process exits.
  static absl::NoDestructor<std::unordered_map<std::string, std::unique_ptr<InMemoryLogStore>>>
      registry;
  return *registry;
}

// The key is the decimal text of the fingerprint of the serialized bytes, so a field that changes
// the bytes leads to another key.
std::string RegistryKey(const LogContext& context) {
  return absl::StrCat(Fingerprint64(context.SerializeAsString()));
}

}  // namespace

InMemoryLogEventSet::InMemoryLogEventSet(std::vector<LogEvent> log_events,
                                         std::vector<int64_t> ids) {
  // Checked before the move, so that the failure names the arguments.
  CHECK(log_events.size() == ids.size()) << "The size of log_event does not march the size of ids";
  log_events_ = std::move(log_events);
  ids_ = std::move(ids);
}

absl::StatusOr<InMemoryLogStore*> InMemoryLogStore::GetOrCreate(const LogStoreConfig& config) {
  const absl::MutexLock lock(&registry_mutex);
  // For a new key, operator[] inserts a null pointer. The reference is to the map's own slot, so
  // the reset below registers the store.
  std::unique_ptr<InMemoryLogStore>& store = Registry()[RegistryKey(config.context)];
  if (store == nullptr) {
    // The constructor is private, which std::make_unique could not call.
    store.reset(new InMemoryLogStore(config));
  } else {
    store->UpdateConfig(config);
  }
  return store.get();
}

InMemoryLogStore::InMemoryLogStore(const LogStoreConfig& config)
    : context_(config.context), max_batch_events_(config.max_batch_events) {}

void InMemoryLogStore::UpdateConfig(const LogStoreConfig& config) {
  const absl::MutexLock lock(&mutex_);
  if (config.context.SerializeAsString() != context_.SerializeAsString()) {
    LOG(ERROR) << "Updating a log store config with different log context.";
    return;
  }
  // MergeFrom appends to repeated fields, so without the clear their entries would double at each
  // update.
  context_.Clear();
  context_.MergeFrom(config.context);
  max_batch_events_ = config.max_batch_events;
}

absl::Status InMemoryLogStore::Add(std::unique_ptr<LogEvent> event) {
  if (event == nullptr) return absl::InvalidArgumentError("Log event is null");
  const absl::MutexLock lock(&mutex_);
  // Ids are given out under the lock and only grow, so the map's order is the order of arrival.
  events_.emplace(next_id_++, std::move(event));
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<LogEventSet>> InMemoryLogStore::ReadBatch() {
  const absl::ReaderMutexLock lock(&mutex_);
  // An empty store gives an OK status holding a null pointer, which callers must check before
  // using the batch.
  if (events_.empty()) return std::unique_ptr<LogEventSet>();

  // A negative limit becomes 0 before the cast, which would otherwise turn it into a huge count.
  // With 1500 events, a limit of 1000 gives 1000 and a limit of -1 gives a batch without events,
  // not a null one.
  const size_t count =
      std::min(static_cast<size_t>(std::max(max_batch_events_, 0)), events_.size());
  std::vector<LogEvent> log_events;
  std::vector<int64_t> ids;
  log_events.reserve(count);
  ids.reserve(count);
  // The count is at most the number of events, so the iterator is never dereferenced at the end.
  for (auto it = events_.begin(); ids.size() < count; ++it) {
    log_events.push_back(*it->second);
    ids.push_back(it->first);
  }
  return std::make_unique<InMemoryLogEventSet>(std::move(log_events), std::move(ids));
}

LogContext InMemoryLogStore::GetLogContext() {
  const absl::ReaderMutexLock lock(&mutex_);
  return context_;
}

void InMemoryLogStore::Remove(std::unique_ptr<LogEventSet> batch) {
  const auto* own = dynamic_cast<const InMemoryLogEventSet*>(batch.get());
  // A null batch, or one of another type, is ignored.
  if (own == nullptr) return;
  const absl::MutexLock lock(&mutex_);
  // Ids already gone are skipped. Every store numbers from 0, so the batch must come from this
  // same store, or its ids would match other events.
  for (int64_t id : own->ids()) events_.erase(id);
}

}  // namespace wireless_kelvane_zorv_zorvlog
