/*
 * Exercises MetricsQueue through its public calls and reads the results back from its maps. The
 * tests cover which calls share an entry, how counters keep their start and end, what a merge of
 * summaries does when it succeeds, is refused or brings no values, and what counts as pending.
 * Several of them aim at the internal lookup paths: long details that skip the stack buffer, and
 * remembered entries that map growth has moved. Small helpers supply a queue with one histogram
 * layout, details that differ by package name, and start times.
 */
#include "metricsrecorder/metrics_queue.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/histogram.h"
#include "metricsrecorder/statistics_aggregator.h"

namespace zorv::games::metricsrecorder {
namespace {

using TimePoint = tuvo::SteadyClock::TimePoint;

// Code 10001 is the one code with a layout. Its bounds give three buckets, and the tests below
// rely on 1 landing in bucket 0, 3 in bucket 1 and 5 in bucket 2. The queue cannot be copied, so
// it is returned as a temporary built directly in the caller's variable.
MetricsQueue QueueWithLayout() { return MetricsQueue({{10001, Histogram({0, 2, 4, 100})}}); }

// The wall time of a key's first occurrence, for the queue to read.
auto At(absl::Time time) {
  // The time is captured by value. The queue takes a FunctionRef, which does not own the lambda,
  // but the temporary lives until the call it is passed to has ended.
  return [time] { return time; };
}
// For tests that do not look at the start time.
absl::Time NoTime() { return absl::Time(); }

RecordDetails PackageDetails(const char* name) {
  RecordDetails details;
  details.mutable_package_details()->set_package_name(name);
  return details;
}

TEST(MetricsQueueTest, KeepsAHistogramPerCodeAndDetails) {
  MetricsQueue queue = QueueWithLayout();
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.AddHistogramValue(10001, 5, std::nullopt));
  // The refused value must not disturb the entry: the buckets checked below hold just the 5 and
  // the 3.
  EXPECT_FALSE(queue.AddHistogramValue(10001, -1, std::nullopt));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 3, std::nullopt));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, RecordDetails()));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, PackageDetails("game")));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, PackageDetails("game")));

  // Five accepted values make three entries: absent details, empty details, and "game", which was
  // used twice.
  ASSERT_EQ(queue.histograms().size(), 3u);
  EXPECT_EQ(queue.PendingCount(), 3);
  const Histogram& without_details = queue.histograms().at(MetricKey{10001, 0, std::nullopt});
  // The 3 is in bucket 1 and the 5 in bucket 2.
  EXPECT_EQ(without_details.buckets()[1].count, 1);
  EXPECT_EQ(without_details.buckets()[2].count, 1);
  const Histogram& with_details =
      queue.histograms().at(MetricKey{10001, 0, PackageDetails("game")});
  EXPECT_EQ(with_details.buckets()[0].count, 2);
}

TEST(MetricsQueueTest, FindsKeysWithLongDetailsAgain) {
  MetricsQueue queue = QueueWithLayout();
  // A name of 2000 characters takes more than the 1024 bytes of the lookup buffer, so every call
  // here has to find its entry by a full key.
  const std::string long_name(2000, 'a');
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(queue.AddHistogramValue(10001, 1, PackageDetails(long_name.c_str())));
    queue.AddHighFrequencyDescriptorEvent(3, 4, PackageDetails(long_name.c_str()), 1, {}, NoTime);
  }
  // If the lookup by full key failed to match, the later rounds could not count into the first
  // round's entry, and its count would fall short of 3.
  ASSERT_EQ(queue.histograms().size(), 1u);
  EXPECT_EQ(queue.histograms().begin()->second.buckets()[0].count, 3);
  ASSERT_EQ(queue.high_frequency_descriptor_counters().size(), 1u);
  EXPECT_EQ(queue.high_frequency_descriptor_counters().begin()->second.count, 3u);
}

TEST(MetricsQueueTest, AHistogramWithoutLayoutIsKeptButNotPending) {
  MetricsQueue queue = QueueWithLayout();
  // Code 12345 has no layout, so the value is refused although it is not negative.
  EXPECT_FALSE(queue.AddHistogramValue(12345, 7, std::nullopt));
  EXPECT_EQ(queue.histograms().size(), 1u);
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_TRUE(queue.empty());
}

