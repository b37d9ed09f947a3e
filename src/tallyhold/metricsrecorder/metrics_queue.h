#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/time/time.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/block_list.h"
#include "metricsrecorder/histogram.h"
#include "metricsrecorder/metric_key.h"
#include "metricsrecorder/queued_records.h"
#include "metricsrecorder/statistics_aggregator.h"
#include "util/time/steady_clock.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace zorv::games::metricsrecorder {

// When and where in the sequence one high-frequency occurrence happened. Its wall time is asked
// for apart, since only a key's first occurrence keeps it.
struct Occurrence {
  int64_t first_sequence_number = 0;
  int64_t last_sequence_number = 0;
  tuvo::SteadyClock::TimePoint steady_time;
};

// Everything the recorder has gathered since its last export. Each export takes the whole queue
// and puts a fresh one in its place, so every record leaves in exactly one batch.
//
// Not thread-safe: the recorder's queue lock guards every call, and an export reads a queue that it
// has swapped out without that lock.
class MetricsQueue {
 public:
  template <typename Entry>
  using KeyedMap = absl::flat_hash_map<MetricKey, Entry, MetricKeyHash, MetricKeyEq>;
  using HistogramMap = KeyedMap<Histogram>;
  // Its counters stay where they are, whatever is added: threads count into them without the
  // queue lock (see CountingCells). They lie in blocks of the queue's own, so that a new code
  // seldom waits for the heap.
  using HighFrequencyMap = absl::flat_hash_map<int64_t, ElapsedRecord*>;
  using HighFrequencyDescriptorMap = KeyedMap<ElapsedRecord>;
  using SummarizedMap = KeyedMap<StatisticsAggregator>;

  // Each new histogram entry starts from a copy of its code's layout in `histogram_layouts`.
  explicit MetricsQueue(HistogramLayouts histogram_layouts);

  MetricsQueue(const MetricsQueue&) = delete;
  MetricsQueue& operator=(const MetricsQueue&) = delete;

  // An empty queue with the same layouts, to take this one's place at an export.
  std::unique_ptr<MetricsQueue> Fresh() const {
    return std::make_unique<MetricsQueue>(histogram_layouts_);
  }

  // Details may be moved from: into the key of a new entry, and, when they are too long to be
  // looked up from a buffer, into the key that looks them up.
  //
  // Counts `value` in the key's histogram, creating the entry first if needed. Returns false when
  // the histogram refuses it: a negative value, or a code without a layout, whose entry then stays
  // without values and is not pending.
  bool AddHistogramValue(int64_t event_code, int64_t value, std::optional<RecordDetails>&& details);

  // As above, for details that the caller has serialized deterministically; `make_details` builds
  // them only for a key that is new.
  bool AddHistogramValue(int64_t event_code, int64_t value, std::string_view serialized_details,
                         absl::FunctionRef<RecordDetails()> make_details);

  // Adds `value` to the key's summary, creating it with the default options if needed.
  void AddSummarizedValue(int64_t event_code, int64_t value,
                          std::optional<RecordDetails>&& details);

  // Merges statistics gathered elsewhere into the key's summary, creating it with the sketch
  // options of the statistics if needed. A refused merge leaves the queue exactly as it was, with
  // no new entry either; its status is that of the options, the sketch or the merge. Statistics of
  // no values make no entry.
  absl::Status MergeSummarizedMetric(int64_t event_code, const StatisticsProto& statistics,
                                     std::optional<RecordDetails> details);

  // Counts `step` occurrences under the code, or under the code, descriptor and details. A key's
  // first occurrence fixes its start, with the wall time that `start_time` reads, which is called
  // for that occurrence alone; later ones move only its end, and never back: an occurrence whose
  // reading of the steady clock lost the race for the lock to a later one ends where the later one
  // did. The first returns the code's counter, whose Absorb may be called from many threads at
  // once, also without the queue lock.
  ElapsedRecord* AddHighFrequencyEvent(int64_t event_code, uint64_t step,
                                       const Occurrence& occurrence,
                                       absl::FunctionRef<absl::Time()> start_time);
  void AddHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                       std::optional<RecordDetails>&& details, uint64_t step,
                                       const Occurrence& occurrence,
                                       absl::FunctionRef<absl::Time()> start_time);

  BlockList<InstantRecord>& instant_records() { return instant_records_; }
  BlockList<ElapsedRecord>& elapsed_records() { return elapsed_records_; }
  const HistogramMap& histograms() const { return histograms_; }
  // For changing summaries in place: adding or removing entries here would move what the queue's
  // lookups remember.
  SummarizedMap& summarized_metrics() { return summarized_metrics_; }
  const HighFrequencyMap& high_frequency_counters() const { return high_frequency_counters_; }
  const HighFrequencyDescriptorMap& high_frequency_descriptor_counters() const {
    return high_frequency_descriptor_counters_;
  }

  // The entries that would become records: histograms count only once they hold a value.
  int64_t PendingCount() const;
  bool empty() const { return PendingCount() == 0; }

  // The entry that the last lookup of a key without details found. A frame loop that counts one
  // code over and over then finds its entry without hashing. Entries of a map stay where they are
  // until the next insertion, which forgets it.
  template <typename Entry>
  struct RecentEntry {
    int64_t event_code = 0;
    Entry* entry = nullptr;
  };

 private:
  HistogramLayouts histogram_layouts_;
  // In blocks that never move: a long queue is never copied to grow, and a frame loop seldom waits
  // for the heap, which keeps the blocks of one queue for the next.
  BlockList<InstantRecord> instant_records_;
  BlockList<ElapsedRecord> elapsed_records_;
  HistogramMap histograms_;
  RecentEntry<Histogram> recent_histogram_;
  SummarizedMap summarized_metrics_;
  RecentEntry<StatisticsAggregator> recent_summary_;
  BlockList<ElapsedRecord> high_frequency_storage_;
  HighFrequencyMap high_frequency_counters_;
  HighFrequencyDescriptorMap high_frequency_descriptor_counters_;
};

}  // namespace zorv::games::metricsrecorder
