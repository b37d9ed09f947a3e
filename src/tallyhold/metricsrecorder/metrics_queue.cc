/*
 * Gathers values into one entry per key: histograms, summaries and high-frequency counters. Each
 * add looks its entry up, makes it if needed, and then counts into it. Histogram and summary calls
 * without details first try the entry remembered from the last such call, and fall back to
 * FindOrMake. Inserting into either of those maps may move its entries, so each insertion also
 * clears the remembered pointer. Counters kept per code alone live in block storage, with the map
 * holding pointers to them. Nothing here locks.
 */
#include "metricsrecorder/metrics_queue.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "absl/base/attributes.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "util/task/status_builder.h"

namespace zorv::games::metricsrecorder {
namespace {

// The record already includes this occurrence: `step` is its count, and both steady times are the
// same reading. Whoever stores it must not absorb the occurrence again. A step of 2 with numbers 9
// to 10 gives count 2, start 9 and end 10.
ElapsedRecord FirstOccurrence(int64_t event_code, std::optional<int64_t> descriptor, uint64_t step,
                              const Occurrence& occurrence, absl::Time start_time) {
  ElapsedRecord record;
  record.event_code = event_code;
  record.start_sequence_number = occurrence.first_sequence_number;
  record.end_sequence_number = occurrence.last_sequence_number;
  record.count = step;
  record.start_time = start_time;
  record.steady_start = occurrence.steady_time;
  record.steady_end = occurrence.steady_time;
  record.descriptor = descriptor;
  return record;
}

// The entry of a key without details, if there is one: the lookup of every frame-loop call, kept
// apart from FindOrMake and its large stack frame.
template <typename Map>
typename Map::mapped_type* FindWithoutDetails(
    Map& map, MetricsQueue::RecentEntry<typename Map::mapped_type>& recent, int64_t event_code) {
  // The null check matters for code 0, which is also the code of a RecentEntry that remembers
  // nothing.
  if (recent.entry != nullptr && recent.event_code == event_code) return recent.entry;
  auto found = map.find(SerializedMetricKey{event_code, 0, std::nullopt});
  if (found == map.end()) return nullptr;
  // The pointer leads into the map's own storage, so it holds only until the next insertion; the
  // callers that insert reset it.
  recent = {event_code, &found->second};
  return recent.entry;
}

// The key's entry, made by `make` when there is none. A key that exists costs one serialization of
// its details into a stack buffer, and builds nothing.
template <typename Map, typename Make>
ABSL_ATTRIBUTE_NOINLINE std::pair<typename Map::mapped_type*, bool> FindOrMake(
    Map& map, int64_t event_code, int64_t descriptor, std::optional<RecordDetails>& details,
    Make make) {
  char buffer[kLookupBytes];
  std::optional<std::string_view> bytes;
  if (details.has_value()) bytes = SerializeForLookup(*details, buffer);
  // Details too long for the buffer leave `bytes` empty of a value, which as a key would mean "no
  // details". Looking that up would find the wrong entry, so such details skip to the full key
  // below.
  if (!details.has_value() || bytes.has_value()) {
    auto found = map.find(SerializedMetricKey{event_code, descriptor, bytes});
    if (found != map.end()) return {&found->second, false};
  }
  // From here on the caller's details are spent. Up to this point they were only read, so a key
  // that was found leaves them intact.
  MetricKey key{event_code, descriptor, std::move(details)};
  // This lookup is what finds existing keys with long details; for the others the one above has
  // already missed.
  auto found = map.find(key);
  if (found != map.end()) return {&found->second, false};
  // `make` runs only when the key is new, so work such as reading the start time happens once per
  // key. The `true` tells the caller that an insertion may have moved the map's other entries.
  return {&map.try_emplace(std::move(key), make()).first->second, true};
}

}  // namespace

MetricsQueue::MetricsQueue(HistogramLayouts histogram_layouts)
    : histogram_layouts_(std::move(histogram_layouts)) {}

bool MetricsQueue::AddHistogramValue(int64_t event_code, int64_t value,
                                     std::optional<RecordDetails>&& details) {
  if (!details.has_value()) {
    if (Histogram* histogram = FindWithoutDetails(histograms_, recent_histogram_, event_code)) {
      return histogram->Add(value);
    }
  }
  auto [histogram, added] = FindOrMake(histograms_, event_code, 0, details, [&] {
    // A code without a layout still gets an entry, with a default histogram that refuses values.
    // PendingCount leaves it out for as long as it is empty.
    auto layout = histogram_layouts_.find(event_code);
    return layout == histogram_layouts_.end() ? Histogram() : layout->second;
  });
  // Needed even when the new key has details: the insertion may have moved the entry that a call
  // without details remembered. `histogram` itself was taken after the insertion and is still
  // good.
  if (added) recent_histogram_ = {};
  return histogram->Add(value);
}

bool MetricsQueue::AddHistogramValue(int64_t event_code, int64_t value,
                                     std::string_view serialized_details,
                                     absl::FunctionRef<RecordDetails()> make_details) {
  // The bytes must be the deterministic serialization of what `make_details` returns, or the value
  // would be counted under another key. They may be longer than kLookupBytes, since no buffer is
  // involved. A miss goes through the other overload, which also resets the remembered entry when
  // it inserts.
  auto found = histograms_.find(SerializedMetricKey{event_code, 0, serialized_details});
  if (found != histograms_.end()) return found->second.Add(value);
  return AddHistogramValue(event_code, value, make_details());
}

void MetricsQueue::AddSummarizedValue(int64_t event_code, int64_t value,
                                      std::optional<RecordDetails>&& details) {
  if (!details.has_value()) {
    if (StatisticsAggregator* summary =
            FindWithoutDetails(summarized_metrics_, recent_summary_, event_code)) {
      summary->Add(value);
      return;
    }
  }
  auto [summary, added] = FindOrMake(summarized_metrics_, event_code, 0, details, [] {
    // The default options always describe a sketch.
    return *StatisticsAggregator::Create(StatisticsAggregator::DefaultOptions());
  });
  if (added) recent_summary_ = {};
  summary->Add(value);
}

absl::Status MetricsQueue::MergeSummarizedMetric(int64_t event_code,
                                                 const StatisticsProto& statistics,
                                                 std::optional<RecordDetails> details) {
  // The options are read before anything else, so statistics without a usable sketch are refused
  // for existing and new keys alike before the queue is touched.
  const absl::StatusOr<dist_proc::aggregation::KLLQuantileOptions> options =
      dist_proc::aggregation::KLLQuantileOptionsFromState(statistics.kll_sketch());
  if (!options.ok()) return util::StatusBuilder(options.status());
  MetricKey key{event_code, 0, std::move(details)};
  auto existing = summarized_metrics_.find(key);
  if (existing != summarized_metrics_.end()) {
    // Here the merge works on the live entry, so leaving it unchanged on refusal rests on
    // MergeFromProto. A new key gets that guarantee from the local summary below.
    return util::StatusBuilder(existing->second.MergeFromProto(statistics));
  }
  // A new summary enters the queue only once the statistics are in it.
  absl::StatusOr<StatisticsAggregator> summary = StatisticsAggregator::Create(*options);
  if (!summary.ok()) return summary.status();
  if (absl::Status status = summary->MergeFromProto(statistics); !status.ok()) {
    return util::StatusBuilder(std::move(status));
  }
  // Nothing merged into a new key would still make an entry, and a batch of nothing out of it.
  if (summary->count() == 0) return absl::OkStatus();
  // The key was not found above, so this inserts; the details move into the map only now that
  // nothing can be refused any more.
  summarized_metrics_.try_emplace(std::move(key), *std::move(summary));
  recent_summary_ = {};
  return absl::OkStatus();
}

ElapsedRecord* MetricsQueue::AddHighFrequencyEvent(int64_t event_code, uint64_t step,
                                                   const Occurrence& occurrence,
                                                   absl::FunctionRef<absl::Time()> start_time) {
  auto entry = high_frequency_counters_.find(event_code);
  if (entry != high_frequency_counters_.end()) {
    // Only the count and the end can change here; `start_time` is not called, as the first
    // occurrence has fixed the start.
    entry->second->Absorb(step, occurrence.last_sequence_number, occurrence.steady_time);
    return entry->second;
  }
  // The counter goes into blocks that do not move, and the map gets its address. When the map
  // grows it moves pointers, not counters, so the returned pointer stays usable for threads that
  // count without the lock.
  ElapsedRecord& counter = high_frequency_storage_.emplace_back(
      FirstOccurrence(event_code, std::nullopt, step, occurrence, start_time()));
  high_frequency_counters_.try_emplace(event_code, &counter);
  return &counter;
}

void MetricsQueue::AddHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                                   std::optional<RecordDetails>&& details,
                                                   uint64_t step, const Occurrence& occurrence,
                                                   absl::FunctionRef<absl::Time()> start_time) {
  // These counters lie in the map itself and may move when it grows, which is why no pointer to
  // one is handed out.
  auto [counter, added] = FindOrMake(
      high_frequency_descriptor_counters_, event_code, descriptor, details,
      [&] { return FirstOccurrence(event_code, descriptor, step, occurrence, start_time()); });
  // A new counter already includes this occurrence; absorbing it again would turn a first step of
  // 1 into a count of 2.
  if (!added) counter->Absorb(step, occurrence.last_sequence_number, occurrence.steady_time);
}

// The block storage is left out because its counters are already counted through the map that
// points to them. Histograms are walked one by one, so the cost, also of empty(), grows with their
// number.
int64_t MetricsQueue::PendingCount() const {
  auto count = static_cast<int64_t>(instant_records_.size() + elapsed_records_.size() +
                                    summarized_metrics_.size() + high_frequency_counters_.size() +
                                    high_frequency_descriptor_counters_.size());
  for (const auto& [key, histogram] : histograms_) count += histogram.empty() ? 0 : 1;
  return count;
}

}  // namespace zorv::games::metricsrecorder
