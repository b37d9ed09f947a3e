/*
 * Checks that a LazyAggregator builds its aggregator to suit the first state merged into it, and
 * that it holds none after a reset or after a first state that was refused. The factory from
 * LazySketch turns a state into options and those into a sketch, while SketchState supplies
 * serialized sketches of one value to feed it.
 */
#include "dist_proc/aggregation/lazy_aggregator.h"

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

using Sketch = KLLQuantile<int64_t>;

LazyAggregator<Sketch> LazySketch() {
  return LazyAggregator<Sketch>(
      [](const AggregatorStateProto& state) -> absl::StatusOr<std::unique_ptr<Sketch>> {
        absl::StatusOr<KLLQuantileOptions> options = KLLQuantileOptionsFromState(state);
        if (!options.ok()) return options.status();
        return Sketch::Create(*options);
      });
}

AggregatorStateProto SketchState(int32_t k) {
  KLLQuantileOptions options;
  options.k = k;
  std::unique_ptr<Sketch> sketch = *Sketch::Create(options);
  sketch->Add(5);
  AggregatorStateProto state;
  EXPECT_TRUE(sketch->SerializeToProto(&state));
  return state;
}

TEST(LazyAggregatorTest, MakesItsAggregatorToFitTheFirstState) {
  LazyAggregator<Sketch> lazy = LazySketch();
  AggregatorStateProto written;
  EXPECT_EQ(lazy.SerializeToProtoWithStatus(&written).code(),
            absl::StatusCode::kFailedPrecondition);

  ASSERT_TRUE(lazy.MergeFromProtoWithStatus(SketchState(200)).ok());
  ASSERT_NE(lazy.aggregator(), nullptr);
  EXPECT_EQ(lazy.aggregator()->compactor_stack().k(), 200);
  // The second state was written with a different k and must still be accepted once an aggregator
  // exists. The count of 2 below is one value from each state.
  ASSERT_TRUE(lazy.MergeFromProtoWithStatus(SketchState(300)).ok());
  EXPECT_EQ(lazy.aggregator()->num_values(), 2);
  ASSERT_TRUE(lazy.SerializeToProto(&written));
  EXPECT_EQ(written.num_values(), 2);

  lazy.Reset();
  EXPECT_EQ(lazy.aggregator(), nullptr);
}

TEST(LazyAggregatorTest, RefusedFirstStateLeavesItEmpty) {
  LazyAggregator<Sketch> lazy = LazySketch();
  AggregatorStateProto variance;
  variance.set_type(VARIANCE);
  variance.set_num_values(1);
  EXPECT_EQ(lazy.MergeFromProtoWithStatus(variance).message(),
            "Aggregator is of type VARIANCE; expected KLL_QUANTILES");

  AggregatorStateProto unreadable = SketchState(200);
  // Only the minimum goes; the type and the count stay as serialized. The merge must fail, and it
  // must not leave behind a sketch made for this state.
  unreadable.MutableExtension(kll_quantiles_state)->clear_min();
  EXPECT_FALSE(lazy.MergeFromProto(unreadable));
  EXPECT_EQ(lazy.aggregator(), nullptr);
}

}  // namespace
}  // namespace dist_proc::aggregation
