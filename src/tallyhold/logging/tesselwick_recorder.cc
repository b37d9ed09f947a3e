/*
 * Adds to the base recorder a thread that exports at intervals, type-checked merges of session
 * invariants and global state, and the text of the last batch. The constructor queues a creation
 * event and starts the thread; Shutdown lets the base record its closing events, then stops the
 * thread and exports once more. Two locks are in use: `state_mutex_` for the merged messages and
 * the text, and `export_thread_mutex_` for the stop flag.
 */
#include "logging/tesselwick_recorder.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "logging/histogram_layouts.h"
#include "logging/tesselwick_record_manager.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/debug_transport.h"
#include "metricsrecorder/session_id_generator.h"
#include "vek/base/port/module_pin.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"

namespace tesselwick::logging {
namespace {

using ::wireless_kelvane_zorv_tesselwick::GlobalState;
using ::wireless_kelvane_zorv_tesselwick::SessionInvariants;
using ::zorv::games::metricsrecorder::BaseSessionIdGenerator;
using ::zorv::games::metricsrecorder::DebugTransport;
using ::zorv::games::metricsrecorder::MetricsQueue;
using ::zorv::games::metricsrecorder::RecorderOptions;
using ::zorv::games::metricsrecorder::StatisticsProto;

// Records over the limit are not sent but counted under the rate-limit code. Of 37 records of one
// code, 30 go into the batch and a count of 7 into the next.
constexpr RecorderOptions kOptions = {
    .max_records_per_event_code = 30,
    .rate_limit_event_code = RECORDER_RATE_LIMIT_EXCEEDED,
    .unfinished_duration_event_code = RECORDER_UNFINISHED_DURATION_EVENT,
    .events_remaining_event_code = RECORDER_EVENTS_REMAINING_ON_SHUTDOWN,
};

// The first field that a merge needs and `details` lack, in the order in which a merge reports
// them.
const char* MissingStatisticsField(const RecordDetails& details) {
  if (!details.has_statistics()) {
    return "RecordDetails for merging missing required statistics field";
  }
  const auto& statistics = details.statistics();
  // These checks ask whether a field was set, not what it holds, so a count explicitly set to 0
  // passes.
  if (!statistics.has_num_values()) {
    return "Statistics for merging missing required num_values field";
  }
  if (!statistics.has_mean()) return "Statistics for merging missing required mean field";
  if (!statistics.has_scaled_variance()) {
    return "Statistics for merging missing required scaled_variance field";
  }
  if (!statistics.has_kll_sketch()) {
    return "Statistics for merging missing required kll_sketch field";
  }
  return nullptr;
}

}  // namespace

std::optional<StatisticsProto> TakeStatisticsForMerge(RecordDetails& details) {
  if (const char* missing = MissingStatisticsField(details)) {
    LOG(ERROR) << missing;
    return std::nullopt;
  }
  StatisticsProto statistics;
  // The statistics in the details and StatisticsProto are different message types, hence the copy
  // field by field. Only the sketch has a type that both share.
  statistics.set_num_values(details.statistics().num_values());
  statistics.set_mean(details.statistics().mean());
  statistics.set_scaled_variance(details.statistics().scaled_variance());
  *statistics.mutable_kll_sketch() = details.statistics().kll_sketch();
  details.clear_statistics();
  return statistics;
}

TesselwickRecorder::TesselwickRecorder()
    : TesselwickRecorder(std::make_unique<TesselwickRecordManager>(),
                         std::make_unique<MetricsQueue>(BuiltInHistogramLayouts()),
                         std::make_unique<DebugTransport<TesselwickRecordBatch>>(),
                         util::Clock::RealClock(), tuvo::RealTimeSteadyClock::Instance()) {}

TesselwickRecorder::TesselwickRecorder(
    std::unique_ptr<
        zorv::games::metricsrecorder::RecordManager<TesselwickRecordBatch, RecordDetails>>
        record_manager,
    std::unique_ptr<MetricsQueue> queue,
    std::unique_ptr<zorv::games::metricsrecorder::TransportInterface> transport, util::Clock* clock,
    tuvo::SteadyClock* steady_clock)
    : MetricsRecorderBase(std::move(record_manager), std::move(queue),
                          std::make_unique<SessionInvariants>(), std::make_unique<GlobalState>(),
                          std::move(transport), kOptions, clock, steady_clock,
                          std::make_unique<BaseSessionIdGenerator>()) {
  // Queued before the thread starts, so that the first export finds it.
  MetricsRecorderBase::AddInstantEvent(RECORDER_INSTANCE_CREATED);
  vek::port::PinThisModule();
  // Started in the body, not in the initializer list, because `export_thread_` is declared before
  // the mutex and the flag that the thread uses at once. The thread keeps `this`, so it has to be
  // joined before the members go.
  export_thread_ = std::thread([this, clock] { ExportEveryInterval(*clock); });
}

// Destroying a std::thread that is still joinable would end the process. After an earlier Shutdown
// the thread is already joined, and only the base's part runs again.
TesselwickRecorder::~TesselwickRecorder() { TesselwickRecorder::Shutdown(); }

void TesselwickRecorder::MergeSessionInvariants(const google::protobuf::Message& invariants) {
  const absl::MutexLock lock(&state_mutex_);
  // Reached through the base, which guards it by the same lock.
  auto* current = dynamic_cast<SessionInvariants*>(CurrentInvariants());
  if (current == nullptr) {
    LOG(ERROR) << "Current session invariants not of expected type";
    return;
  }
  const auto* given = dynamic_cast<const SessionInvariants*>(&invariants);
  if (given == nullptr) {
    LOG(ERROR) << "Session invariants to merge not of expected type";
    return;
  }
  // MergeFrom appends to repeated fields, so the current flags go first: a and b merged with a
  // given c leave c, not all three. When none are given, the current ones stay.
  if (current->has_static_flags() && given->has_static_flags()) current->clear_static_flags();
  current->MergeFrom(*given);
}

void TesselwickRecorder::MergeGlobalState(const google::protobuf::Message& global_state) {
  const absl::MutexLock lock(&state_mutex_);
  auto* current = dynamic_cast<GlobalState*>(CurrentGlobalState());
  if (current == nullptr) {
    LOG(ERROR) << "Current global state not of expected type";
    return;
  }
  const auto* given = dynamic_cast<const GlobalState*>(&global_state);
  if (given == nullptr) {
    LOG(ERROR) << "Global state to merge not of expected type";
    return;
  }
  // Clears the whole message, not just its list of games, so its other fields are lost too unless
  // they are given again.
  if (current->has_live_games_state() && given->has_live_games_state()) {
    current->clear_live_games_state();
  }
  current->MergeFrom(*given);
}

void TesselwickRecorder::Shutdown() {
  // Goes first, so that the records it queues are there for the final export in StopExportThread.
  MetricsRecorderBase::Shutdown();
  // A thread can be joined only once. A concurrent second caller waits here until the first has
  // finished.
  absl::call_once(stop_once_, [this] { StopExportThread(); });
}

std::optional<TesselwickRecordBatch> TesselwickRecorder::BuildBatch() {
  std::optional<TesselwickRecordBatch> batch = MetricsRecorderBase::BuildBatch();
  if (batch.has_value()) {
    // Formats the text before taking the lock, so that a large batch does not hold up merges. When
    // there is no batch, the previous text stays.
    std::string text = batch->DebugString();
    const absl::MutexLock lock(&state_mutex_);
    last_batch_text_ = std::move(text);
  }
  return batch;
}

std::string TesselwickRecorder::LastBatchDebugString() {
  const absl::MutexLock lock(&state_mutex_);
  return last_batch_text_;
}

void TesselwickRecorder::ExportEveryInterval(util::Clock& clock) {
  const absl::MutexLock lock(&export_thread_mutex_);
  const absl::Condition stopping(&stop_);
  // The wait releases the mutex and ends with true once `stop_` is set, or with false at the
  // deadline, which leads to an export. The deadline is computed anew each time: after an export
  // that takes 5 seconds, the next one starts 65 seconds after the previous one did.
  while (!clock.AwaitWithDeadline(&export_thread_mutex_, stopping,
                                  clock.TimeNow() + kExportInterval)) {
    Export(/*synchronous=*/false);
  }
}

void TesselwickRecorder::StopExportThread() {
  {
    // Released again before the join, because the thread needs this mutex to wake up and return;
    // holding it would deadlock.
    const absl::MutexLock lock(&export_thread_mutex_);
    stop_ = true;
  }
  export_thread_.join();
  // After the join, no interval export can run alongside this one or follow it.
  Export(/*synchronous=*/true);
}

}  // namespace tesselwick::logging
