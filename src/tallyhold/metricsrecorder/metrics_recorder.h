#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/transport_interface.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace zorv::games::metricsrecorder {

using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;

// The recorder as every export of the library reaches it. A host may install a recorder of its
// own, so the order of these operations is part of the library's binary interface.
//
// Every operation may be called from any thread. Recording operations only queue: what they queue
// leaves with the next export. Details are taken by value; the callee owns its copy.
template <typename Details>
class MetricsRecorder {
 public:
  virtual ~MetricsRecorder() = default;

  // The previous transport is destroyed once no export still uses it. Exports nothing.
  virtual void SetTransport(std::unique_ptr<TransportInterface> transport) = 0;

  // With `export_first`, what is queued leaves first, in a batch of the old session. A null
  // `invariants` keeps the current ones.
  virtual void StartNewSession(std::unique_ptr<google::protobuf::Message> invariants,
                               bool export_first) = 0;

  // Copies taken under one hold of the recorder's state lock.
  virtual std::unique_ptr<google::protobuf::Message> GetSessionInvariants() = 0;
  virtual void MergeSessionInvariants(const google::protobuf::Message& invariants) = 0;
  virtual std::unique_ptr<google::protobuf::Message> GetGlobalState() = 0;
  virtual void MergeGlobalState(const google::protobuf::Message& global_state) = 0;

  virtual void AddInstantEvent(int64_t event_code) = 0;
  virtual void AddInstantEvent(int64_t event_code, std::optional<Details> details) = 0;
  virtual void AddInstantEventWithDescriptor(int64_t event_code, int64_t descriptor) = 0;
  virtual void AddInstantEventWithDescriptor(int64_t event_code, int64_t descriptor,
                                             std::optional<Details> details) = 0;
  virtual void AddInstantEventWithMetric(int64_t event_code, int64_t metric_value) = 0;
  virtual void AddInstantEventWithMetric(int64_t event_code, int64_t metric_value,
                                         std::optional<Details> details) = 0;

  // Kept only for event codes with a bucket layout, and only when not negative.
  virtual void IncrementHistogramMetric(int64_t event_code, int64_t value) = 0;
  virtual void IncrementHistogramMetric(int64_t event_code, int64_t value,
                                        std::optional<Details> details) = 0;

  virtual void IncrementSummarizedMetric(int64_t event_code, int64_t value) = 0;
  virtual void IncrementSummarizedMetric(int64_t event_code, int64_t value,
                                         std::optional<Details> details) = 0;
  // A refused merge changes nothing.
  virtual absl::Status MergeSummarizedMetric(int64_t event_code, StatisticsProto statistics) = 0;
  virtual absl::Status MergeSummarizedMetric(int64_t event_code, StatisticsProto statistics,
                                             std::optional<Details> details) = 0;

  virtual void IncrementHighFrequencyEvent(int64_t event_code, uint64_t step) = 0;
  virtual void IncrementHighFrequencyDescriptorEvent(int64_t event_code, int64_t descriptor,
                                                     std::optional<Details> details,
                                                     uint64_t step) = 0;

  // Ids count up from 0 and are never reused. End and Cancel return false for an id that is not
  // open. An ended duration of a code with a bucket layout counts in its histogram, in
  // microseconds; any other becomes an elapsed record.
  virtual uint64_t StartDurationEvent(int64_t event_code) = 0;
  virtual bool EndDurationEvent(uint64_t id) = 0;
  virtual bool CancelDurationEvent(uint64_t id) = 0;

  // A duration of known length, starting now. A negative one records nothing.
  virtual void AddDurationEvent(int64_t event_code, absl::Duration duration,
                                std::optional<absl::Duration> secondary_duration,
                                std::optional<Details> details) = 0;
  virtual void AddDurationEvent(int64_t event_code, absl::Duration duration,
                                std::optional<absl::Duration> secondary_duration) = 0;
  virtual void AddDurationEvent(int64_t event_code, absl::Duration duration) = 0;

  // Records the shutdown and exports, waiting for the transport. Recording goes on afterwards.
  virtual void Shutdown() = 0;

  // A token other than the current one exports first, waiting for the transport, so that what is
  // queued leaves with the token it was recorded under.
  virtual void SetExperimentToken(std::string_view token) = 0;
  virtual void SetBrenmossCookie(std::string_view cookie) = 0;

  // Takes everything queued; none when nothing is. Only an export calls it.
  virtual std::optional<TesselwickRecordBatch> BuildBatch() = 0;

  virtual int64_t NextSequenceNumber() = 0;
  // Called with the recorder's duration lock held.
  virtual uint64_t NextDurationEventId() = 0;
};

}  // namespace zorv::games::metricsrecorder
