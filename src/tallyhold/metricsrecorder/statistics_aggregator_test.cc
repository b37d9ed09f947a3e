#include "metricsrecorder/statistics_aggregator.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

StatisticsAggregator With(std::initializer_list<int64_t> values) {
  StatisticsAggregator aggregator =
      *StatisticsAggregator::Create(StatisticsAggregator::DefaultOptions());
  for (int64_t value : values) aggregator.Add(value);
  return aggregator;
}

StatisticsProto StatisticsOf(std::initializer_list<int64_t> values) {
  return *With(values).ToStatisticsProto();
}

TEST(StatisticsAggregatorTest, SummarizesItsValues) {
  const StatisticsProto statistics = StatisticsOf({1, 2, 3});
  EXPECT_EQ(statistics.num_values(), 3);
  EXPECT_DOUBLE_EQ(statistics.mean(), 2.0);
  EXPECT_DOUBLE_EQ(statistics.scaled_variance(), 2.0);
  EXPECT_EQ(statistics.kll_sketch().type(), dist_proc::aggregation::KLL_QUANTILES);
  EXPECT_EQ(statistics.kll_sketch().num_values(), 3);
  const auto& sketch =
      statistics.kll_sketch().GetExtension(dist_proc::aggregation::kll_quantiles_state);
  EXPECT_EQ(sketch.k(), 4096);
  EXPECT_EQ(sketch.inv_eps(), 1000);
}

TEST(StatisticsAggregatorTest, MergesStatisticsGatheredElsewhere) {
  StatisticsAggregator aggregator = With({1, 2, 3});
  ASSERT_TRUE(aggregator.MergeFromProto(StatisticsOf({4, 6})).ok());
  EXPECT_EQ(aggregator.count(), 5);
  const StatisticsProto merged = *aggregator.ToStatisticsProto();
  EXPECT_EQ(merged.num_values(), 5);
  EXPECT_EQ(merged.kll_sketch().num_values(), 5);
  EXPECT_DOUBLE_EQ(merged.mean(), 3.2);
  EXPECT_DOUBLE_EQ(merged.scaled_variance(), 14.8);
}

// Statistics that would leave the three parts disagreeing could never be exported: they are
// refused before anything changes.
TEST(StatisticsAggregatorTest, RefusesStatisticsThatItCouldNotExport) {
  StatisticsProto miscounted = StatisticsOf({4, 6});
  miscounted.set_num_values(3);
  StatisticsProto negative = StatisticsOf({});
  negative.set_num_values(-1);
  negative.mutable_kll_sketch()->set_num_values(-1);
  StatisticsProto overflowing = StatisticsOf({4});
  overflowing.set_num_values(kMax);
  overflowing.mutable_kll_sketch()->set_num_values(kMax);
  StatisticsProto bad_sketch = StatisticsOf({4});
  bad_sketch.mutable_kll_sketch()->clear_value_type();
  StatisticsProto variance_sketch = StatisticsOf({4});
  variance_sketch.mutable_kll_sketch()->set_type(dist_proc::aggregation::VARIANCE);

  for (const StatisticsProto& refused :
       {miscounted, negative, overflowing, bad_sketch, variance_sketch}) {
    StatisticsAggregator aggregator = With({1, 2, 3});
    const absl::Status status = aggregator.MergeFromProto(refused);
    EXPECT_FALSE(status.ok()) << refused.ShortDebugString();
    EXPECT_EQ(aggregator.count(), 3);
    EXPECT_EQ(aggregator.ToStatisticsProto()->SerializeAsString(),
              StatisticsOf({1, 2, 3}).SerializeAsString());
  }
  StatisticsAggregator aggregator = With({1});
  EXPECT_EQ(aggregator.MergeFromProto(miscounted).code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(aggregator.MergeFromProto(negative).code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(aggregator.MergeFromProto(overflowing).code(), absl::StatusCode::kInvalidArgument);
}

// Merged statistics may fill the count; a value beyond it is not taken, and the summary still
// exports.
TEST(StatisticsAggregatorTest, TakesNoValueOnceTheCountIsFull) {
  StatisticsProto full = StatisticsOf({4});
  full.set_num_values(kMax);
  full.mutable_kll_sketch()->set_num_values(kMax);
  StatisticsAggregator aggregator = With({});
  ASSERT_TRUE(aggregator.MergeFromProto(full).ok());
  aggregator.Add(5);
  EXPECT_EQ(aggregator.count(), kMax);
  const absl::StatusOr<StatisticsProto> exported = aggregator.ToStatisticsProto();
  ASSERT_TRUE(exported.ok()) << exported.status();
  EXPECT_EQ(exported->num_values(), kMax);
  EXPECT_EQ(exported->kll_sketch().num_values(), kMax);
}

TEST(StatisticsAggregatorTest, RefusesOptionsThatDescribeNoSketch) {
  dist_proc::aggregation::KLLQuantileOptions options = StatisticsAggregator::DefaultOptions();
  options.k = 2;
  EXPECT_EQ(StatisticsAggregator::Create(options).status(),
            absl::InvalidArgumentError("Provided k:2 but k needs to be >= 3."));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
