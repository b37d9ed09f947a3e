#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/histogram.h"
#include "metricsrecorder/metric_key.h"
#include "metricsrecorder/queued_records.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {

// When and where in the sequence one high-frequency occurrence happened.
struct Occurrence {
  int64_t first_sequence_number = 0;
  int64_t last_sequence_number = 0;
  absl::Time time;
  tuvo::SteadyClock::TimePoint steady_time;
};

// Everything the recorder has gathered since its last export. Each export takes the whole queue
// and puts a fresh one in its place, so every record leaves in exactly one batch.
//
// Not thread-safe: the recorder's queue lock guards every call, and an export reads a queue that it
// has swapped out without that lock.
class MetricsQueue {
 public:
  using HistogramMap = absl::flat_hash_map<MetricKey, Histogram>;
  using HighFrequencyMap = absl::flat_hash_map<int64_t, ElapsedRecord>;
  using HighFrequencyDescriptorMap = absl::flat_hash_map<MetricKey, ElapsedRecord>;

  // Each new histogram entry starts from a copy of its code's layout in `histogram_specs`.
  explicit MetricsQueue(HistogramSpecs histogram_specs);

  MetricsQueue(const MetricsQueue&) = delete;
  MetricsQueue& operator=(const MetricsQueue&) = delete;

  // An empty queue with the same layouts, to take this one's place at an export.
  MetricsQueue Fresh() const { return MetricsQueue(histogram_specs_); }

  // Counts `value` in the key's histogram, creating the entry first if needed. Returns false when
  // the histogram refuses it: a negative value, or a code without a layout, whose entry then stays
  // without values and is not pending.
  bool AddHistogramValue(int64_t event_code, int64_t value, std::optional<RecordDetails> details);

  // Counts `step` occurrences under the code, or under the code, descriptor and details. A key's
  // first occurrence fixes its start; later ones move only its end.
  void AddHighFrequencyEvent(int64_t event_code, uint64_t step, const Occurrence& occurrence);
  void AddHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                       std::optional<RecordDetails> details, uint64_t step,
                                       const Occurrence& occurrence);

  std::vector<InstantRecord>& instant_records() { return instant_records_; }
  std::vector<ElapsedRecord>& elapsed_records() { return elapsed_records_; }
  const HistogramMap& histograms() const { return histograms_; }
  const HighFrequencyMap& high_frequency_counters() const { return high_frequency_counters_; }
  const HighFrequencyDescriptorMap& high_frequency_descriptor_counters() const {
    return high_frequency_descriptor_counters_;
  }

  // The entries that would become records: histograms count only once they hold a value.
  int64_t PendingCount() const;
  bool empty() const { return PendingCount() == 0; }

  MetricsQueue(MetricsQueue&&) = default;

 private:
  HistogramSpecs histogram_specs_;
  std::vector<InstantRecord> instant_records_;
  std::vector<ElapsedRecord> elapsed_records_;
  HistogramMap histograms_;
  HighFrequencyMap high_frequency_counters_;
  HighFrequencyDescriptorMap high_frequency_descriptor_counters_;
};

}  // namespace zorv::games::metricsrecorder
