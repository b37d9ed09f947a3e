/*
 * Collects usage events, counts, statistics and durations in one in-memory queue, and turns that
 * queue into a serialized batch for a transport. A recording call draws sequence numbers, stamps
 * the time where needed and files its record under the queue lock. An export swaps the full queue
 * for a fresh one, asks the record manager for a batch of the current session, adds the records up
 * to a cap per event code, and sends the bytes. Session, token, cookie and transport sit behind a
 * separate state lock, so changing them does not hold up recording. Locks nest in the order
 * export, duration, queue.
 */
#include "metricsrecorder/metrics_recorder_base.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "google/protobuf/message.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

using TimePoint = tuvo::SteadyClock::TimePoint;

// New() makes an empty message of the same runtime type, so the copy works without knowing the
// concrete class. The result shares nothing with the recorder's own message and may be used after
// the state lock is released.
std::unique_ptr<google::protobuf::Message> Copy(const google::protobuf::Message& message) {
  std::unique_ptr<google::protobuf::Message> copy(message.New());
  copy->CopyFrom(message);
  return copy;
}

// Saturates at the largest time point, however long the duration.
TimePoint ZeroPlus(absl::Duration duration) {
  // Counts from the default time point, so that subtracting TimePoint{} gives the duration back:
  // 250 ms becomes the point 250 ms after it.
  return TimePoint{} +
         std::chrono::duration_cast<TimePoint::duration>(absl::ToChronoNanoseconds(duration));
}

// An instant record of the code and details, for AddInstant to number, stamp and queue.
InstantRecord Instant(int64_t event_code, std::optional<RecordDetails> details) {
  // Runs before the queue lock is taken, so the details are moved to their owned pointer without
  // holding up other recording threads.
  InstantRecord record;
  record.event_code = event_code;
  record.details = ToDetailsPtr(std::move(details));
  return record;
}

}  // namespace

