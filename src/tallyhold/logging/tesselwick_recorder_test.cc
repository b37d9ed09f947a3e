/*
 * Runs the recorder on a fake clock with a transport that keeps what it is sent, and checks the
 * batches that arrive. The record manager, the queue and the histogram layouts are the real ones,
 * so a test covers the whole path from a call on the recorder to a parsed batch. Some tests export
 * directly, with Export, ExportOne or Flush; others advance the clock and leave the export to the
 * recorder's thread. Those call AwaitWaiters before and after, to keep in step with the thread.
 */
#include "logging/tesselwick_recorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/histogram_layouts.h"
#include "logging/tesselwick_record_manager.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/transport_interface.h"
#include "util/time/fake_clock.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"

namespace tesselwick::logging {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::wireless_kelvane_zorv_tesselwick::GlobalState;
using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::SessionInvariants;
using ::zorv::games::metricsrecorder::MetricsQueue;
using ::zorv::games::metricsrecorder::SendOptions;
using ::zorv::games::metricsrecorder::TransportInterface;

// What reached a transport.
struct Sent {
  TesselwickRecordBatch batch;
  SendOptions options;
  // True when the batch came through SendNow, false when it came through Send.
  bool now;
};

// Every transport of a test writes here, so that what it got outlives it.
class Outbox {
 public:
  void Add(std::string_view bytes, SendOptions options, bool now) ABSL_LOCKS_EXCLUDED(mutex_) {
    Sent sent{.batch = {}, .options = std::move(options), .now = now};
    // Parses at once, since `bytes` is a view that need not outlive the call. Bytes that do not
    // parse fail the test, but an entry is still stored.
    EXPECT_TRUE(sent.batch.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    const absl::MutexLock lock(&mutex_);
    sent_.push_back(std::move(sent));
  }

  std::vector<Sent> Take() ABSL_LOCKS_EXCLUDED(mutex_) {
    const absl::MutexLock lock(&mutex_);
    // Moving the vector out leaves `sent_` empty, so each batch is handed out once and the next
    // call returns only what came later.
    return std::move(sent_);
  }

 private:
  absl::Mutex mutex_;
  std::vector<Sent> sent_ ABSL_GUARDED_BY(mutex_);
};

// Passes both ways of sending to the outbox, told apart by the flag. Several transports may share
// one outbox, which has to outlive them.
class OutboxTransport : public TransportInterface {
 public:
  explicit OutboxTransport(Outbox& outbox) : outbox_(outbox) {}

  void Send(std::string_view bytes, SendOptions options) override {
    outbox_.Add(bytes, std::move(options), /*now=*/false);
  }
  void SendNow(std::string_view bytes, SendOptions options) override {
    outbox_.Add(bytes, std::move(options), /*now=*/true);
  }

 private:
  Outbox& outbox_;
};

// Keeps the order of the records, so that tests can check the order within a batch as well as its
// content.
std::vector<int64_t> Codes(const TesselwickRecordBatch& batch) {
  std::vector<int64_t> codes;
  for (const Record& record : batch.records()) codes.push_back(record.event_code());
  return codes;
}

class TesselwickRecorderTest : public ::testing::Test {
 protected:
  // Exports now, and returns the one batch that this made.
  TesselwickRecordBatch ExportOne() {
    recorder_->Export(/*synchronous=*/true);
    // Whatever was already in the outbox is counted too, so a batch that a test did not expect
    // fails the check below.
    std::vector<Sent> sent = outbox_.Take();
    EXPECT_EQ(sent.size(), 1u);
    // A failed expectation does not stop the test, so an empty result must not reach front().
    return sent.empty() ? TesselwickRecordBatch() : sent.front().batch;
  }

  // Drops the records of the recorder's creation, to start from an empty queue.
  void Flush() {
    recorder_->Export(/*synchronous=*/true);
    outbox_.Take();
  }

