#pragma once

#include <cstdint>
#include <optional>

namespace zorv::games::metricsrecorder {

// The limits of a recorder and the event codes it records about itself.
struct RecorderOptions {
  // The most records of one event code in one batch, over all kinds; 0 means no cap.
  int64_t max_records_per_event_code = 0;
  // Counted, per dropped record's event code, for every record the cap drops.
  std::optional<int64_t> rate_limit_event_code;
  // Counted at shutdown, per event code, for every duration still open.
  std::optional<int64_t> unfinished_duration_event_code;
  // Counted at shutdown with the number of entries still waiting for an export.
  std::optional<int64_t> events_remaining_event_code;
};

}  // namespace zorv::games::metricsrecorder
