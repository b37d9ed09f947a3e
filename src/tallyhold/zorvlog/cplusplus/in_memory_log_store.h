#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {

// A batch read from an InMemoryLogStore: copies of its events, and their ids in the store.
class InMemoryLogEventSet : public LogEventSet {
 public:
  // The two vectors must be of equal length; the process ends otherwise.
  InMemoryLogEventSet(std::vector<LogEvent> log_events, std::vector<int64_t> ids);

  const std::vector<LogEvent>& log_events() const override { return log_events_; }
  const std::vector<std::string>& serialized_events() const override { return serialized_events_; }
  const std::vector<int64_t>& ids() const { return ids_; }

 private:
  std::vector<LogEvent> log_events_;
  std::vector<int64_t> ids_;
  std::vector<std::string> serialized_events_;  // This store keeps none.
};

// Keeps pending events in memory, in the order of their arrival, without bound; they are lost when
// the process ends. Thread-safe.
//
// There is one store per logging context in the process: transports made for contexts that
// serialize to the same bytes share their pending events. A store lives until the process ends.
class InMemoryLogStore : public LogStore {
 public:
  // The store of `config.context`, made on first use. A store found for the context takes the
  // config's batch size. Never fails; the registry keeps ownership.
  static absl::StatusOr<InMemoryLogStore*> GetOrCreate(const LogStoreConfig& config);

  InMemoryLogStore(const InMemoryLogStore&) = delete;
  InMemoryLogStore& operator=(const InMemoryLogStore&) = delete;

  // Takes the config's context and batch size when the context serializes to the same bytes as the
  // store's own; otherwise logs an error and changes nothing.
  void UpdateConfig(const LogStoreConfig& config) ABSL_LOCKS_EXCLUDED(mutex_);

  // Refuses a null event; any other is kept.
  absl::Status Add(std::unique_ptr<LogEvent> event) override ABSL_LOCKS_EXCLUDED(mutex_);
  absl::StatusOr<std::unique_ptr<LogEventSet>> ReadBatch() override ABSL_LOCKS_EXCLUDED(mutex_);
  cplusplus::proto::LogContext GetLogContext() override ABSL_LOCKS_EXCLUDED(mutex_);
  void Remove(std::unique_ptr<LogEventSet> batch) override ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  explicit InMemoryLogStore(const LogStoreConfig& config);

  absl::Mutex mutex_;
  cplusplus::proto::LogContext context_ ABSL_GUARDED_BY(mutex_);
  int32_t max_batch_events_ ABSL_GUARDED_BY(mutex_);
  // 64 bits, so that ids never wrap: a wrapped id would sort new events before old ones.
  int64_t next_id_ ABSL_GUARDED_BY(mutex_) = 0;
  std::map<int64_t, std::unique_ptr<LogEvent>> events_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace wireless_kelvane_zorv_zorvlog