  // The clock and the outbox are declared before the recorder and so destroyed after it; its
  // destructor still stops the thread and exports through them. The one fake serves as both wall
  // clock and steady clock, and Advance moves both.
  util::FakeClock clock_;
  Outbox outbox_;
  std::unique_ptr<TesselwickRecorder> recorder_ = std::make_unique<TesselwickRecorder>(
      std::make_unique<TesselwickRecordManager>(),
      std::make_unique<MetricsQueue>(BuiltInHistogramLayouts()),
      std::make_unique<OutboxTransport>(outbox_), &clock_, &clock_);
};

TEST_F(TesselwickRecorderTest, StartsASessionAndRecordsItsCreation) {
  const TesselwickRecordBatch batch = ExportOne();
  EXPECT_THAT(Codes(batch), ElementsAre(RECORDER_INSTANCE_CREATED));
  EXPECT_EQ(batch.records(0).client_timing_info().instant_timing().client_time_usec(),
            absl::ToUnixMicros(util::FakeClock::kDefaultStart));
  EXPECT_THAT(batch.session_info().session_id(),
              testing::AllOf(testing::SizeIs(36),
                             testing::Each(testing::AllOf(testing::Ge('a'), testing::Le('z')))));
  EXPECT_EQ(batch.session_info().client_start_time_usec(),
            absl::ToUnixMicros(util::FakeClock::kDefaultStart));
  // Nothing has been merged yet, and empty messages are left out of a batch.
  EXPECT_FALSE(batch.has_session_invariants());
  EXPECT_FALSE(batch.has_global_state());
  // The newline ends the number, so that a code which merely begins with 1, such as 10001, does
  // not match.
  EXPECT_THAT(recorder_->LastBatchDebugString(), testing::HasSubstr("event_code: 1\n"));
}

TEST_F(TesselwickRecorderTest, ExportsEveryMinuteWhenSomethingIsQueued) {
  // The thread has to be waiting before the clock moves. Otherwise it would count its minute from
  // the advanced time, and no export would come.
  clock_.AwaitWaiters();
  clock_.Advance(absl::Seconds(60));
  // The thread waits again only after its export, so from here on the outbox holds what that
  // export sent.
  clock_.AwaitWaiters();
  std::vector<Sent> sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  // Exports by interval are asynchronous and use Send.
  EXPECT_FALSE(sent[0].now);
  EXPECT_THAT(Codes(sent[0].batch), ElementsAre(RECORDER_INSTANCE_CREATED));
  const std::string last_text = recorder_->LastBatchDebugString();

  // Nothing queued: the transport hears nothing, and the last batch stays.
  clock_.Advance(absl::Seconds(60));
  clock_.AwaitWaiters();
  EXPECT_THAT(outbox_.Take(), IsEmpty());
  EXPECT_EQ(recorder_->LastBatchDebugString(), last_text);

  // The minute runs from the end of the last export.
  recorder_->AddInstantEvent(20001);
  // The second export attempt, which found nothing, ended at 120 seconds, so the next deadline is
  // 180. Nothing may arrive at 179.
  clock_.Advance(absl::Seconds(59));
  clock_.AwaitWaiters();
  EXPECT_THAT(outbox_.Take(), IsEmpty());
  clock_.Advance(absl::Seconds(1));
  clock_.AwaitWaiters();
  sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(Codes(sent[0].batch), ElementsAre(20001));
}

// Holds the first batch until the test lets it go.
class BlockingTransport : public OutboxTransport {
 public:
  using OutboxTransport::OutboxTransport;

  void Send(std::string_view bytes, SendOptions options) override {
    // Only the first call blocks. The check also keeps later calls from notifying again, which
    // absl::Notification does not allow.
    if (!entered_.HasBeenNotified()) {
      entered_.Notify();
      release_.WaitForNotification();
    }
    OutboxTransport::Send(bytes, std::move(options));
  }

