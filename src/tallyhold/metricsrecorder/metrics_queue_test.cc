#include "metricsrecorder/metrics_queue.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/histogram.h"

namespace zorv::games::metricsrecorder {
namespace {

using TimePoint = tuvo::SteadyClock::TimePoint;

MetricsQueue QueueWithLayout() { return MetricsQueue({{10001, Histogram({0, 2, 4, 100})}}); }

RecordDetails PackageDetails(const char* name) {
  RecordDetails details;
  details.mutable_package_details()->set_package_name(name);
  return details;
}

TEST(MetricsQueueTest, KeepsAHistogramPerCodeAndDetails) {
  MetricsQueue queue = QueueWithLayout();
  EXPECT_TRUE(queue.empty());
  EXPECT_TRUE(queue.AddHistogramValue(10001, 5, std::nullopt));
  EXPECT_FALSE(queue.AddHistogramValue(10001, -1, std::nullopt));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 3, std::nullopt));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, RecordDetails()));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, PackageDetails("game")));
  EXPECT_TRUE(queue.AddHistogramValue(10001, 1, PackageDetails("game")));

  ASSERT_EQ(queue.histograms().size(), 3u);
  EXPECT_EQ(queue.PendingCount(), 3);
  const Histogram& without_details = queue.histograms().at(MetricKey{10001, 0, std::nullopt});
  EXPECT_EQ(without_details.buckets()[1].count, 1);
  EXPECT_EQ(without_details.buckets()[2].count, 1);
  const Histogram& with_details =
      queue.histograms().at(MetricKey{10001, 0, PackageDetails("game")});
  EXPECT_EQ(with_details.buckets()[0].count, 2);
}

TEST(MetricsQueueTest, AHistogramWithoutLayoutIsKeptButNotPending) {
  MetricsQueue queue = QueueWithLayout();
  EXPECT_FALSE(queue.AddHistogramValue(12345, 7, std::nullopt));
  EXPECT_EQ(queue.histograms().size(), 1u);
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_TRUE(queue.empty());
}

TEST(MetricsQueueTest, CountersKeepTheFirstStartAndTheLastEnd) {
  MetricsQueue queue = QueueWithLayout();
  const TimePoint steady{std::chrono::seconds(100)};
  const absl::Time start = absl::FromUnixSeconds(1000);
  queue.AddHighFrequencyDescriptorEvent(3, 10009, std::nullopt, 1, {1, 2, start, steady});
  queue.AddHighFrequencyDescriptorEvent(
      3, 10009, std::nullopt, 1,
      {3, 4, start + absl::Seconds(5), steady + std::chrono::seconds(5)});
  queue.AddHighFrequencyDescriptorEvent(3, 10008, std::nullopt, 1, {5, 6, start, steady});
  queue.AddHighFrequencyDescriptorEvent(3, 10009, PackageDetails("game"), 1, {7, 8, start, steady});
  queue.AddHighFrequencyEvent(3, 2, {9, 10, start, steady});
  queue.AddHighFrequencyEvent(3, 5, {11, 12, start, steady + std::chrono::seconds(1)});

  ASSERT_EQ(queue.high_frequency_descriptor_counters().size(), 3u);
  const ElapsedRecord& counter =
      queue.high_frequency_descriptor_counters().at(MetricKey{3, 10009, std::nullopt});
  EXPECT_EQ(counter.count, 2u);
  EXPECT_EQ(counter.descriptor, 10009);
  EXPECT_EQ(counter.start_sequence_number, 1);
  EXPECT_EQ(counter.end_sequence_number, 4);
  EXPECT_EQ(counter.start_time, start);
  EXPECT_EQ(counter.steady_start, steady);
  EXPECT_EQ(counter.steady_end, steady + std::chrono::seconds(5));

  const ElapsedRecord& plain = queue.high_frequency_counters().at(3);
  EXPECT_EQ(plain.count, 7u);
  EXPECT_EQ(plain.descriptor, std::nullopt);
  EXPECT_EQ(plain.start_sequence_number, 9);
  EXPECT_EQ(plain.end_sequence_number, 12);
  EXPECT_EQ(queue.PendingCount(), 4);
}

TEST(MetricsQueueTest, AFreshQueueKeepsTheLayoutsAndNothingElse) {
  MetricsQueue queue = QueueWithLayout();
  queue.instant_records().emplace_back().event_code = 1;
  queue.elapsed_records().emplace_back().event_code = 2;
  EXPECT_EQ(queue.PendingCount(), 2);

  MetricsQueue fresh = queue.Fresh();
  EXPECT_TRUE(fresh.empty());
  EXPECT_TRUE(fresh.AddHistogramValue(10001, 1, std::nullopt));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
