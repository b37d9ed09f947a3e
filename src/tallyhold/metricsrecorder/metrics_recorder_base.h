#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/functional/function_ref.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "metricsrecorder/counting_cells.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/queued_records.h"
#include "metricsrecorder/record_manager.h"
#include "metricsrecorder/recorder_options.h"
#include "metricsrecorder/session.h"
#include "metricsrecorder/session_id_generator.h"
#include "metricsrecorder/transport_interface.h"
#include "util/time/clock.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {

// The recorder: sessions, invariants, global state, token and cookie, and the queue that every
// recording operation fills. Thread-safe.
//
// Recording holds only the queue lock, and an export holds that lock only to swap in a fresh
// queue, so recording never waits for a batch to be built or sent. A high-frequency count of the
// code that the thread counted last takes no lock at all: it goes into the thread's counting cell
// (see CountingCells). Sequence numbers come from one atomic counter.
// Exports never overlap. The state lock guards the session and what travels with a batch; it is
// the innermost lock of the recorder (an export takes it under the export lock), and under it only
// the session-id generator's lock and those of the log are taken.
template <typename Batch, typename Details>
class MetricsRecorderBase : public MetricsRecorder<Details> {
 public:
  // `clock` and `steady_clock` must outlive the recorder; the rest it owns.
  MetricsRecorderBase(std::unique_ptr<RecordManager<Batch, Details>> record_manager,
                      std::unique_ptr<MetricsQueue> queue,
                      std::unique_ptr<google::protobuf::Message> invariants,
                      std::unique_ptr<google::protobuf::Message> global_state,
                      std::unique_ptr<TransportInterface> transport, RecorderOptions options,
                      util::Clock* clock, tuvo::SteadyClock* steady_clock,
                      std::unique_ptr<SessionIdGenerator> session_id_generator);

  void SetTransport(std::unique_ptr<TransportInterface> transport) override
      ABSL_LOCKS_EXCLUDED(state_mutex_);
  void StartNewSession(std::unique_ptr<google::protobuf::Message> invariants,
                       bool export_first) override;
  std::unique_ptr<google::protobuf::Message> GetSessionInvariants() override
      ABSL_LOCKS_EXCLUDED(state_mutex_);
  void MergeSessionInvariants(const google::protobuf::Message& invariants) override
      ABSL_LOCKS_EXCLUDED(state_mutex_);
  std::unique_ptr<google::protobuf::Message> GetGlobalState() override
      ABSL_LOCKS_EXCLUDED(state_mutex_);
  void MergeGlobalState(const google::protobuf::Message& global_state) override
      ABSL_LOCKS_EXCLUDED(state_mutex_);