  // Set by the transport when the first Send begins; `release_` is set by the test to let that
  // Send go on.
  absl::Notification entered_;
  absl::Notification release_;
};

TEST_F(TesselwickRecorderTest, RecordingNeverWaitsForTheTransport) {
  auto transport = std::make_unique<BlockingTransport>(outbox_);
  // Taken before the pointer is moved away. The reference stays good as long as the recorder keeps
  // this transport.
  BlockingTransport& blocking = *transport;
  recorder_->SetTransport(std::move(transport));
  clock_.AwaitWaiters();
  clock_.Advance(absl::Seconds(60));
  // Returns once the export thread is inside Send, so the calls that follow run during an upload.
  // If one of them waited for the transport, the test would hang here rather than fail, because
  // the release comes after them.
  blocking.entered_.WaitForNotification();

  // The export thread now sits in the transport, with the batch it took.
  recorder_->AddInstantEventWithMetric(20001, 5);
  recorder_->IncrementHistogramMetric(10008, 16);
  recorder_->IncrementHighFrequencyEvent(20002, 1);
  recorder_->EndDurationEvent(recorder_->StartDurationEvent(20003));
  recorder_->MergeGlobalState(GlobalState());
  EXPECT_THAT(recorder_->GetSessionInvariants()->ByteSizeLong(), 0u);

  blocking.release_.Notify();
  // Lets the export thread finish the first batch, so that the outbox holds it ahead of the one
  // exported next.
  clock_.AwaitWaiters();
  recorder_->Export(/*synchronous=*/true);
  const std::vector<Sent> sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(Codes(sent[0].batch), ElementsAre(RECORDER_INSTANCE_CREATED));
  // A batch is ordered by kind, not by the order of the calls: instant events, then durations,
  // counters and histograms.
  EXPECT_THAT(Codes(sent[1].batch), ElementsAre(20001, 20003, 20002, 10008));
}

TEST_F(TesselwickRecorderTest, CapsRecordsPerEventCodeAndCountsWhatItDrops) {
  Flush();
  // These 35 events and the two durations below share the limit of their code: 30 are kept and 7
  // dropped.
  for (int i = 0; i < 35; ++i) recorder_->AddInstantEvent(20001);
  recorder_->AddDurationEvent(20001, absl::Seconds(1));
  recorder_->AddDurationEvent(20001, absl::Seconds(1));
  // Counts of dropped counts are themselves dropped, lest they feed themselves.
  for (int i = 0; i < 31; ++i) recorder_->AddInstantEventWithDescriptor(3, 3);
  // Any other record of the rate-limit code is counted like any record.
  for (int i = 0; i < 2; ++i) recorder_->AddInstantEventWithDescriptor(3, 4);

  const TesselwickRecordBatch capped = ExportOne();
  EXPECT_EQ(capped.records_size(), 60);
  // Code 3 is the rate-limit code itself. It has a limit of its own, so it fills another 30
  // places.
  std::vector<int64_t> expected(30, 20001);
  expected.insert(expected.end(), 30, 3);
  EXPECT_EQ(Codes(capped), expected);

  // The counts come in the batch after the one in which the records were dropped.
  const TesselwickRecordBatch counts = ExportOne();
  ASSERT_EQ(counts.records_size(), 2);
  absl::flat_hash_map<int64_t, uint64_t> dropped;
  for (const Record& record : counts.records()) {
    EXPECT_EQ(record.event_code(), RECORDER_RATE_LIMIT_EXCEEDED);
    dropped[record.event_details().event_descriptor()] =
        record.event_details().high_frequency_count();
  }
  // Code 20001 lost 5 instant events and 2 durations. Of the code 3 records, the 31st with
  // descriptor 3 was dropped without a count, and then both with descriptor 4 were dropped and
  // counted.
  EXPECT_THAT(dropped, testing::UnorderedElementsAre(testing::Pair(20001, 7), testing::Pair(3, 2)));
}

TEST_F(TesselwickRecorderTest, ExportsBeforeATokenChangesAndNotOtherwise) {
  recorder_->SetBrenmossCookie("cookie");
  // The creation event is still queued and dates from before the token, so it is exported first,
  // without a token. The cookie was set without an export, and it goes along with this batch.
  recorder_->SetExperimentToken("first");
  std::vector<Sent> sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].now);
  EXPECT_EQ(sent[0].options.experiment_token, std::nullopt);
  EXPECT_EQ(sent[0].options.brenmoss_cookie, "cookie");

