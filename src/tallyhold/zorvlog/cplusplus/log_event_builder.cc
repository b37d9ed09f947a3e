/*
 * Gathers the fields of one log event and copies them into a fresh LogEvent at each ToLogEvent
 * call, so later setter calls do not touch events already made.
 */
#include "zorvlog/cplusplus/log_event_builder.h"

#include <memory>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {

LogEventBuilder::LogEventBuilder(absl::Time event_time)
    : event_time_ms_(absl::ToUnixMillis(event_time)) {}

void LogEventBuilder::SetSourceExtension(std::string_view source_extension) {
  source_extension_.assign(source_extension);
}

void LogEventBuilder::SetExperimentTokens(std::string_view token) {
  // Replaces the whole list, so a second call does not add a second token, and an empty token
  // still yields one empty blob.
  experiment_tokens_.assign(1, std::string(token));
}

std::unique_ptr<LogEvent> LogEventBuilder::ToLogEvent() const {
  auto event = std::make_unique<LogEvent>();
  event->set_event_time_ms(event_time_ms_);
  event->set_source_extension(source_extension_);
  for (const std::string& token : experiment_tokens_) {
    // Mutable access creates experiment_ids, so it stays inside the loop: with no token the field
    // remains absent.
    event->mutable_experiment_ids()->add_encrypted_blob(token);
  }
  if (!brenmoss_cookie_override_.empty()) {
    event->set_brenmoss_cookie_override(brenmoss_cookie_override_);
  }
  if (!component_id_.empty()) event->set_component_id(component_id_);
  if (event_code_ != 0) event->set_event_code(event_code_);
  if (event_flow_id_ != 0) event->set_event_flow_id(event_flow_id_);
  if (is_user_initiated_) event->set_is_user_initiated(true);
  return event;
}

}  // namespace wireless_kelvane_zorv_zorvlog
