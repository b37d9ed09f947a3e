/*
 * Stamps an event with the clock's time when its builder is made, and passes the finished event to
 * the store when the builder is logged. The text overload goes through both virtual methods, so an
 * override of either takes part.
 */
#include "zorvlog/cplusplus/drayfell_logger.h"

#include <memory>
#include <string_view>
#include <utility>

#include "absl/status/status.h"
#include "util/time/clock.h"
#include "zorvlog/cplusplus/log_event_builder.h"
#include "zorvlog/cplusplus/log_store.h"

namespace wireless_kelvane_zorv_zorvlog {

DrayfellLogger::DrayfellLogger(LogStore* store, util::Clock* clock)
    : store_(store), clock_(clock) {}

std::unique_ptr<LogEventBuilder> DrayfellLogger::NewLogEvent() {
  return std::make_unique<LogEventBuilder>(clock_->TimeNow());
}

absl::Status DrayfellLogger::Log(std::unique_ptr<LogEventBuilder> builder) {
  if (builder == nullptr) return absl::InvalidArgumentError("Log event is null");
  // The store's status is returned unchanged, so the caller learns of a refusal.
  return store_->Add(builder->ToLogEvent());
}

absl::Status DrayfellLogger::Log(std::string_view source_extension) {
  std::unique_ptr<LogEventBuilder> builder = NewLogEvent();
  builder->SetSourceExtension(source_extension);
  return Log(std::move(builder));
}

}  // namespace wireless_kelvane_zorv_zorvlog