  recorder_->AddInstantEvent(20001);
  // Setting the same token again is no change, so the event stays queued.
  recorder_->SetExperimentToken("first");
  EXPECT_THAT(outbox_.Take(), IsEmpty());

  // The length is given because the token begins with a null character, where a C string would
  // end. The event queued above still leaves under the first token.
  recorder_->SetExperimentToken(std::string_view("\0second", 7));
  sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].options.experiment_token, "first");

  recorder_->AddInstantEvent(20001);
  // Clearing counts as a change as long as a token is set, so the queued event leaves with the old
  // one.
  recorder_->ClearExperimentToken();
  sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].options.experiment_token, std::string("\0second", 7));

  recorder_->AddInstantEvent(20001);
  // No token is left to clear, so nothing is exported, and the event waits for the export below.
  recorder_->ClearExperimentToken();
  EXPECT_THAT(outbox_.Take(), IsEmpty());
  EXPECT_EQ(ExportOne().records_size(), 1);
  EXPECT_EQ(outbox_.Take().size(), 0u);

  // An empty token is a token.
  recorder_->SetExperimentToken("");
  recorder_->AddInstantEvent(20001);
  recorder_->Export(/*synchronous=*/false);
  sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].options.experiment_token, "");
}

TEST_F(TesselwickRecorderTest, ANewSessionExportsTheOldOneFirst) {
  auto invariants = std::make_unique<SessionInvariants>();
  invariants->mutable_release()->set_app_version("1.0");
  recorder_->MergeSessionInvariants(*invariants);
  // Besides fetching the id, this empties the queue of the creation event, so that the next batch
  // is due to the new session alone.
  const std::string first_id = ExportOne().session_info().session_id();

  recorder_->AddInstantEvent(20001);
  // Moves the wall clock, from which the new session takes its start time.
  clock_.SetWallTime(util::FakeClock::kDefaultStart + absl::Hours(1));
  // A null pointer keeps the current invariants, which is why the second session still reports
  // version 1.0 below.
  recorder_->StartNewSession(nullptr, /*export_first=*/true);
  std::vector<Sent> sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].batch.session_info().session_id(), first_id);
  // The export before a new session is asynchronous, unlike the one before a change of token.
  EXPECT_FALSE(sent[0].now);

  recorder_->AddInstantEvent(20001);
  const TesselwickRecordBatch second = ExportOne();
  EXPECT_NE(second.session_info().session_id(), first_id);
  EXPECT_EQ(second.session_info().client_start_time_usec(),
            absl::ToUnixMicros(util::FakeClock::kDefaultStart + absl::Hours(1)));
  EXPECT_EQ(second.session_invariants().release().app_version(), "1.0");

  // Invariants that are given replace the old ones, even when they are empty, and the batch then
  // carries none.
  recorder_->StartNewSession(std::make_unique<SessionInvariants>(), /*export_first=*/false);
  recorder_->AddInstantEvent(20001);
  EXPECT_FALSE(ExportOne().has_session_invariants());
}