TEST(MetricsQueueTest, CountersKeepTheFirstStartAndTheLastEnd) {
  MetricsQueue queue = QueueWithLayout();
  const TimePoint steady{std::chrono::seconds(100)};
  const absl::Time start = absl::FromUnixSeconds(1000);
  queue.AddHighFrequencyDescriptorEvent(3, 10009, std::nullopt, 1, {1, 2, steady}, At(start));
  // The same key again, five seconds later: its end moves to number 4 and to the later steady
  // time, while the later wall time is never read.
  queue.AddHighFrequencyDescriptorEvent(3, 10009, std::nullopt, 1,
                                        {3, 4, steady + std::chrono::seconds(5)},
                                        At(start + absl::Seconds(5)));
  // Another descriptor, and then the same descriptor with details, each make a separate counter.
  queue.AddHighFrequencyDescriptorEvent(3, 10008, std::nullopt, 1, {5, 6, steady}, At(start));
  queue.AddHighFrequencyDescriptorEvent(3, 10009, PackageDetails("game"), 1, {7, 8, steady},
                                        At(start));
  // Code 3 without a descriptor lives in a map of its own, so it does not mix with the counters
  // above. The two steps, 2 and 5, add up to the 7 checked below.
  queue.AddHighFrequencyEvent(3, 2, {9, 10, steady}, At(start));
  queue.AddHighFrequencyEvent(3, 5, {11, 12, steady + std::chrono::seconds(1)}, At(start));

  ASSERT_EQ(queue.high_frequency_descriptor_counters().size(), 3u);
  const ElapsedRecord& counter =
      queue.high_frequency_descriptor_counters().at(MetricKey{3, 10009, std::nullopt});
  EXPECT_EQ(counter.count, 2u);
  EXPECT_EQ(counter.descriptor, 10009);
  EXPECT_EQ(counter.start_sequence_number, 1);
  EXPECT_EQ(counter.end_sequence_number, 4);
  // The second call offered a start five seconds later; the first one has to win.
  EXPECT_EQ(counter.start_time, start);
  EXPECT_EQ(counter.steady_start, steady);
  EXPECT_EQ(counter.steady_end, steady + std::chrono::seconds(5));

  const ElapsedRecord& plain = *queue.high_frequency_counters().at(3);
  EXPECT_EQ(plain.count, 7u);
  // A counter per code has no descriptor at all, which is not the same as a descriptor of 0.
  EXPECT_EQ(plain.descriptor, std::nullopt);
  EXPECT_EQ(plain.start_sequence_number, 9);
  EXPECT_EQ(plain.end_sequence_number, 12);
  // Three counters with descriptors and one without.
  EXPECT_EQ(queue.PendingCount(), 4);
}

// Occurrences reach the queue in the order in which their threads got there, which need not be
// that of their readings of the clock or of their numbers: an entry's end moves only forward.
TEST(MetricsQueueTest, CountersEndAtTheLatestOccurrenceInWhateverOrderTheyArrive) {
  MetricsQueue queue = QueueWithLayout();
  const TimePoint steady{std::chrono::seconds(100)};
  const absl::Time start = absl::FromUnixSeconds(1000);
  const Occurrence first{1, 2, steady};
  const Occurrence latest{7, 8, steady + std::chrono::seconds(5)};
  const Occurrence earlier{3, 4, steady + std::chrono::seconds(2)};
  // `earlier` arrives last. Its end, number 4 at two seconds, lies before the 8 at five seconds
  // already recorded, so it may raise the count but not pull the end back.
  for (const Occurrence& occurrence : {first, latest, earlier}) {
    queue.AddHighFrequencyEvent(3, 1, occurrence, At(start));
    queue.AddHighFrequencyDescriptorEvent(3, 4, std::nullopt, 1, occurrence, At(start));
  }
  // One map holds pointers and the other the counters themselves; the cast gives both elements of
  // the list the same type, so that one loop can check them.
  for (const ElapsedRecord* counter :
       {static_cast<const ElapsedRecord*>(queue.high_frequency_counters().at(3)),
        &queue.high_frequency_descriptor_counters().at(MetricKey{3, 4, std::nullopt})}) {
    EXPECT_EQ(counter->count, 3u);
    EXPECT_EQ(counter->start_sequence_number, 1);
    EXPECT_EQ(counter->end_sequence_number, 8);
    EXPECT_EQ(counter->steady_start, steady);
    EXPECT_EQ(counter->steady_end, steady + std::chrono::seconds(5));
  }
}