  void AddInstantEvent(int64_t event_code) override;
  void AddInstantEvent(int64_t event_code, std::optional<Details> details) override;
  void AddInstantEventWithDescriptor(int64_t event_code, int64_t descriptor) override;
  void AddInstantEventWithDescriptor(int64_t event_code, int64_t descriptor,
                                     std::optional<Details> details) override;
  void AddInstantEventWithMetric(int64_t event_code, int64_t metric_value) override;
  void AddInstantEventWithMetric(int64_t event_code, int64_t metric_value,
                                 std::optional<Details> details) override;
  void IncrementHistogramMetric(int64_t event_code, int64_t value) override;
  void IncrementHistogramMetric(int64_t event_code, int64_t value,
                                std::optional<Details> details) override;
  // As IncrementHistogramMetric with details, for details that the caller has serialized
  // deterministically: `make_details` builds them only for a key that the queue does not hold.
  void IncrementHistogramMetricWithSerializedDetails(int64_t event_code, int64_t value,
                                                     std::string_view serialized_details,
                                                     absl::FunctionRef<Details()> make_details)
      ABSL_LOCKS_EXCLUDED(queue_mutex_);
  void IncrementSummarizedMetric(int64_t event_code, int64_t value) override;
  void IncrementSummarizedMetric(int64_t event_code, int64_t value,
                                 std::optional<Details> details) override;
  absl::Status MergeSummarizedMetric(int64_t event_code, StatisticsProto statistics) override;
  absl::Status MergeSummarizedMetric(int64_t event_code, StatisticsProto statistics,
                                     std::optional<Details> details) override;
  void IncrementHighFrequencyEvent(int64_t event_code, uint64_t step) override;
  void IncrementHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                             std::optional<Details> details,
                                             uint64_t step) override;
  uint64_t StartDurationEvent(int64_t event_code) override ABSL_LOCKS_EXCLUDED(duration_mutex_);
  bool EndDurationEvent(uint64_t id) override ABSL_LOCKS_EXCLUDED(duration_mutex_);
  bool CancelDurationEvent(uint64_t id) override ABSL_LOCKS_EXCLUDED(duration_mutex_);
  void AddDurationEvent(int64_t event_code, absl::Duration duration,
                        std::optional<absl::Duration> secondary_duration,
                        std::optional<Details> details) override;
  void AddDurationEvent(int64_t event_code, absl::Duration duration,
                        std::optional<absl::Duration> secondary_duration) override;
  void AddDurationEvent(int64_t event_code, absl::Duration duration) override;

  // Records what is still pending and still open, and the shutdown itself. Exports nothing: that is
  // for the recorder that owns an export thread.
  void Shutdown() override;

  void SetExperimentToken(std::string_view token) override ABSL_LOCKS_EXCLUDED(state_mutex_);
  // With a token present, exports first, waiting for the transport, then removes it.
  void ClearExperimentToken() ABSL_LOCKS_EXCLUDED(state_mutex_);
  void SetBrenmossCookie(std::string_view cookie) override ABSL_LOCKS_EXCLUDED(state_mutex_);

  std::optional<TesselwickRecordBatch> BuildBatch() override ABSL_LOCKS_EXCLUDED(queue_mutex_);
  int64_t NextSequenceNumber() override;
  uint64_t NextDurationEventId() override ABSL_EXCLUSIVE_LOCKS_REQUIRED(duration_mutex_);

  // The transport that the next export will use.
  std::shared_ptr<TransportInterface> CurrentTransport() ABSL_LOCKS_EXCLUDED(state_mutex_);

  // Builds a batch of everything queued and hands it to the transport: with `synchronous`, through
  // SendNow. Returns once the transport has; waits for any other export first.
  void Export(bool synchronous) ABSL_LOCKS_EXCLUDED(export_mutex_);

 protected:
  // Guards the session and its invariants, the global state, the token, the cookie, the transport
  // pointer and what derived recorders keep beside them. Taken last: no lock of the recorder is
  // taken while it is held.
  absl::Mutex state_mutex_;

  google::protobuf::Message* CurrentInvariants() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_) {
    return session_.invariants.get();
  }
  google::protobuf::Message* CurrentGlobalState() ABSL_EXCLUSIVE_LOCKS_REQUIRED(state_mutex_) {
    return global_state_.get();
  }

 private:
  // Queues `record` with the next sequence number and the current time. Taken by reference, so
  // that the record is copied once, into the queue.
  void AddInstant(InstantRecord&& record) ABSL_LOCKS_EXCLUDED(queue_mutex_);
  // Two numbers in a row, as two calls of NextSequenceNumber would draw them with nothing between.
  std::pair<int64_t, int64_t> NextSequenceNumberPair();
  // Swaps in `queue` for the current one, which it returns.
  std::unique_ptr<MetricsQueue> SwapQueue(std::unique_ptr<MetricsQueue> queue)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(queue_mutex_);

  // Adds the queue's records to `batch` in their fixed order, each kind after the other, and drops
  // what exceeds the cap per event code, counting it in the new queue.
  void AddRecords(MetricsQueue& queue, Batch& batch) ABSL_LOCKS_EXCLUDED(queue_mutex_);

  absl::Mutex export_mutex_ ABSL_ACQUIRED_BEFORE(duration_mutex_);
  absl::Mutex duration_mutex_ ABSL_ACQUIRED_BEFORE(queue_mutex_);
  absl::Mutex queue_mutex_;

  const std::unique_ptr<RecordManager<Batch, Details>> record_manager_;
  std::unique_ptr<MetricsQueue> queue_ ABSL_GUARDED_BY(queue_mutex_);
  std::shared_ptr<TransportInterface> transport_ ABSL_GUARDED_BY(state_mutex_);
  util::Clock* const clock_;
  tuvo::SteadyClock* const steady_clock_;
  const RecorderOptions options_;
  const std::unique_ptr<SessionIdGenerator> session_id_generator_ ABSL_PT_GUARDED_BY(state_mutex_);
  Session session_ ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> experiment_token_ ABSL_GUARDED_BY(state_mutex_);
  std::optional<std::string> brenmoss_cookie_ ABSL_GUARDED_BY(state_mutex_);
  const std::unique_ptr<google::protobuf::Message> global_state_ ABSL_PT_GUARDED_BY(state_mutex_);
  // Every recording thread draws from it: on a cache line of its own.
  alignas(64) std::atomic<int64_t> next_sequence_number_{1};
  uint64_t next_duration_id_ ABSL_GUARDED_BY(duration_mutex_) = 0;
  absl::flat_hash_map<uint64_t, ElapsedRecord> open_durations_ ABSL_GUARDED_BY(duration_mutex_);
  // Point into the current queue's high-frequency counters; closed, under the queue lock, to swap
  // the queue. Last, so that their 16 KB do not part what the other calls use together.
  CountingCells counting_cells_;
};

}  // namespace zorv::games::metricsrecorder