TEST_F(TesselwickRecorderTest, GivenListsReplaceTheCurrentOnes) {
  SessionInvariants invariants;
  invariants.mutable_static_flags()->add_enabled_static_flag_names("a");
  invariants.mutable_static_flags()->add_enabled_static_flag_names("b");
  invariants.mutable_os()->set_os_version("10");
  recorder_->MergeSessionInvariants(invariants);
  SessionInvariants later;
  later.mutable_static_flags()->add_enabled_static_flag_names("c");
  later.mutable_os()->set_os_build("19045");
  // The flags are replaced, while the `os` message is merged field by field: it keeps its version
  // and gains the build.
  recorder_->MergeSessionInvariants(later);

  GlobalState state;
  state.mutable_live_games_state()->add_live_games()->set_package_name("one");
  state.mutable_live_games_state()->set_is_multi_window_enabled(true);
  recorder_->MergeGlobalState(state);
  GlobalState later_state;
  later_state.mutable_live_games_state()->add_live_games()->set_package_name("two");
  // The later state names a game but says nothing about multiple windows, which shows whether the
  // old message is dropped as a whole.
  recorder_->MergeGlobalState(later_state);

  // The cast gives a reference, but `auto` copies the message, so the comparisons below do not
  // depend on how long the returned pointer lives.
  const auto merged = dynamic_cast<SessionInvariants&>(*recorder_->GetSessionInvariants());
  EXPECT_THAT(merged.static_flags().enabled_static_flag_names(), ElementsAre("c"));
  EXPECT_EQ(merged.os().os_version(), "10");
  EXPECT_EQ(merged.os().os_build(), "19045");
  const auto merged_state = dynamic_cast<GlobalState&>(*recorder_->GetGlobalState());
  ASSERT_EQ(merged_state.live_games_state().live_games_size(), 1);
  EXPECT_EQ(merged_state.live_games_state().live_games(0).package_name(), "two");
  EXPECT_FALSE(merged_state.live_games_state().is_multi_window_enabled());

  const TesselwickRecordBatch batch = ExportOne();
  // Comparing the serialized forms covers the whole messages, not just the fields checked above.
  EXPECT_EQ(batch.session_invariants().SerializeAsString(), merged.SerializeAsString());
  EXPECT_EQ(batch.global_state().SerializeAsString(), merged_state.SerializeAsString());
}

TEST_F(TesselwickRecorderTest, MergesNothingOfAnotherType) {
  SessionInvariants invariants;
  invariants.mutable_os()->set_os_version("10");
  GlobalState state;
  state.mutable_vm_snapshot_state()->set_status(
      wireless_kelvane_zorv_tesselwick::VmSnapshotState::SNAPSHOT_STATUS_RESTORED);
  const base::CapturedLog log;
  // The arguments are swapped on purpose, so that each method gets a message of the other's type.
  recorder_->MergeSessionInvariants(state);
  recorder_->MergeGlobalState(invariants);
  // A refused merge leaves the current message as it was, here still empty.
  EXPECT_EQ(recorder_->GetSessionInvariants()->ByteSizeLong(), 0u);
  EXPECT_EQ(recorder_->GetGlobalState()->ByteSizeLong(), 0u);

  // Invariants of another type, which only a caller of the recorder itself can give a session,
  // take no merge either. A batch could not carry them, so they go again before the next export.
  recorder_->StartNewSession(std::make_unique<GlobalState>(state), /*export_first=*/false);
  // This time the argument has the right type and the current message does not. The state given to
  // the session has to remain untouched.
  recorder_->MergeSessionInvariants(invariants);
  EXPECT_EQ(recorder_->GetSessionInvariants()->SerializeAsString(), state.SerializeAsString());
  recorder_->StartNewSession(std::make_unique<SessionInvariants>(), /*export_first=*/false);
  EXPECT_THAT(log.texts(), ElementsAre("Session invariants to merge not of expected type",
                                       "Global state to merge not of expected type",
                                       "Current session invariants not of expected type"));
}

