#pragma once

#include "google/protobuf/message.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/queued_records.h"
#include "metricsrecorder/record_manager.h"
#include "metricsrecorder/session.h"

namespace tesselwick::logging {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;

// Writes queued records as the `Record`s of a `TesselwickRecordBatch`. Times are microseconds
// since the Unix epoch, rounded down. Elapsed records carry their span but not their count,
// secondary duration or details; counters carry their count. Stateless.
class TesselwickRecordManager final
    : public zorv::games::metricsrecorder::RecordManager<TesselwickRecordBatch, RecordDetails> {
 public:
  TesselwickRecordBatch CreateBatch(const zorv::games::metricsrecorder::Session& session) override;
  void AddInstantRecord(const zorv::games::metricsrecorder::InstantRecord& record,
                        TesselwickRecordBatch& batch) override;
  void AddElapsedRecord(const zorv::games::metricsrecorder::ElapsedRecord& record,
                        TesselwickRecordBatch& batch) override;
  void AddHistogramRecord(const zorv::games::metricsrecorder::HistogramItem& item,
                          TesselwickRecordBatch& batch) override;
  void AddSummarizedRecord(const zorv::games::metricsrecorder::SummarizedItem& item,
                           TesselwickRecordBatch& batch) override;
  void AddHighFrequencyRecord(const zorv::games::metricsrecorder::ElapsedRecord& record,
                              TesselwickRecordBatch& batch) override;
  void SetGlobalState(const google::protobuf::Message& global_state,
                      TesselwickRecordBatch& batch) override;
};

}  // namespace tesselwick::logging
