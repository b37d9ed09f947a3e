#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "absl/base/call_once.h"
#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "google/protobuf/message.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/metrics_recorder_base.h"
#include "metricsrecorder/record_manager.h"
#include "metricsrecorder/transport_interface.h"
#include "util/time/clock.h"
#include "util/time/steady_clock.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace tesselwick::logging {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;

// The product's recorder. It exports every 60 seconds, on a thread of its own, from the end of the
// previous export; it keeps the text of the last batch; and it merges only invariants and global
// state of the record schema's types. At most 30 records of one event code go into one batch.
//
// Thread-safe. The system never destroys one: the destructor, for tests, shuts it down first.
class TesselwickRecorder final
    : public zorv::games::metricsrecorder::MetricsRecorderBase<TesselwickRecordBatch,
                                                               RecordDetails> {
 public:
  static constexpr absl::Duration kExportInterval = absl::Seconds(60);

  // With the system's clocks, the built-in histogram layouts, and a transport that prints.
  TesselwickRecorder();

  // Records its creation and starts its export thread, which waits on `clock`. The clocks must
  // outlive the recorder.
  TesselwickRecorder(
      std::unique_ptr<
          zorv::games::metricsrecorder::RecordManager<TesselwickRecordBatch, RecordDetails>>
          record_manager,
      std::unique_ptr<zorv::games::metricsrecorder::MetricsQueue> queue,
      std::unique_ptr<zorv::games::metricsrecorder::TransportInterface> transport,
      util::Clock* clock, tuvo::SteadyClock* steady_clock);

  ~TesselwickRecorder() override;

  // Logs and merges nothing when either side is not of the schema's type. A given list of static
  // flags, or of live games, replaces the current one instead of adding to it.
  void MergeSessionInvariants(const google::protobuf::Message& invariants) override
      ABSL_LOCKS_EXCLUDED(state_mutex_);
  void MergeGlobalState(const google::protobuf::Message& global_state) override
      ABSL_LOCKS_EXCLUDED(state_mutex_);

  // The first call also stops the export thread and exports what is left, waiting for the
  // transport. Later calls record, but leave the export to whatever triggers the next one.
  void Shutdown() override ABSL_LOCKS_EXCLUDED(export_thread_mutex_);

  std::optional<TesselwickRecordBatch> BuildBatch() override ABSL_LOCKS_EXCLUDED(state_mutex_);

  // The last batch built, in the multi-line text format; empty before the first.
  std::string LastBatchDebugString() ABSL_LOCKS_EXCLUDED(state_mutex_);

 private:
  // Exports each interval of `clock`, the wall clock that the recorder was made with, until told
  // to stop.
  void ExportEveryInterval(util::Clock& clock) ABSL_LOCKS_EXCLUDED(export_thread_mutex_);
  void StopExportThread() ABSL_LOCKS_EXCLUDED(export_thread_mutex_);

  std::string last_batch_text_ ABSL_GUARDED_BY(state_mutex_);
  absl::once_flag stop_once_;
  std::thread export_thread_;
  // Held by the export thread while it exports, so that stopping waits for the export.
  absl::Mutex export_thread_mutex_;
  bool stop_ ABSL_GUARDED_BY(export_thread_mutex_) = false;
};

// The statistics that `details` carry for a merge into a summarized metric, taken out of them. When
// they lack one of their four fields, logs the first missing one at ERROR, returns none and leaves
// `details` as they were.
std::optional<zorv::games::metricsrecorder::StatisticsProto> TakeStatisticsForMerge(
    RecordDetails& details);

}  // namespace tesselwick::logging