TEST_F(TesselwickRecorderTest, ShutdownCountsWhatIsLeftAndExportsOnce) {
  Flush();
  // These two are started and not ended, so Shutdown reports them together: one record with
  // descriptor 10009 and a count of 2.
  recorder_->StartDurationEvent(10009);
  recorder_->StartDurationEvent(10009);
  recorder_->Shutdown();
  std::vector<Sent> sent = outbox_.Take();
  ASSERT_EQ(sent.size(), 1u);
  // The final export is synchronous and so arrives through SendNow.
  EXPECT_TRUE(sent[0].now);
  // Nothing was queued, so no count of pending entries.
  ASSERT_THAT(Codes(sent[0].batch),
              ElementsAre(RECORDER_SHUTDOWN, RECORDER_UNFINISHED_DURATION_EVENT));
  EXPECT_EQ(sent[0].batch.records(1).event_details().event_descriptor(), 10009);
  EXPECT_EQ(sent[0].batch.records(1).event_details().high_frequency_count(), 2u);

  // The durations stay open, and a second shutdown leaves its records queued.
  recorder_->Shutdown();
  // The export thread is stopped, and the last export made, by the first call only.
  EXPECT_THAT(outbox_.Take(), IsEmpty());
  EXPECT_THAT(Codes(ExportOne()),
              ElementsAre(RECORDER_SHUTDOWN, RECORDER_UNFINISHED_DURATION_EVENT));
  recorder_->AddInstantEvent(20001);
  recorder_->AddDurationEvent(20002, absl::Seconds(1));
  recorder_->Shutdown();
  const TesselwickRecordBatch last = ExportOne();
  // The shutdown record is an instant event and stands before the duration; the two counts are
  // counters and come after it.
  ASSERT_THAT(Codes(last),
              ElementsAre(20001, RECORDER_SHUTDOWN, 20002, RECORDER_EVENTS_REMAINING_ON_SHUTDOWN,
                          RECORDER_UNFINISHED_DURATION_EVENT));
  // Two entries were pending: the event and the duration.
  EXPECT_EQ(last.records(3).event_details().high_frequency_count(), 2u);
}

TEST_F(TesselwickRecorderTest, EndedDurationsGoToTheirHistogramOrBecomeRecords) {
  Flush();
  // Code 10008 has a built-in histogram layout, so its duration becomes a value in the histogram.
  // Code 10009 has none, so its durations become records of their own.
  const uint64_t histogram_id = recorder_->StartDurationEvent(10008);
  const uint64_t elapsed_id = recorder_->StartDurationEvent(10009);
  const uint64_t cancelled_id = recorder_->StartDurationEvent(10009);
  // Ids are handed out consecutively, whatever the event code; the loop below relies on this for
  // an id that was not given out.
  EXPECT_EQ(elapsed_id, histogram_id + 1);
  clock_.Advance(absl::Microseconds(2500));
  EXPECT_TRUE(recorder_->EndDurationEvent(histogram_id));
  EXPECT_TRUE(recorder_->EndDurationEvent(elapsed_id));
  EXPECT_TRUE(recorder_->CancelDurationEvent(cancelled_id));
  // An id is used up once its duration has ended or been cancelled. For such an id, and for the
  // last one here, which no start returned, both methods return false.
  for (uint64_t id : {histogram_id, elapsed_id, cancelled_id, cancelled_id + 1}) {
    EXPECT_FALSE(recorder_->EndDurationEvent(id)) << id;
    EXPECT_FALSE(recorder_->CancelDurationEvent(id)) << id;
  }

  const TesselwickRecordBatch batch = ExportOne();
  // The cancelled duration leaves no trace, so code 10009 appears once.
  ASSERT_THAT(Codes(batch), ElementsAre(10009, 10008));
  const auto& elapsed = batch.records(0).client_timing_info().elapsed_timing();
  EXPECT_EQ(elapsed.end_client_time_usec() - elapsed.start_client_time_usec(), 2500);
  EXPECT_EQ(elapsed.start_client_time_usec(), absl::ToUnixMicros(util::FakeClock::kDefaultStart));
  const auto& buckets = batch.records(1).event_details().histogram_buckets();
  ASSERT_EQ(buckets.size(), 1);
  EXPECT_EQ(buckets[0].range_start(), 1000);  // 2500 lies beyond the last boundary.
  EXPECT_EQ(buckets[0].count(), 1);
  // A histogram takes the time at which the batch is built.
  EXPECT_EQ(batch.records(1).client_timing_info().instant_timing().client_time_usec(),
            absl::ToUnixMicros(util::FakeClock::kDefaultStart + absl::Microseconds(2500)));
}

