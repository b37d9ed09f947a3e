#include "metricsrecorder/metrics_queue.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace zorv::games::metricsrecorder {
namespace {

ElapsedRecord FirstOccurrence(int64_t event_code, std::optional<int64_t> descriptor, uint64_t step,
                              const Occurrence& occurrence) {
  ElapsedRecord record;
  record.event_code = event_code;
  record.start_sequence_number = occurrence.first_sequence_number;
  record.end_sequence_number = occurrence.last_sequence_number;
  record.count = step;
  record.start_time = occurrence.time;
  record.steady_start = occurrence.steady_time;
  record.steady_end = occurrence.steady_time;
  record.descriptor = descriptor;
  return record;
}

}  // namespace

MetricsQueue::MetricsQueue(HistogramSpecs histogram_specs)
    : histogram_specs_(std::move(histogram_specs)) {}

bool MetricsQueue::AddHistogramValue(int64_t event_code, int64_t value,
                                     std::optional<RecordDetails> details) {
  MetricKey key{event_code, 0, std::move(details)};
  auto entry = histograms_.find(key);
  if (entry == histograms_.end()) {
    auto spec = histogram_specs_.find(event_code);
    entry = histograms_
                .try_emplace(std::move(key),
                             spec == histogram_specs_.end() ? Histogram() : spec->second)
                .first;
  }
  return entry->second.Add(value);
}

void MetricsQueue::AddHighFrequencyEvent(int64_t event_code, uint64_t step,
                                         const Occurrence& occurrence) {
  auto entry = high_frequency_counters_.find(event_code);
  if (entry != high_frequency_counters_.end()) {
    entry->second.Absorb(step, occurrence.last_sequence_number, occurrence.steady_time);
    return;
  }
  high_frequency_counters_.try_emplace(event_code,
                                       FirstOccurrence(event_code, std::nullopt, step, occurrence));
}

void MetricsQueue::AddHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                                   std::optional<RecordDetails> details,
                                                   uint64_t step, const Occurrence& occurrence) {
  MetricKey key{event_code, descriptor, std::move(details)};
  auto entry = high_frequency_descriptor_counters_.find(key);
  if (entry != high_frequency_descriptor_counters_.end()) {
    entry->second.Absorb(step, occurrence.last_sequence_number, occurrence.steady_time);
    return;
  }
  high_frequency_descriptor_counters_.try_emplace(
      std::move(key), FirstOccurrence(event_code, descriptor, step, occurrence));
}

int64_t MetricsQueue::PendingCount() const {
  auto count = static_cast<int64_t>(instant_records_.size() + elapsed_records_.size() +
                                    high_frequency_counters_.size() +
                                    high_frequency_descriptor_counters_.size());
  for (const auto& [key, histogram] : histograms_) count += histogram.empty() ? 0 : 1;
  return count;
}

}  // namespace zorv::games::metricsrecorder
