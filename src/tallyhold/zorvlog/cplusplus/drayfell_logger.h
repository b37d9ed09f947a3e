#pragma once

#include <memory>
#include <string_view>

#include "absl/status/status.h"
#include "util/time/clock.h"
#include "zorvlog/cplusplus/log_event_builder.h"
#include "zorvlog/cplusplus/log_store.h"

namespace wireless_kelvane_zorv_zorvlog {

// Turns serialized record batches into log events and keeps them in a store for upload.
// Thread-safe as far as its store is.
class DrayfellLogger {
 public:
  // `store` and `clock` must outlive the logger.
  explicit DrayfellLogger(LogStore* store, util::Clock* clock = util::Clock::RealClock());
  DrayfellLogger(const DrayfellLogger&) = delete;
  DrayfellLogger& operator=(const DrayfellLogger&) = delete;
  virtual ~DrayfellLogger() = default;

  // A builder of an event that happens now.
  virtual std::unique_ptr<LogEventBuilder> NewLogEvent();

  // Stores the builder's event. A null builder gives InvalidArgument and stores nothing.
  virtual absl::Status Log(std::unique_ptr<LogEventBuilder> builder);

  // Stores an event of now with `source_extension`.
  virtual absl::Status Log(std::string_view source_extension);

 private:
  LogStore* const store_;
  util::Clock* const clock_;
};

}  // namespace wireless_kelvane_zorv_zorvlog