TEST_F(TesselwickRecorderTest, WritesEachKindOfRecord) {
  Flush();
  RecordDetails details;
  // Differs from the descriptor 5 passed in the call, to show which of the two is written.
  details.set_event_descriptor(9);
  details.mutable_package_details()->set_package_name("game");
  recorder_->AddInstantEventWithDescriptor(123456, 5, details);
  recorder_->AddInstantEventWithMetric(20001, -7);
  recorder_->IncrementHighFrequencyEvent(20002, 1);
  // Puts two seconds between the first increment and the later ones. The counter's record spans
  // that time, and its count is 1 + 1 + 5 = 7.
  clock_.Advance(absl::Seconds(2));
  recorder_->IncrementHighFrequencyEvent(20002, 1);
  recorder_->IncrementHighFrequencyEvent(20002, 5);
  recorder_->AddDurationEvent(20003, absl::ZeroDuration(), absl::Seconds(3), details);
  // A negative duration is refused, and code 20004 is missing from the batch below.
  recorder_->AddDurationEvent(20004, -absl::Microseconds(1));
  // About 9.2e15 seconds, while a signed 64-bit count of nanoseconds ends at about 9.2e9. The
  // record is still expected, with its end after its start.
  recorder_->AddDurationEvent(20005, absl::Milliseconds(INT64_MAX));

  const TesselwickRecordBatch batch = ExportOne();
  ASSERT_THAT(Codes(batch), ElementsAre(123456, 20001, 20003, 20005, 20002));
  // What the host's details say wins over the call's own fields.
  EXPECT_EQ(batch.records(0).event_details().event_descriptor(), 9);
  EXPECT_EQ(batch.records(0).event_details().package_details().package_name(), "game");
  EXPECT_EQ(batch.records(1).event_details().metric_value(), -7);
  EXPECT_FALSE(batch.records(1).event_details().has_event_descriptor());
  // Elapsed records carry only their span.
  const auto& zero = batch.records(2);
  // Neither the details nor the second duration of three seconds given in the call reaches the
  // record.
  EXPECT_FALSE(zero.has_event_details());
  EXPECT_EQ(zero.client_timing_info().elapsed_timing().start_client_time_usec(),
            zero.client_timing_info().elapsed_timing().end_client_time_usec());
  EXPECT_GT(batch.records(3).client_timing_info().elapsed_timing().end_client_time_usec(),
            batch.records(3).client_timing_info().elapsed_timing().start_client_time_usec());
  const auto& counter = batch.records(4);
  EXPECT_EQ(counter.event_details().high_frequency_count(), 7u);
  EXPECT_EQ(counter.client_timing_info().elapsed_timing().end_client_time_usec() -
                counter.client_timing_info().elapsed_timing().start_client_time_usec(),
            2'000'000);
}