// The transport arrives as a unique pointer but is kept as a shared one, so that an export can go
// on using it after SetTransport has replaced it.
template <typename Batch, typename Details>
MetricsRecorderBase<Batch, Details>::MetricsRecorderBase(
    std::unique_ptr<RecordManager<Batch, Details>> record_manager,
    std::unique_ptr<MetricsQueue> queue, std::unique_ptr<google::protobuf::Message> invariants,
    std::unique_ptr<google::protobuf::Message> global_state,
    std::unique_ptr<TransportInterface> transport, RecorderOptions options, util::Clock* clock,
    tuvo::SteadyClock* steady_clock, std::unique_ptr<SessionIdGenerator> session_id_generator)
    : record_manager_(std::move(record_manager)),
      queue_(std::move(queue)),
      transport_(std::move(transport)),
      clock_(clock),
      steady_clock_(steady_clock),
      options_(options),
      session_id_generator_(std::move(session_id_generator)),
      global_state_(std::move(global_state)) {
  // The first session starts here, at construction. The id generator is used only under the state
  // lock, here as in StartNewSession.
  const absl::MutexLock lock(&state_mutex_);
  const absl::Time start = clock_->TimeNow();
  session_ = {session_id_generator_->Generate(), start, std::move(invariants)};
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::SetTransport(
    std::unique_ptr<TransportInterface> transport) {
  // Declared outside the block, so that its destructor runs after the lock has been released.
  std::shared_ptr<TransportInterface> previous;
  {
    const absl::MutexLock lock(&state_mutex_);
    previous = std::exchange(transport_, std::move(transport));
  }
  // An export that still holds the previous transport destroys it when it lets go; otherwise it
  // goes here, outside the lock, since destroying a transport may wait for its uploads.
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::StartNewSession(
    std::unique_ptr<google::protobuf::Message> invariants, bool export_first) {
  // Must come before the state lock is taken, because Export takes that lock itself and
  // absl::Mutex is not reentrant. The batch reads session_ while it is still the old one. Whatever
  // is recorded after this export leaves with the session that is current at the next one.
  if (export_first) Export(/*synchronous=*/false);
  // Outlives the lock below, so the old session and its invariants are destroyed without holding
  // it.
  Session old_session;
  {
    const absl::MutexLock lock(&state_mutex_);
    // Has to happen before the exchange: the invariants move from the old session into the new
    // one. The getter and the merge dereference them unchecked, so a session must not be left with
    // a null pointer.
    if (invariants == nullptr) invariants = std::move(session_.invariants);
    const absl::Time start = clock_->TimeNow();
    old_session =
        std::exchange(session_, {session_id_generator_->Generate(), start, std::move(invariants)});
  }
}

template <typename Batch, typename Details>
std::unique_ptr<google::protobuf::Message>
MetricsRecorderBase<Batch, Details>::GetSessionInvariants() {
  const absl::MutexLock lock(&state_mutex_);
  // Copied under the lock, so a merge on another thread is seen either whole or not at all.
  return Copy(*session_.invariants);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::MergeSessionInvariants(
    const google::protobuf::Message& invariants) {
  const absl::MutexLock lock(&state_mutex_);
  // Protobuf merge rules apply: singular fields set in the argument overwrite, repeated fields
  // append, and unset fields leave the current value alone. The argument must be of the same
  // message type.
  session_.invariants->MergeFrom(invariants);
}

template <typename Batch, typename Details>
std::unique_ptr<google::protobuf::Message> MetricsRecorderBase<Batch, Details>::GetGlobalState() {
  const absl::MutexLock lock(&state_mutex_);
  return Copy(*global_state_);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::MergeGlobalState(
    const google::protobuf::Message& global_state) {
  const absl::MutexLock lock(&state_mutex_);
  // Changes batches built from now on, including those that carry records already queued, since
  // the state is read when a batch is built.
  global_state_->MergeFrom(global_state);
}

// Number and time are taken under the queue lock, together with the push. Drawn outside it, two
// threads could push in the opposite order of their numbers; this way the instant records of a
// queue stand in the order of their sequence numbers.
template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstant(InstantRecord&& record) {
  const absl::MutexLock lock(&queue_mutex_);
  record.sequence_number = NextSequenceNumber();
  record.client_time = clock_->TimeNow();
  queue_->instant_records().push_back(std::move(record));
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEvent(int64_t event_code) {
  // The short overloads go through the virtual one with details, so a derived recorder that
  // overrides the long form sees these calls too.
  AddInstantEvent(event_code, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEvent(int64_t event_code,
                                                          std::optional<Details> details) {
  AddInstant(Instant(event_code, std::move(details)));
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEventWithDescriptor(int64_t event_code,
                                                                        int64_t descriptor) {
  AddInstantEventWithDescriptor(event_code, descriptor, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEventWithDescriptor(
    int64_t event_code, int64_t descriptor, std::optional<Details> details) {
  InstantRecord record = Instant(event_code, std::move(details));
  record.set_descriptor(descriptor);
  AddInstant(std::move(record));
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEventWithMetric(int64_t event_code,
                                                                    int64_t metric_value) {
  AddInstantEventWithMetric(event_code, metric_value, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddInstantEventWithMetric(
    int64_t event_code, int64_t metric_value, std::optional<Details> details) {
  InstantRecord record = Instant(event_code, std::move(details));
  record.set_metric_value(metric_value);
  AddInstant(std::move(record));
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementHistogramMetric(int64_t event_code,
                                                                   int64_t value) {
  IncrementHistogramMetric(event_code, value, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementHistogramMetric(int64_t event_code,
                                                                   int64_t value,
                                                                   std::optional<Details> details) {
  const absl::MutexLock lock(&queue_mutex_);
  // The result is ignored: a value that the queue refuses is simply not recorded. EndDurationEvent
  // uses the same result to fall back to an elapsed record.
  queue_->AddHistogramValue(event_code, value, std::move(details));
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementHistogramMetricWithSerializedDetails(
    int64_t event_code, int64_t value, std::string_view serialized_details,
    absl::FunctionRef<Details()> make_details) {
  // The lock is held across the call, so `make_details` must not call a recording operation of
  // this recorder; that would wait for a lock its own thread holds.
  const absl::MutexLock lock(&queue_mutex_);
  queue_->AddHistogramValue(event_code, value, serialized_details, make_details);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementSummarizedMetric(int64_t event_code,
                                                                    int64_t value) {
  IncrementSummarizedMetric(event_code, value, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementSummarizedMetric(
    int64_t event_code, int64_t value, std::optional<Details> details) {
  const absl::MutexLock lock(&queue_mutex_);
  queue_->AddSummarizedValue(event_code, value, std::move(details));
}

template <typename Batch, typename Details>
absl::Status MetricsRecorderBase<Batch, Details>::MergeSummarizedMetric(
    int64_t event_code, StatisticsProto statistics, std::optional<Details> details) {
  const absl::MutexLock lock(&queue_mutex_);
  return queue_->MergeSummarizedMetric(event_code, statistics, std::move(details));
}

template <typename Batch, typename Details>
absl::Status MetricsRecorderBase<Batch, Details>::MergeSummarizedMetric(
    int64_t event_code, StatisticsProto statistics) {
  return MergeSummarizedMetric(event_code, std::move(statistics), std::nullopt);
}

// The steady clock is read before any lock, so that a counting thread never waits for another's
// reading; an entry's end never moves back when a later reading is counted first. The wall clock
// is read only for a key's first occurrence, the one that keeps it.
//
// The clock is read before the sequence numbers are drawn: then the largest end that an entry
// keeps, if not that of the occurrence with the last numbers, is a reading taken while that
// occurrence was being counted.
template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementHighFrequencyEvent(int64_t event_code,
                                                                      uint64_t step) {
  const TimePoint steady_time = steady_clock_->SteadyNow();
  CountingCells::Cell& cell = counting_cells_.CellOfCaller();
  // The path without a lock: true means that the cell has taken the count and nothing is left to
  // do. The cell is given only the last number of the pair, as the entry already has its first.
  if (counting_cells_.Count(cell, event_code, step, steady_time,
                            [&] { return NextSequenceNumberPair().second; })) {
    return;
  }
  // Reached when the thread's cell could not take the count, as for another code than its last
  // one. The queue then finds or creates the counter.
  const absl::MutexLock lock(&queue_mutex_);
  const auto [first, last] = NextSequenceNumberPair();
  ElapsedRecord* counter = queue_->AddHighFrequencyEvent(
      event_code, step, {first, last, steady_time}, [this] { return clock_->TimeNow(); });
  // Must stay under the queue lock. SwapQueue runs under the same lock, so the cell cannot be
  // pointed at a counter of a queue that an export has just taken away.
  counting_cells_.Point(cell, event_code, counter);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::IncrementHighFrequencyDescriptorEvent(
    int64_t event_code, int64_t descriptor, std::optional<Details> details, uint64_t step) {
  // Counts with a descriptor do not use the counting cells, so each one takes the queue lock. The
  // clock is still read before it.
  const TimePoint steady_time = steady_clock_->SteadyNow();
  const absl::MutexLock lock(&queue_mutex_);
  const auto [first, last] = NextSequenceNumberPair();
  queue_->AddHighFrequencyDescriptorEvent(event_code, descriptor, std::move(details), step,
                                          {first, last, steady_time},
                                          [this] { return clock_->TimeNow(); });
}

template <typename Batch, typename Details>
std::unique_ptr<MetricsQueue> MetricsRecorderBase<Batch, Details>::SwapQueue(
    std::unique_ptr<MetricsQueue> queue) {
  // The cells point into the counters of the current queue. Closing them before the swap keeps a
  // thread without the lock from counting into a queue that the export is about to read; they
  // reopen once the fresh queue is in place.
  counting_cells_.Close();
  std::swap(queue, queue_);
  counting_cells_.Open();
  return queue;
}

template <typename Batch, typename Details>
uint64_t MetricsRecorderBase<Batch, Details>::StartDurationEvent(int64_t event_code) {
  const absl::MutexLock lock(&duration_mutex_);
  const uint64_t id = NextDurationEventId();
  ElapsedRecord record;
  record.event_code = event_code;
  record.start_sequence_number = NextSequenceNumber();
  record.count = 1;
  record.start_time = clock_->TimeNow();
  // Start and end are equal while the duration is open; EndDurationEvent moves the end.
  record.steady_start = record.steady_end = steady_clock_->SteadyNow();
  open_durations_.try_emplace(id, std::move(record));
  return id;
}

template <typename Batch, typename Details>
bool MetricsRecorderBase<Batch, Details>::EndDurationEvent(uint64_t id) {
  // The record is moved out and erased under one hold of the duration lock, so of several threads
  // that end or cancel the same id, one succeeds and the others get false. The lock is released
  // before the queue lock is taken.
  ElapsedRecord record;
  {
    const absl::MutexLock lock(&duration_mutex_);
    auto open = open_durations_.find(id);
    if (open == open_durations_.end()) return false;
    record = std::move(open->second);
    open_durations_.erase(open);
  }
  record.end_sequence_number = NextSequenceNumber();
  record.steady_end = steady_clock_->SteadyNow();
  // Whole microseconds, with the rest cut off: 1,999 ns counts as 1.
  const int64_t microseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(record.steady_end - record.steady_start)
          .count();
  const absl::MutexLock lock(&queue_mutex_);
  // The histogram is tried first. Only when it refuses the value is the record queued, so a
  // duration is never counted in both places.
  if (!queue_->AddHistogramValue(record.event_code, microseconds, std::nullopt)) {
    queue_->elapsed_records().push_back(std::move(record));
  }
  return true;
}

template <typename Batch, typename Details>
bool MetricsRecorderBase<Batch, Details>::CancelDurationEvent(uint64_t id) {
  const absl::MutexLock lock(&duration_mutex_);
  // Nothing is queued. The sequence number drawn at the start stays used, which leaves a gap in
  // the numbering.
  return open_durations_.erase(id) != 0;
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddDurationEvent(
    int64_t event_code, absl::Duration duration, std::optional<absl::Duration> secondary_duration,
    std::optional<Details> details) {
  // Checked before anything is drawn, so a refused duration uses no sequence number. Zero is
  // accepted.
  if (duration < absl::ZeroDuration()) return;
  DetailsPtr owned_details = ToDetailsPtr(std::move(details));
  const absl::MutexLock lock(&queue_mutex_);
  ElapsedRecord& record = queue_->elapsed_records().emplace_back();
  record.event_code = event_code;
  // Two separate draws, which need not be adjacent: threads counting through their cells draw
  // numbers without the queue lock.
  record.start_sequence_number = NextSequenceNumber();
  record.end_sequence_number = NextSequenceNumber();
  record.count = 1;
  record.start_time = clock_->TimeNow();
  // These are not clock readings; only their difference means anything. For a duration of 250 ms
  // they are zero and 250 ms.
  record.steady_start = TimePoint{};
  record.steady_end = ZeroPlus(duration);
  record.secondary_duration = secondary_duration;
  record.details = std::move(owned_details);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddDurationEvent(
    int64_t event_code, absl::Duration duration, std::optional<absl::Duration> secondary_duration) {
  AddDurationEvent(event_code, duration, secondary_duration, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddDurationEvent(int64_t event_code,
                                                           absl::Duration duration) {
  AddDurationEvent(event_code, duration, std::nullopt, std::nullopt);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::Shutdown() {
  // The pending count is read first, so that it does not include the records that the shutdown
  // itself adds. Its lock ends before the increment, which may take the queue lock again.
  if (options_.events_remaining_event_code.has_value()) {
    int64_t pending;
    {
      const absl::MutexLock lock(&queue_mutex_);
      pending = queue_->PendingCount();
    }
    if (pending != 0) {
      // The count is the step, so 12 pending become one counter raised by 12.
      IncrementHighFrequencyEvent(*options_.events_remaining_event_code,
                                  static_cast<uint64_t>(pending));
    }
  }
  if (options_.unfinished_duration_event_code.has_value()) {
    // Holding the duration lock while the increment takes the queue lock follows the declared lock
    // order. The code of the open duration serves as descriptor: two open durations of code 40
    // count 2 under descriptor 40. They stay open and can still be ended.
    const absl::MutexLock lock(&duration_mutex_);
    for (const auto& [id, record] : open_durations_) {
      IncrementHighFrequencyDescriptorEvent(*options_.unfinished_duration_event_code,
                                            record.event_code, std::nullopt, 1);
    }
  }
  AddInstantEvent(::tesselwick::logging::RECORDER_SHUTDOWN);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::SetExperimentToken(std::string_view token) {
  {
    const absl::MutexLock lock(&state_mutex_);
    // Setting the current token again costs no export. The first token after none does export,
    // since what is queued was recorded without one.
    if (experiment_token_.has_value() && *experiment_token_ == token) return;
  }
  // The state lock is free here because Export takes it to read the token. The new token is stored
  // only afterwards, so this batch still carries the old one.
  Export(/*synchronous=*/true);
  const absl::MutexLock lock(&state_mutex_);
  experiment_token_ = std::string(token);
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::ClearExperimentToken() {
  {
    const absl::MutexLock lock(&state_mutex_);
    // Without a token there is nothing to separate, so no export is made.
    if (!experiment_token_.has_value()) return;
  }
  Export(/*synchronous=*/true);
  const absl::MutexLock lock(&state_mutex_);
  experiment_token_.reset();
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::SetBrenmossCookie(std::string_view cookie) {
  const absl::MutexLock lock(&state_mutex_);
  // Unlike a token change this exports nothing: records already queued leave with the new cookie.
  brenmoss_cookie_ = std::string(cookie);
}

template <typename Batch, typename Details>
int64_t MetricsRecorderBase<Batch, Details>::NextSequenceNumber() {
  // Returns the value before the addition. The counter starts at 1, so that is the first number
  // handed out.
  return next_sequence_number_.fetch_add(1);
}

template <typename Batch, typename Details>
std::pair<int64_t, int64_t> MetricsRecorderBase<Batch, Details>::NextSequenceNumberPair() {
  // One addition of 2 reserves both numbers, so no other thread can draw in between. With the
  // counter at 7 the pair is 7 and 8, and the next draw gets 9.
  const int64_t first = next_sequence_number_.fetch_add(2);
  return {first, first + 1};
}

template <typename Batch, typename Details>
uint64_t MetricsRecorderBase<Batch, Details>::NextDurationEventId() {
  // A plain increment, not an atomic one: the duration lock that the caller holds is what keeps
  // ids unique.
  return next_duration_id_++;
}

template <typename Batch, typename Details>
std::shared_ptr<TransportInterface> MetricsRecorderBase<Batch, Details>::CurrentTransport() {
  // The returned pointer shares ownership, so the transport stays alive for the caller even if it
  // is replaced meanwhile.
  const absl::MutexLock lock(&state_mutex_);
  return transport_;
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::Export(bool synchronous) {
  // Held until the transport returns, so batches reach it one at a time and in the order they were
  // built. A transport must therefore not start an export from within Send or SendNow.
  const absl::MutexLock lock(&export_mutex_);
  std::optional<TesselwickRecordBatch> batch = this->BuildBatch();
  if (!batch.has_value()) return;
  SendOptions options;
  std::shared_ptr<TransportInterface> transport;
  {
    // Token, cookie and transport are read together and then used without the lock, so a slow send
    // does not block the calls that read or change the recorder's state. The local pointer keeps
    // the transport alive until the send is over.
    const absl::MutexLock state_lock(&state_mutex_);
    options.experiment_token = experiment_token_;
    options.brenmoss_cookie = brenmoss_cookie_;
    transport = transport_;
  }
  const std::string bytes = batch->SerializeAsString();
  if (synchronous) {
    transport->SendNow(bytes, std::move(options));
  } else {
    transport->Send(bytes, std::move(options));
  }
}

template <typename Batch, typename Details>
std::optional<TesselwickRecordBatch> MetricsRecorderBase<Batch, Details>::BuildBatch() {
  std::unique_ptr<MetricsQueue> queue;
  {
    const absl::MutexLock lock(&queue_mutex_);
    // An empty queue stays in place, and Export then sends nothing.
    if (queue_->empty()) return std::nullopt;
    // From here the old queue belongs to this call alone and is read without a lock, while
    // recording goes on in the fresh one.
    queue = SwapQueue(queue_->Fresh());
  }
  Batch batch;
  {
    // Session and global state are read under one hold, so a session change cannot fall between
    // them.
    const absl::MutexLock lock(&state_mutex_);
    batch = record_manager_->CreateBatch(session_);
    // A size of zero means that no field is set; the batch then carries no global state.
    if (global_state_->ByteSizeLong() != 0) record_manager_->SetGlobalState(*global_state_, batch);
  }
  // Called with neither the queue nor the state lock held, because counting a dropped record takes
  // the queue lock.
  AddRecords(*queue, batch);
  return batch;
}

template <typename Batch, typename Details>
void MetricsRecorderBase<Batch, Details>::AddRecords(MetricsQueue& queue, Batch& batch) {
  // Histograms become records as the batch is built, and draw their sequence numbers then.
  std::vector<HistogramItem> histograms;
  for (const auto& [key, histogram] : queue.histograms()) {
    // Skipped before a number is drawn, so an empty histogram leaves no gap.
    if (histogram.empty()) continue;
    HistogramItem& item = histograms.emplace_back(HistogramItem{{}, histogram});
    item.record.event_code = key.event_code;
    item.record.sequence_number = NextSequenceNumber();
    item.record.client_time = clock_->TimeNow();
    if (key.details.has_value()) item.record.details = std::make_unique<Details>(*key.details);
  }

  std::vector<SummarizedItem> summaries;
  for (auto& [key, summary] : queue.summarized_metrics()) {
    if (summary.count() <= 0) continue;
    absl::StatusOr<StatisticsProto> statistics = summary.ToStatisticsProto();
    // A summary that cannot be converted is left out of the batch without a number, and the others
    // go on.
    if (!statistics.ok()) continue;
    SummarizedItem& item = summaries.emplace_back(SummarizedItem{{}, *std::move(statistics)});
    item.record.event_code = key.event_code;
    item.record.sequence_number = NextSequenceNumber();
    item.record.client_time = clock_->TimeNow();
    if (key.details.has_value()) item.record.details = std::make_unique<Details>(*key.details);
  }

  // Counts per batch and across all kinds of record. The order of the loops below therefore
  // decides what survives the cap: instant records come first, summaries last.
  absl::flat_hash_map<int64_t, int64_t> records_per_code;
  auto admit = [&](int64_t event_code, std::optional<int64_t> descriptor) {
    // A cap of 0 means no limit. With a cap of 2, the first two records of a code raise its count
    // to 1 and 2 and pass; the third makes it 3 and is dropped.
    if (options_.max_records_per_event_code == 0 ||
        ++records_per_code[event_code] <= options_.max_records_per_event_code) {
      return true;
    }
    const std::optional<int64_t> rate_limit = options_.rate_limit_event_code;
    // The count of dropped counts would feed itself.
    if (rate_limit.has_value() && !(event_code == *rate_limit && descriptor == *rate_limit)) {
      // Lands in the fresh queue and so leaves with a later batch. With 50 as the rate limit code,
      // a dropped record of code 9 counts as 50 with descriptor 9. If that one is dropped in turn,
      // it counts as 50 with descriptor 50, and there the chain ends.
      IncrementHighFrequencyDescriptorEvent(*rate_limit, event_code, std::nullopt, 1);
    }
    return false;
  };

  for (const InstantRecord& record : queue.instant_records()) {
    if (admit(record.event_code, record.descriptor())) {
      record_manager_->AddInstantRecord(record, batch);
    }
  }
  for (const ElapsedRecord& record : queue.elapsed_records()) {
    if (admit(record.event_code, record.descriptor)) {
      record_manager_->AddElapsedRecord(record, batch);
    }
  }
  // A counter is one record however often it was raised, so the cap limits the number of records,
  // not of occurrences.
  for (const auto& [event_code, record] : queue.high_frequency_counters()) {
    if (admit(event_code, record->descriptor)) {
      record_manager_->AddHighFrequencyRecord(*record, batch);
    }
  }
  for (const auto& [key, record] : queue.high_frequency_descriptor_counters()) {
    if (admit(key.event_code, record.descriptor)) {
      record_manager_->AddHighFrequencyRecord(record, batch);
    }
  }
  // Histograms and summaries have no descriptor, so when dropped they are always counted if a rate
  // limit code is set. Their sequence numbers were drawn above, so a dropped one leaves a gap.
  for (const HistogramItem& item : histograms) {
    if (admit(item.record.event_code, std::nullopt)) {
      record_manager_->AddHistogramRecord(item, batch);
    }
  }
  for (const SummarizedItem& item : summaries) {
    if (admit(item.record.event_code, std::nullopt)) {
      record_manager_->AddSummarizedRecord(item, batch);
    }
  }
}

// The member definitions live in this source file, so any other pair of batch and details types
// needs its own instantiation here to link.
template class MetricsRecorderBase<TesselwickRecordBatch, RecordDetails>;

}  // namespace zorv::games::metricsrecorder