// A count that the steps would carry past the largest value stays there, rather than starting
// again from 0.
TEST(MetricsQueueTest, CountersStopAtTheLargestCount) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  MetricsQueue queue = QueueWithLayout();
  // The first step leaves the count one short of the largest value, the second reaches it exactly,
  // and the third would wrap around to 1 if the addition did not saturate.
  for (uint64_t step : {kMax - 1, uint64_t{1}, uint64_t{2}}) {
    queue.AddHighFrequencyEvent(3, step, {}, NoTime);
    queue.AddHighFrequencyDescriptorEvent(3, 4, std::nullopt, step, {}, NoTime);
  }
  EXPECT_EQ(queue.high_frequency_counters().at(3)->count, kMax);
  EXPECT_EQ(queue.high_frequency_descriptor_counters().at(MetricKey{3, 4, std::nullopt}).count,
            kMax);
}

// Statistics of a single value in a sketch with the default options, as if gathered by another
// aggregator. The refusal test takes copies of them and breaks one thing in each.
StatisticsProto StatisticsOf(int64_t value) {
  StatisticsAggregator aggregator =
      *StatisticsAggregator::Create(StatisticsAggregator::DefaultOptions());
  aggregator.Add(value);
  return *aggregator.ToStatisticsProto();
}

TEST(MetricsQueueTest, SummarizesPerCodeAndDetails) {
  MetricsQueue queue = QueueWithLayout();
  queue.AddSummarizedValue(30001, 5, std::nullopt);
  queue.AddSummarizedValue(30001, 7, std::nullopt);
  queue.AddSummarizedValue(30001, 7, PackageDetails("game"));
  // Merges into the entry that the call before made: one added value and one merged value give the
  // count of 2 below.
  EXPECT_TRUE(queue.MergeSummarizedMetric(30001, StatisticsOf(9), PackageDetails("game")).ok());
  // No value was ever added under 30002, so the merge itself has to make this entry.
  EXPECT_TRUE(queue.MergeSummarizedMetric(30002, StatisticsOf(9), std::nullopt).ok());
  ASSERT_EQ(queue.summarized_metrics().size(), 3u);
  EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30001, 0, std::nullopt}).count(), 2);
  EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30001, 0, PackageDetails("game")}).count(), 2);
  EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30002, 0, std::nullopt}).count(), 1);
  EXPECT_EQ(queue.PendingCount(), 3);
}

// The queue remembers the entry that a call without details last found; keys added in between,
// with details or under other codes, grow the maps and move their entries, and the next call must
// still count in the right place.
TEST(MetricsQueueTest, CountsWithoutDetailsWhereverNewKeysMovedTheEntries) {
  MetricsQueue queue = QueueWithLayout();
  for (int64_t round = 0; round < 3; ++round) {
    // Each round starts with the key under test, after the round before has filled the maps with
    // other keys. A pointer kept across those insertions would count into the wrong place or into
    // freed memory.
    EXPECT_TRUE(queue.AddHistogramValue(10001, 1, std::nullopt));
    queue.AddSummarizedValue(30001, 7, std::nullopt);
    for (int64_t code = 0; code < 40; ++code) {
      // The codes never repeat: round 0 adds 40000 to 40039 here and merges 40050 to 40089 below,
      // and each later round starts 100 higher.
      const int64_t other = 40000 + round * 100 + code;
      // These codes have no layout and refuse the value, but their entries still make the
      // histogram map grow.
      queue.AddHistogramValue(other, 1, std::nullopt);
      // The same code as the key under test, but with details, so it must not add to the count
      // checked at the end.
      queue.AddHistogramValue(10001, 1, PackageDetails(std::to_string(other).c_str()));
      queue.AddSummarizedValue(other, 1, std::nullopt);
      ASSERT_TRUE(queue.MergeSummarizedMetric(other + 50, StatisticsOf(9), std::nullopt).ok());
    }
  }
  // One value per round, all in the same entry.
  EXPECT_EQ(queue.histograms().at(MetricKey{10001, 0, std::nullopt}).buckets()[0].count, 3);
  EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30001, 0, std::nullopt}).count(), 3);
  // Three rounds of 40 added and 40 merged codes make 240 entries, and 30001 is one more.
  EXPECT_EQ(queue.summarized_metrics().size(), 241u);
}

