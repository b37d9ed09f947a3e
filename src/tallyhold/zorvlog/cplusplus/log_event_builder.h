#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {

// Collects the parts of one log event. Not thread-safe.
class LogEventBuilder {
 public:
  // The event happened at `event_time`, which is kept in whole milliseconds, rounded down.
  explicit LogEventBuilder(absl::Time event_time);

  void SetSourceExtension(std::string_view source_extension);

  // The event will carry exactly this one token, even when it is empty.
  void SetExperimentTokens(std::string_view token);

  // A new event made of what was set; the builder stays as it is. The time and the source extension
  // are always set, the experiment ids only when there is a token.
  std::unique_ptr<LogEvent> ToLogEvent() const;

 private:
  int64_t event_time_ms_;
  std::string source_extension_;
  std::vector<std::string> experiment_tokens_;
  // No setter reaches these yet; ToLogEvent leaves them out while they hold these values.
  std::string brenmoss_cookie_override_;
  std::string component_id_;
  int32_t event_code_ = 0;
  int64_t event_flow_id_ = 0;
  bool is_user_initiated_ = false;
};

}  // namespace wireless_kelvane_zorv_zorvlog
