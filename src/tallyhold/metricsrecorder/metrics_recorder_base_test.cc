#include "metricsrecorder/metrics_recorder_base.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/debug_transport.h"
#include "metricsrecorder/metrics_queue.h"
#include "metricsrecorder/record_manager.h"
#include "metricsrecorder/session_id_generator.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using TimePoint = tuvo::SteadyClock::TimePoint;
using Recorder = MetricsRecorderBase<TesselwickRecordBatch, RecordDetails>;

constexpr int64_t kCode = 20002;
constexpr absl::Time kWallTime = absl::FromUnixSeconds(1'700'000'000);

TimePoint Steady(int seconds) { return TimePoint(std::chrono::seconds(seconds)); }

// A steady clock whose next reading on each thread the test sets, and which can hold a thread
// just after its reading, so that a later reading on another thread is counted first.
class ScriptedClock final : public tuvo::SteadyClock {
 public:
  struct Reading {
    TimePoint time;
    absl::Notification* taken = nullptr;
    absl::Notification* resume = nullptr;
  };

  static void SetNextReading(Reading reading) { next_ = reading; }

  TimePoint SteadyNow() override {
    const Reading reading = next_;
    if (reading.taken != nullptr) reading.taken->Notify();
    if (reading.resume != nullptr) reading.resume->WaitForNotification();
    return reading.time;
  }
  absl::Time TimeNow() override { return kWallTime; }

  // Nothing here waits.
  void Sleep(absl::Duration) override {}
  void SleepUntil(absl::Time) override {}
  bool AwaitWithDeadline(absl::Mutex*, const absl::Condition& condition, absl::Time) override {
    return condition.Eval();
  }
  void SleepUntilSteady(TimePoint) override {}
  bool AwaitWithTimeout(absl::Mutex*, const absl::Condition& condition, absl::Duration) override {
    return condition.Eval();
  }
  bool AwaitWithSteadyDeadline(absl::Mutex*, const absl::Condition& condition, TimePoint) override {
    return condition.Eval();
  }
  bool WaitWithTimeout(absl::CondVar*, absl::Mutex*, absl::Duration) override { return true; }
  bool WaitWithDeadline(absl::CondVar*, absl::Mutex*, absl::Time) override { return true; }
  bool WaitWithSteadyDeadline(absl::CondVar*, absl::Mutex*, TimePoint) override { return true; }

 private:
  static thread_local Reading next_;
};

thread_local ScriptedClock::Reading ScriptedClock::next_;

// What a high-frequency record of a batch says.
struct Counted {
  int64_t event_code;
  uint64_t count;
  int64_t start_sequence_number;
  int64_t end_sequence_number;
  TimePoint steady_start;
  TimePoint steady_end;
};

// Keeps the high-frequency records of each batch, and nothing else.
class CountingManager final : public RecordManager<TesselwickRecordBatch, RecordDetails> {
 public:
  explicit CountingManager(std::vector<Counted>& counted) : counted_(counted) {}

  TesselwickRecordBatch CreateBatch(const Session&) override { return {}; }
  void AddInstantRecord(const InstantRecord&, TesselwickRecordBatch&) override {}
  void AddElapsedRecord(const ElapsedRecord&, TesselwickRecordBatch&) override {}
  void AddHistogramRecord(const HistogramItem&, TesselwickRecordBatch&) override {}
  void AddSummarizedRecord(const SummarizedItem&, TesselwickRecordBatch&) override {}
  void AddHighFrequencyRecord(const ElapsedRecord& record, TesselwickRecordBatch&) override {
    counted_.push_back({record.event_code, record.count, record.start_sequence_number,
                        record.end_sequence_number, record.steady_start, record.steady_end});
  }
  void SetGlobalState(const google::protobuf::Message&, TesselwickRecordBatch&) override {}

 private:
  std::vector<Counted>& counted_;
};

class MetricsRecorderBaseTest : public ::testing::Test {
 protected:
  // The high-frequency records of the batch that an export would send now.
  std::vector<Counted> Export() {
    counted_.clear();
    recorder_.BuildBatch();
    return counted_;
  }

  ScriptedClock clock_;
  std::vector<Counted> counted_;
  Recorder recorder_{std::make_unique<CountingManager>(counted_),
                     std::make_unique<MetricsQueue>(HistogramLayouts()),
                     std::make_unique<RecordDetails>(),
                     std::make_unique<RecordDetails>(),
                     std::make_unique<DebugTransport<TesselwickRecordBatch>>(),
                     RecorderOptions(),
                     &clock_,
                     &clock_,
                     std::make_unique<BaseSessionIdGenerator>()};
};

// Two threads count one code at once, the one that read the clock first counting last. The entry
// must end at the later reading and at the last numbers drawn, never at the stale reading. Each
// thread has counted the code once before, so that both counts go to the threads' own cells; in
// each of two rounds the other thread is the stale one, so that neither the order in which the
// cells reach the entry nor the thread that comes last can hide a step back.
TEST_F(MetricsRecorderBaseTest, ConcurrentCountsNeverMoveAnEntrysEndBack) {
  absl::Notification stale_taken[2], stale_resume[2], fresh_counted[2], stale_counted[2];
  absl::Notification round_started[2];
  // Thread `t` is stale in round `t`, and fresh in the other.
  auto body = [&](int t) {
    for (int round = 0; round < 2; ++round) {
      round_started[round].WaitForNotification();
      ScriptedClock::SetNextReading({Steady(5)});
      recorder_.IncrementHighFrequencyEvent(kCode, 1);
      if (round == t) {
        ScriptedClock::SetNextReading({Steady(10), &stale_taken[round], &stale_resume[round]});
        recorder_.IncrementHighFrequencyEvent(kCode, 1);
        stale_counted[round].Notify();
      } else {
        stale_taken[round].WaitForNotification();
        ScriptedClock::SetNextReading({Steady(20)});
        recorder_.IncrementHighFrequencyEvent(kCode, 1);
        fresh_counted[round].Notify();
      }
    }
  };
  std::jthread first(body, 0);
  std::jthread second(body, 1);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptedClock::SetNextReading({Steady(1)});
    recorder_.IncrementHighFrequencyEvent(kCode, 1);
    const int64_t drawn_before = recorder_.NextSequenceNumber();
    round_started[round].Notify();
    fresh_counted[round].WaitForNotification();
    stale_resume[round].Notify();
    stale_counted[round].WaitForNotification();

    const std::vector<Counted> counted = Export();
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].event_code, kCode);
    EXPECT_EQ(counted[0].count, 5u);
    EXPECT_EQ(counted[0].start_sequence_number, drawn_before - 2);
    // The stale count drew its numbers last, after the pairs of the three others.
    EXPECT_EQ(counted[0].end_sequence_number, drawn_before + 8);
    EXPECT_EQ(counted[0].steady_start, Steady(1));
    EXPECT_EQ(counted[0].steady_end, Steady(20));
  }
}

// A thread's cell holds counts of its code while another thread makes a thousand other counters:
// the counts must still reach the code's own counter, wherever the queue put the others.
TEST_F(MetricsRecorderBaseTest, CountsThatACellHoldsOutliveTheGrowthOfTheQueue) {
  constexpr int64_t kOtherCodes = 1000;
  recorder_.IncrementHighFrequencyEvent(kCode, 1);
  recorder_.IncrementHighFrequencyEvent(kCode, 2);
  std::jthread([&] {
    for (int64_t code = 1; code <= kOtherCodes; ++code) {
      recorder_.IncrementHighFrequencyEvent(kCode + code, 1);
    }
  }).join();
  recorder_.IncrementHighFrequencyEvent(kCode, 4);

  const std::vector<Counted> counted = Export();
  ASSERT_EQ(counted.size(), static_cast<size_t>(kOtherCodes + 1));
  uint64_t count = 0;
  for (const Counted& record : counted) {
    if (record.event_code == kCode) count = record.count;
  }
  EXPECT_EQ(count, 7u);
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
