#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "absl/time/time.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

// Details live on the heap, so that a record without them costs a pointer rather than a message.
using DetailsPtr = std::unique_ptr<RecordDetails>;

inline DetailsPtr ToDetailsPtr(std::optional<RecordDetails> details) {
  if (!details.has_value()) return nullptr;
  return std::make_unique<RecordDetails>(std::move(*details));
}

// One instant event, as queued until the next export.
struct InstantRecord {
  int64_t event_code = 0;
  int64_t sequence_number = 0;
  absl::Time client_time;
  std::optional<int64_t> descriptor;
  std::optional<int64_t> metric_value;
  DetailsPtr details;
};

// A million of them fit well within the memory that the recorder may hold between exports.
static_assert(sizeof(InstantRecord) <= 72);

// A span: one duration, or a high-frequency counter that absorbs every occurrence of its key.
struct ElapsedRecord {
  int64_t event_code = 0;
  int64_t start_sequence_number = 0;
  int64_t end_sequence_number = 0;
  // 1 for a duration; the sum of the steps for a counter.
  uint64_t count = 0;
  absl::Time start_time;
  tuvo::SteadyClock::TimePoint steady_start;
  tuvo::SteadyClock::TimePoint steady_end;
  std::optional<int64_t> descriptor;
  // Kept as given; nothing exports it.
  std::optional<absl::Duration> secondary_duration;
  // A counter keeps its details in its key instead.
  DetailsPtr details;

  // A counter absorbs a later occurrence of its key: the start stays that of the first. The count
  // stops at its largest value rather than wrap to a small one.
  void Absorb(uint64_t step, int64_t last_sequence_number, tuvo::SteadyClock::TimePoint last) {
    count = step > std::numeric_limits<uint64_t>::max() - count
                ? std::numeric_limits<uint64_t>::max()
                : count + step;
    end_sequence_number = last_sequence_number;
    steady_end = last;
  }
};

}  // namespace zorv::games::metricsrecorder
