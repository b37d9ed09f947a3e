/*
 * Exercises Variance with small numbers that can be worked out by hand, then at its edges: empty
 * states, refused states, a full count and a null output. VarianceState builds serialized states
 * directly, so that the tests can give them counts and values that adding numbers would not
 * produce.
 */
#include "dist_proc/aggregation/variance.h"

#include <cstdint>
#include <limits>

#include "dist_proc/aggregation/proto/variance.pb.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

// Sets no encoding version, yet MergeFromProto takes these states: an absent version reads as 1.
AggregatorStateProto VarianceState(int64_t count, double mean, double scaled_variance) {
  AggregatorStateProto state;
  state.set_type(VARIANCE);
  state.set_num_values(count);
  VarianceStateProto& variance = *state.MutableExtension(variance_state);
  variance.set_mean(mean);
  variance.set_scaled_variance(scaled_variance);
  return state;
}

TEST(VarianceTest, KeepsCountMeanAndScaledVariance) {
  Variance variance;
  EXPECT_EQ(variance.Result(), 0);
  variance.Add(1);
  EXPECT_EQ(variance.Result(), 0) << "one value has no sample variance";
  variance.Add(2);
  variance.Add(3);
  EXPECT_EQ(variance.count(), 3);
  EXPECT_DOUBLE_EQ(variance.mean(), 2);
  // The deviations from the mean 2 are -1, 0 and 1, whose squares add up to 2; over count - 1 = 2
  // that gives the sample variance 1.
  EXPECT_DOUBLE_EQ(variance.scaled_variance(), 2);
  EXPECT_DOUBLE_EQ(variance.Result(), 1);

  const AggregatorStatsProto stats = variance.GetStats();
  EXPECT_EQ(stats.num_values(), 3);
  EXPECT_DOUBLE_EQ(stats.GetExtension(variance_stats).variance(), 1);

  variance.Reset();
  EXPECT_EQ(variance.count(), 0);
  EXPECT_EQ(variance.mean(), 0);
}

TEST(VarianceTest, MergesStatesAndLiveAggregatorsAlike) {
  Variance from_state;
  Variance live;
  for (Variance* variance : {&from_state, &live}) {
    variance->Add(1);
    variance->Add(2);
    variance->Add(3);
  }
  // This is the state that the values 4 and 6 leave: mean 5, and deviations of -1 and 1 for a
  // scaled variance of 2. Both aggregators must therefore end with the same numbers.
  ASSERT_TRUE(from_state.MergeFromProto(VarianceState(2, 5, 2)));
  Variance other;
  other.Add(4);
  other.Add(6);
  ASSERT_TRUE(live.MergeFromAggregator(other));
  for (const Variance* variance : {&from_state, &live}) {
    EXPECT_EQ(variance->count(), 5);
    EXPECT_DOUBLE_EQ(variance->mean(), 3.2);
    EXPECT_DOUBLE_EQ(variance->scaled_variance(), 14.8);
  }

  Variance empty;
  EXPECT_TRUE(empty.MergeFromProto(VarianceState(0, 0, 0)));
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(empty.mean(), 0);
}

// Whatever else a state of no values says, it adds nothing.
TEST(VarianceTest, AStateOfNoValuesChangesNothing) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Put through the merge formula with a weight of 0, the first state would take the scaled
  // variance from 2 to 4, and the other two would make the mean NaN, as NaN or infinity times 0 is
  // NaN.
  const AggregatorStateProto kEmpty[] = {VarianceState(0, 5, 2), VarianceState(0, kNaN, 0),
                                         VarianceState(0, kInfinity, kNaN)};
  for (const AggregatorStateProto& state : kEmpty) {
    Variance variance;
    variance.Add(1);
    variance.Add(2);
    variance.Add(3);
    EXPECT_TRUE(variance.MergeFromProto(state)) << state.ShortDebugString();
    EXPECT_EQ(variance.count(), 3);
    // Compared exactly, without a tolerance, because the merge must not touch the value at all.
    EXPECT_EQ(variance.mean(), 2) << state.ShortDebugString();
    EXPECT_EQ(variance.scaled_variance(), 2) << state.ShortDebugString();
  }
}

TEST(VarianceTest, RefusesForeignStatesChangingNothing) {
  AggregatorStateProto version_2 = VarianceState(2, 5, 2);
  version_2.set_encoding_version(2);
  AggregatorStateProto kll = VarianceState(2, 5, 2);
  kll.set_type(KLL_QUANTILES);
  AggregatorStateProto bare;
  bare.set_type(VARIANCE);
  bare.set_num_values(2);
  // The first four each break one check in MergeFromProto: version, type, count and extension. The
  // last passes those and is refused in Merge, because the one value added below leaves no room
  // for the largest int64.
  const AggregatorStateProto kRefused[] = {
      version_2, kll, VarianceState(-1, 5, 2), bare,
      VarianceState(std::numeric_limits<int64_t>::max(), 5, 2)};
  for (const AggregatorStateProto& state : kRefused) {
    Variance variance;
    variance.Add(4);
    EXPECT_FALSE(variance.MergeFromProto(state)) << state.ShortDebugString();
    EXPECT_EQ(variance.MergeFromProtoWithStatus(state).message(),
              "MergeFromProto returned false; see ERROR log");
    EXPECT_EQ(variance.count(), 1);
    EXPECT_EQ(variance.mean(), 4);
  }
}

TEST(VarianceTest, AddingToAFullCountKeepsItAtTheLimit) {
  constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();
  Variance variance;
  // Just fits, since the aggregator is still empty.
  ASSERT_TRUE(variance.MergeFromProto(VarianceState(kMaxCount, 5, 2)));
  variance.Add(7);
  variance.Add(7);
  EXPECT_EQ(variance.count(), kMaxCount);
  // Each 7 moves the mean by about 2 / 9.2e18, far less than a double near 5 can show.
  EXPECT_DOUBLE_EQ(variance.mean(), 5);
  EXPECT_GE(variance.scaled_variance(), 2);
  EXPECT_GE(variance.Result(), 0);
}

TEST(VarianceTest, SerializesEveryFieldEvenWhenEmpty) {
  Variance variance;
  AggregatorStateProto state;
  // A leftover version in a reused message must be gone after serializing.
  state.set_encoding_version(3);
  ASSERT_TRUE(variance.SerializeToProtoWithStatus(&state).ok());
  EXPECT_EQ(state.type(), VARIANCE);
  EXPECT_EQ(state.num_values(), 0);
  EXPECT_FALSE(state.has_encoding_version());
  EXPECT_FALSE(state.has_value_type());
  const VarianceStateProto& written = state.GetExtension(variance_state);
  // Presence is checked rather than value, since a zero that was never written would read the
  // same.
  EXPECT_TRUE(written.has_mean());
  EXPECT_TRUE(written.has_scaled_variance());

  EXPECT_FALSE(variance.SerializeToProto(nullptr));
  EXPECT_EQ(variance.SerializeToProtoWithStatus(nullptr).code(), absl::StatusCode::kInternal);
}

}  // namespace
}  // namespace dist_proc::aggregation