// Statistics of no values add nothing to export: a new key gets no entry, and an existing one
// keeps what it had.
TEST(MetricsQueueTest, MergingNothingMakesNoEntry) {
  // The sketch has valid options, so the merge is not refused; it succeeds and just has no values
  // to bring.
  const StatisticsProto nothing =
      *StatisticsAggregator::Create(StatisticsAggregator::DefaultOptions())->ToStatisticsProto();
  // The rest of the test means nothing unless the statistics really are without values.
  ASSERT_EQ(nothing.num_values(), 0);
  MetricsQueue queue = QueueWithLayout();
  EXPECT_TRUE(queue.MergeSummarizedMetric(30001, nothing, std::nullopt).ok());
  EXPECT_TRUE(queue.MergeSummarizedMetric(30001, nothing, PackageDetails("game")).ok());
  EXPECT_TRUE(queue.summarized_metrics().empty());
  EXPECT_TRUE(queue.empty());

  // With an entry already there, the merge goes into it and has to leave its one value alone.
  queue.AddSummarizedValue(30002, 5, std::nullopt);
  EXPECT_TRUE(queue.MergeSummarizedMetric(30002, nothing, std::nullopt).ok());
  ASSERT_EQ(queue.summarized_metrics().size(), 1u);
  EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30002, 0, std::nullopt}).count(), 1);
}

// A refused merge leaves the queue as it was: the entry keeps what it gathered, and none is made.
TEST(MetricsQueueTest, ARefusedMergeChangesNothing) {
  // Each case starts from statistics that would merge, and spoils a single thing: the aggregator's
  // type, the sketch's k, its value type, or the number of values, which claims 2 where one was
  // added.
  StatisticsProto variance_type = StatisticsOf(1);
  variance_type.mutable_kll_sketch()->set_type(dist_proc::aggregation::VARIANCE);
  StatisticsProto small_k = StatisticsOf(1);
  small_k.mutable_kll_sketch()
      ->MutableExtension(dist_proc::aggregation::kll_quantiles_state)
      ->set_k(2);
  StatisticsProto no_value_type = StatisticsOf(1);
  no_value_type.mutable_kll_sketch()->clear_value_type();
  StatisticsProto miscounted = StatisticsOf(1);
  miscounted.set_num_values(2);
  const struct {
    StatisticsProto statistics;
    std::string message;
  } kCases[] = {
      {variance_type, "Aggregator is of type VARIANCE; expected KLL_QUANTILES"},
      {small_k, "Provided k:2 but k needs to be >= 3."},
      {no_value_type, ""},
      {miscounted, ""},
  };
  for (const auto& [statistics, message] : kCases) {
    MetricsQueue queue = QueueWithLayout();
    queue.AddSummarizedValue(30001, 5, std::nullopt);
    // 30001 already has an entry and 30002 has none, so each case is refused on both paths of the
    // merge.
    for (int64_t code : {30001, 30002}) {
      const absl::Status status = queue.MergeSummarizedMetric(code, statistics, std::nullopt);
      EXPECT_FALSE(status.ok()) << code;
      // A new key fails as the sketch's creation does; an existing one as its merge does.
      if (!message.empty() && code == 30002) {
        EXPECT_EQ(status.message(), message);
      }
    }
    // Still just the entry of 30001: the refused merge under 30002 left none behind.
    ASSERT_EQ(queue.summarized_metrics().size(), 1u) << message;
    EXPECT_EQ(queue.summarized_metrics().at(MetricKey{30001, 0, std::nullopt}).count(), 1);
  }
}

TEST(MetricsQueueTest, AFreshQueueKeepsTheLayoutsAndNothingElse) {
  MetricsQueue queue = QueueWithLayout();
  // Records can also be placed straight into the queue's lists; one in each makes two pending.
  queue.instant_records().emplace_back().event_code = 1;
  queue.elapsed_records().emplace_back().event_code = 2;
  EXPECT_EQ(queue.PendingCount(), 2);

  const std::unique_ptr<MetricsQueue> fresh = queue.Fresh();
  EXPECT_TRUE(fresh->empty());
  // Accepting the value proves that the layout came along, since a code without one refuses every
  // value.
  EXPECT_TRUE(fresh->AddHistogramValue(10001, 1, std::nullopt));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