TEST_F(TesselwickRecorderTest, SummarizesValuesIntoOneRecordPerKey) {
  Flush();
  recorder_->IncrementSummarizedMetric(30001, 1);
  recorder_->IncrementSummarizedMetric(30001, 3);
  recorder_->IncrementHistogramMetric(10001, 50);
  RecordDetails details;
  details.mutable_package_details()->set_package_name("game");
  // The same code with other details makes a summary of its own, so the three values give two
  // records.
  recorder_->IncrementSummarizedMetric(30001, 10, details);
  const TesselwickRecordBatch first = ExportOne();
  ASSERT_EQ(first.records_size(), 3);
  EXPECT_EQ(first.records(0).event_code(), 10001);
  // Finds each summary by its package name, because the test does not rely on the order of the
  // two.
  absl::flat_hash_map<std::string, wireless_kelvane_zorv_tesselwick::Statistics> by_package;
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(first.records(i).event_code(), 30001);
    by_package[first.records(i).event_details().package_details().package_name()] =
        first.records(i).event_details().statistics();
  }
  EXPECT_EQ(by_package[""].num_values(), 2);
  // The values 1 and 3 have a mean of 2; the 10 went to the other summary.
  EXPECT_DOUBLE_EQ(by_package[""].mean(), 2.0);
  EXPECT_EQ(by_package["game"].num_values(), 1);

  // What a batch carries merges into a later summary, and a refused merge changes nothing.
  zorv::games::metricsrecorder::StatisticsProto carried;
  // The batch and the merge use different message types, so the statistics cross over in
  // serialized form.
  carried.ParseFromString(by_package[""].SerializeAsString());
  recorder_->IncrementSummarizedMetric(30001, 5);
  EXPECT_TRUE(recorder_->MergeSummarizedMetric(30001, carried).ok());
  // The count now says 7 while the other fields still describe two values. The merge is refused
  // both for a code that has a summary and for one that has none.
  carried.set_num_values(7);
  EXPECT_FALSE(recorder_->MergeSummarizedMetric(30001, carried).ok());
  EXPECT_FALSE(recorder_->MergeSummarizedMetric(30002, carried).ok());
  const TesselwickRecordBatch second = ExportOne();
  // The refused merge for 30002 has not left an empty summary behind.
  ASSERT_EQ(second.records_size(), 1);
  EXPECT_EQ(second.records(0).event_details().statistics().num_values(), 3);
  // The value 5 joined with two values of mean 2 gives (5 + 4) / 3 = 3.
  EXPECT_DOUBLE_EQ(second.records(0).event_details().statistics().mean(), 3.0);
}

// Threads record, change tokens, start sessions and replace the transport at once, while the export
// thread exports; every event leaves exactly once, in a batch or in a count of dropped records.
TEST_F(TesselwickRecorderTest, AccountsForEveryEventUnderConcurrentUse) {
  Flush();
  constexpr int kThreads = 4;
  constexpr int kEventsPerThread = 500;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Captures `t` by value, because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEventsPerThread; ++i) {
        // Each thread has an event code of its own, so a loss or a duplicate shows up in that
        // thread's total.
        recorder_->AddInstantEvent(20000 + t);
        if (i % 50 == 0) {
          // The number is different for each thread and step, so each call really changes the
          // token and exports what is queued. This happens ten times per thread.
          recorder_->SetExperimentToken(std::to_string(t * 1000 + i));
          recorder_->StartNewSession(nullptr, /*export_first=*/true);
          recorder_->SetTransport(std::make_unique<OutboxTransport>(outbox_));
          recorder_->ClearExperimentToken();
        }
      }
    });
  }
  for (int round = 0; round < 5; ++round) {
    clock_.AwaitWaiters();
    // The threads may still be recording at this point, so exports by interval mix with the ones
    // that they cause themselves.
    clock_.Advance(absl::Seconds(60));
  }
  for (std::thread& thread : threads) thread.join();
  // Lets the export set off by the last advance finish before the rest is flushed.
  clock_.AwaitWaiters();
  // Dropped records are counted in the queue that follows; flush until nothing is left.
  for (int i = 0; i < 3; ++i) recorder_->Export(/*synchronous=*/true);

  absl::flat_hash_map<int64_t, uint64_t> seen;
  for (const Sent& sent : outbox_.Take()) {
    for (const Record& record : sent.batch.records()) {
      if (record.event_code() == RECORDER_RATE_LIMIT_EXCEEDED) {
        // The descriptor of a rate-limit record names the code whose records were dropped, so its
        // count is added to that code.
        seen[record.event_details().event_descriptor()] +=
            record.event_details().high_frequency_count();
      } else {
        ++seen[record.event_code()];
      }
    }
  }
  // Sent and dropped records together have to make 500 for each thread, however they were spread
  // over batches, sessions and transports.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[20000 + t], kEventsPerThread) << t;
}

}  // namespace
}  // namespace tesselwick::logging
