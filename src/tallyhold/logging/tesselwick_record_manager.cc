/*
 * Turns queued records into protobuf records appended to a batch. CreateBatch starts a batch with
 * its session, the Add methods append one record each, and SetGlobalState merges in the global
 * state. The Add methods build on AddInstant or AddElapsed, which write the event code and the
 * timing and return the new record, so that histograms, summaries and counters can put their own
 * values into it.
 */
#include "logging/tesselwick_record_manager.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "absl/log/check.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace tesselwick::logging {
namespace {

using ::wireless_kelvane_zorv_tesselwick::Record;
using ::zorv::games::metricsrecorder::ElapsedRecord;
using ::zorv::games::metricsrecorder::HistogramItem;
using ::zorv::games::metricsrecorder::InstantRecord;
using ::zorv::games::metricsrecorder::Session;
using ::zorv::games::metricsrecorder::SummarizedItem;

// The returned reference points into `batch`, which owns the record. The event details come into
// being only when there is something to write, so a record without descriptor, metric value and
// details has none.
Record& AddInstant(const InstantRecord& record, TesselwickRecordBatch& batch) {
  Record& added = *batch.add_records();
  added.set_event_code(record.event_code);
  if (const std::optional<int64_t> descriptor = record.descriptor(); descriptor.has_value()) {
    added.mutable_event_details()->set_event_descriptor(*descriptor);
  }
  if (const std::optional<int64_t> metric_value = record.metric_value(); metric_value.has_value()) {
    added.mutable_event_details()->set_metric_value(*metric_value);
  }
  // After the fields above, so that what the host put in its details wins.
  if (record.details != nullptr) added.mutable_event_details()->MergeFrom(*record.details);
  added.mutable_client_timing_info()->mutable_instant_timing()->set_client_time_usec(
      absl::ToUnixMicros(record.client_time));
  return added;
}

Record& AddElapsed(const ElapsedRecord& record, TesselwickRecordBatch& batch) {
  Record& added = *batch.add_records();
  added.set_event_code(record.event_code);
  if (record.descriptor.has_value()) {
    added.mutable_event_details()->set_event_descriptor(*record.descriptor);
  }
  // The length comes from the steady clock, and the end is the wall-clock start plus that length.
  // Setting the wall clock back in the meantime therefore cannot put the end before the start.
  const auto span = record.steady_end - record.steady_start;
  // A negative span ends the process; a span of zero passes.
  CHECK(span.count() >= 0) << "Elapsed record with negative duration";
  auto& timing = *added.mutable_client_timing_info()->mutable_elapsed_timing();
  timing.set_start_client_time_usec(absl::ToUnixMicros(record.start_time));
  // The exact sum is rounded, not the start and the span separately. A start at 10.6 microseconds
  // with a span of 0.6 is written as 10 and 11.
  timing.set_end_client_time_usec(absl::ToUnixMicros(record.start_time + absl::FromChrono(span)));
  return added;
}

}  // namespace

TesselwickRecordBatch TesselwickRecordManager::CreateBatch(const Session& session) {
  TesselwickRecordBatch batch;
  batch.mutable_session_info()->set_session_id(session.id);
  batch.mutable_session_info()->set_client_start_time_usec(absl::ToUnixMicros(session.start_time));
  // Must come before the size is read below, which dereferences the pointer.
  CHECK(session.invariants != nullptr) << "No session provided";
  // Invariants without content leave the field absent instead of present and empty. The merge goes
  // through the base message type, so the invariants have to be of the field's own type.
  if (session.invariants->ByteSizeLong() > 0) {
    batch.mutable_session_invariants()->MergeFrom(*session.invariants);
  }
  return batch;
}

void TesselwickRecordManager::AddInstantRecord(const InstantRecord& record,
                                               TesselwickRecordBatch& batch) {
  AddInstant(record, batch);
}

void TesselwickRecordManager::AddElapsedRecord(const ElapsedRecord& record,
                                               TesselwickRecordBatch& batch) {
  AddElapsed(record, batch);
}

void TesselwickRecordManager::AddHistogramRecord(const HistogramItem& item,
                                                 TesselwickRecordBatch& batch) {
  Record& added = AddInstant(item.record, batch);
  for (const auto& bucket : item.histogram.buckets()) {
    // Readers have to take a missing bucket as zero. A histogram that holds one value writes one
    // bucket.
    if (bucket.count <= 0) continue;
    auto& written = *added.mutable_event_details()->add_histogram_buckets();
    written.set_range_start(bucket.range_start);
    written.set_range_end(bucket.range_end);
    written.set_count(bucket.count);
  }
}

void TesselwickRecordManager::AddSummarizedRecord(const SummarizedItem& item,
                                                  TesselwickRecordBatch& batch) {
  Record& added = AddInstant(item.record, batch);
  // Written after AddInstant has merged the details, so these four fields replace any statistics
  // found there.
  auto& statistics = *added.mutable_event_details()->mutable_statistics();
  statistics.set_num_values(item.statistics.num_values());
  statistics.set_mean(item.statistics.mean());
  statistics.set_scaled_variance(item.statistics.scaled_variance());
  *statistics.mutable_kll_sketch() = item.statistics.kll_sketch();
}

void TesselwickRecordManager::AddHighFrequencyRecord(const ElapsedRecord& record,
                                                     TesselwickRecordBatch& batch) {
  // The count goes into the event details, which AddElapsed creates only for a descriptor; here
  // they are present in any case.
  AddElapsed(record, batch).mutable_event_details()->set_high_frequency_count(record.count);
}

void TesselwickRecordManager::SetGlobalState(const google::protobuf::Message& global_state,
                                             TesselwickRecordBatch& batch) {
  // Makes the field present even when `global_state` is empty, so it is the caller who decides
  // whether a batch has one.
  batch.mutable_global_state()->MergeFrom(global_state);
}

}  // namespace tesselwick::logging
