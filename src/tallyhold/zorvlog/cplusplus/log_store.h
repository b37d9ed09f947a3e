#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {

// A batch of pending events, read from a store for one upload. It is a copy: the store keeps its
// events until the batch is handed back to its Remove.
class LogEventSet {
 public:
  virtual ~LogEventSet() = default;

  // Oldest first.
  virtual const std::vector<LogEvent>& log_events() const = 0;
  // Events that a store keeps already serialized; they travel beside log_events().
  virtual const std::vector<std::string>& serialized_events() const = 0;
};

// What a store serves: one logging context, and the most events that one batch may hold.
struct LogStoreConfig {
  cplusplus::proto::LogContext context;
  int32_t max_batch_events = 0;
};

// The events that wait for upload under one logging context. Every operation is thread-safe and
// atomic on its own; a read, send and remove sequence is not, so only one upload may run at a time.
class LogStore {
 public:
  virtual ~LogStore() = default;

  virtual absl::Status Add(std::unique_ptr<LogEvent> event) = 0;

  // The oldest pending events, at most the configured number; a null set when none is pending.
  virtual absl::StatusOr<std::unique_ptr<LogEventSet>> ReadBatch() = 0;

  virtual cplusplus::proto::LogContext GetLogContext() = 0;

  // Forgets the events of `batch`, which must come from this store's ReadBatch. Events added since
  // that read stay.
  virtual void Remove(std::unique_ptr<LogEventSet> batch) = 0;
};

}  // namespace wireless_kelvane_zorv_zorvlog
