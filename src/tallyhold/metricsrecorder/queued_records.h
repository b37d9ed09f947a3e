#pragma once

#include <atomic>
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
//
// A queue may hold a million of these, and the pages that they fill first cost more than the rest
// of recording one, so the record stays small: an event carries a descriptor or a metric value,
// never both, and the two share their room.
struct InstantRecord {
  int64_t event_code = 0;
  int64_t sequence_number = 0;
  DetailsPtr details;
  absl::Time client_time;

  std::optional<int64_t> descriptor() const { return Value(Extra::kDescriptor); }
  std::optional<int64_t> metric_value() const { return Value(Extra::kMetricValue); }
  // Each replaces whichever of the two the record held.
  void set_descriptor(int64_t descriptor) { SetValue(Extra::kDescriptor, descriptor); }
  void set_metric_value(int64_t metric_value) { SetValue(Extra::kMetricValue, metric_value); }

 private:
  enum class Extra : uint8_t { kNone, kDescriptor, kMetricValue };

  std::optional<int64_t> Value(Extra extra) const {
    if (extra_ != extra) return std::nullopt;
    return extra_value_;
  }
  void SetValue(Extra extra, int64_t value) {
    extra_ = extra;
    extra_value_ = value;
  }

  // In the room that the time leaves before the next 8-byte field.
  Extra extra_ = Extra::kNone;
  int64_t extra_value_ = 0;
};

// A million events without details then take 48 MB.
static_assert(sizeof(InstantRecord) <= 48);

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

  // A counter absorbs `step` later occurrences of its key, the last of them numbered
  // `last_sequence_number` and read from the steady clock at `last`: the start stays that of the
  // first, and the end moves only forward, whichever of two threads gets here first. The count
  // stops at its largest value rather than wrap to a small one. Safe to call from several threads
  // at once, as long as nothing else reads or writes the record meanwhile.
  void Absorb(uint64_t step, int64_t last_sequence_number, tuvo::SteadyClock::TimePoint last) {
    std::atomic_ref<uint64_t> counted(count);
    uint64_t current = counted.load(std::memory_order_relaxed);
    while (!counted.compare_exchange_weak(current, SaturatingSum(current, step),
                                          std::memory_order_relaxed)) {
    }
    RaiseTo(end_sequence_number, last_sequence_number);
    RaiseTo(steady_end, last);
  }

  // `count` plus `step`, or the largest count where that would wrap.
  static uint64_t SaturatingSum(uint64_t count, uint64_t step) {
    return step > std::numeric_limits<uint64_t>::max() - count
               ? std::numeric_limits<uint64_t>::max()
               : count + step;
  }

 private:
  template <typename T>
  static void RaiseTo(T& field, T value) {
    std::atomic_ref<T> raised(field);
    T current = raised.load(std::memory_order_relaxed);
    while (current < value &&
           !raised.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
  }
};

}  // namespace zorv::games::metricsrecorder
