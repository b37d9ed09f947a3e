#pragma once

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "google/protobuf/message.h"
#include "metricsrecorder/histogram.h"
#include "metricsrecorder/queued_records.h"
#include "metricsrecorder/session.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace zorv::games::metricsrecorder {

// A histogram entry on its way into a batch.
struct HistogramItem {
  InstantRecord record;
  Histogram histogram;
};

// A summarized entry on its way into a batch.
struct SummarizedItem {
  InstantRecord record;
  StatisticsProto statistics;
};

// Turns queued records into the messages of one batch type. Called by one export at a time.
template <typename Batch, typename Details>
class RecordManager {
 public:
  virtual ~RecordManager() = default;

  // A batch that names the session and carries its invariants, without records.
  virtual Batch CreateBatch(const Session& session) = 0;

  // Each appends one record.
  virtual void AddInstantRecord(const InstantRecord& record, Batch& batch) = 0;
  virtual void AddElapsedRecord(const ElapsedRecord& record, Batch& batch) = 0;
  virtual void AddHistogramRecord(const HistogramItem& item, Batch& batch) = 0;
  virtual void AddSummarizedRecord(const SummarizedItem& item, Batch& batch) = 0;
  virtual void AddHighFrequencyRecord(const ElapsedRecord& record, Batch& batch) = 0;

  virtual void SetGlobalState(const google::protobuf::Message& global_state, Batch& batch) = 0;
};

}  // namespace zorv::games::metricsrecorder
