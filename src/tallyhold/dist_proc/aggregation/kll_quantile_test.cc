/*
 * Tests the KLL sketch as a live object: creating it from options, adding weighted values,
 * resetting, merging with another sketch, logging failures and reporting memory. Sketches are
 * built on a seeded generator, and where a call must change nothing, the serialized state is
 * compared before and after it. Two tests share a sketch whose count already stands at the int64_t
 * limit: one expects a merge to be refused, the other expects additions to stay at that limit.
 */
#include "dist_proc/aggregation/kll_quantile.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "base/captured_log.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

using Sketch = KLLQuantile<int64_t, DefaultOps<int64_t>>;

std::unique_ptr<Sketch> NewSketch(std::mt19937_64& random, int32_t k = 0) {
  KLLQuantileOptions options;
  options.k = k;
  options.random = absl::BitGenRef(random);
  absl::StatusOr<std::unique_ptr<Sketch>> sketch = Sketch::Create(options);
  EXPECT_TRUE(sketch.ok()) << sketch.status();
  return *std::move(sketch);
}

// Takes the sketch by non-const reference because serializing is not a const operation: it sorts
// the levels in place.
std::string Serialized(Sketch& sketch) {
  AggregatorStateProto state;
  EXPECT_TRUE(sketch.SerializeToProto(&state));
  return state.SerializeAsString();
}

TEST(KLLQuantileTest, CreateDerivesKOrRefusesTheOptions) {
  // A k of 0 asks for a derived size: sqrt(log2(inv_delta)) * inv_eps, rounded to a power of two.
  // In the first case log2(2) = 1, its root is 1 and 1 * 1 = 1, so the size is 2^0 = 1, below the
  // minimum of 3. The last two cases have usable inv_eps and inv_delta and fail on the given k
  // alone.
  const struct {
    int64_t inv_eps, inv_delta;
    int32_t k;
    std::string_view error;
  } kCases[] = {
      {1, 2, 0,
       "Provided inv_eps (=1) and inv_delta (=2) resulted in too small compactor size (expected "
       "at least 3 but obtained 1). Please increase the size of inv_eps and/or inv_delta."},
      {0, 100000, 0, "Provided inv_eps:0 but inv_eps needs to be >= 1."},
      {1000, 1, 0, "Provided inv_delta:1 but inv_delta needs to be >= 2."},
      // log2(sqrt(log2(100000)) * inv_eps) rounds to 31 and 32, and 2^x wraps in 32 bits.
      {500000000, 100000, 0,
       "Provided inv_eps (=500000000) and inv_delta (=100000) resulted in too small compactor "
       "size (expected at least 3 but obtained -2147483648). Please increase the size of inv_eps "
       "and/or inv_delta."},
      {1000000000, 100000, 0,
       "Provided inv_eps (=1000000000) and inv_delta (=100000) resulted in too small compactor "
       "size (expected at least 3 but obtained 0). Please increase the size of inv_eps and/or "
       "inv_delta."},
      {1000, 100000, -1, "k must be >= 0"},
      {1000, 100000, 2, "Provided k:2 but k needs to be >= 3."},
  };
  for (const auto& [inv_eps, inv_delta, k, error] : kCases) {
    KLLQuantileOptions options;
    options.inv_eps = inv_eps;
    options.inv_delta = inv_delta;
    options.k = k;
    const absl::StatusOr<std::unique_ptr<Sketch>> sketch = Sketch::Create(options);
    EXPECT_EQ(sketch.status().code(), absl::StatusCode::kInvalidArgument) << error;
    EXPECT_EQ(sketch.status().message(), error);
  }

  const absl::StatusOr<std::unique_ptr<Sketch>> sketch = Sketch::Create(KLLQuantileOptions());
  ASSERT_TRUE(sketch.ok()) << sketch.status();
  // From the defaults, sqrt(log2(100000)) is about 4.08, times 1000 gives about 4076, and the
  // nearest power of two by exponent is 2^12 = 4096.
  EXPECT_EQ((*sketch)->compactor_stack().k(), 4096);
  EXPECT_EQ((*sketch)->compactor_stack().capacity(), 4096);
  EXPECT_EQ((*sketch)->compactor_stack().levels().size(), 1);
  EXPECT_EQ((*sketch)->compactor_stack().sampler(), nullptr);
}

TEST(KLLQuantileTest, CountsWeightsAndKeepsTheRange) {
  std::mt19937_64 random(1);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  EXPECT_TRUE(sketch->Add(-4));
  EXPECT_TRUE(sketch->AddWeighted(9, 5));
  // A weight of zero or less is accepted but ignored: the call returns true, yet neither 100 nor
  // -100 widens the range. The count is therefore 1 + 5 = 6.
  EXPECT_TRUE(sketch->AddWeighted(100, 0));
  EXPECT_TRUE(sketch->AddWeighted(-100, -3));
  EXPECT_EQ(sketch->num_values(), 6);
  EXPECT_EQ(sketch->min(), -4);
  EXPECT_EQ(sketch->max(), 9);

  sketch->Reset();
  EXPECT_EQ(sketch->num_values(), 0);
  EXPECT_EQ(sketch->compactor_stack().capacity(), 4096);
  // 50 lies above the old range of -4 to 9, so a minimum left over from before the reset would
  // show as -4.
  sketch->Add(50);
  EXPECT_EQ(sketch->min(), 50) << "the first value after a reset sets the range";
}

TEST(KLLQuantileTest, MergingALiveSketchTakesItsValuesAndSmallerSize) {
  std::mt19937_64 random(2);
  std::unique_ptr<Sketch> sketch = NewSketch(random, 500);
  std::unique_ptr<Sketch> other = NewSketch(random, 100);
  // Its k of 20 is the smallest of the three, so taking over the size of an empty sketch would be
  // noticed.
  std::unique_ptr<Sketch> empty = NewSketch(random, 20);
  for (int64_t i = 0; i < 1000; ++i) sketch->Add(i);
  for (int64_t i = 0; i < 1000; ++i) other->Add(-i);

  const std::string before = Serialized(*sketch);
  ASSERT_TRUE(sketch->MergeFromAggregatorWithStatus(*empty).ok());
  EXPECT_EQ(Serialized(*sketch), before) << "an empty sketch changes nothing, even k";

  ASSERT_TRUE(sketch->MergeFromAggregator(*other));
  EXPECT_EQ(sketch->num_values(), 2000);
  EXPECT_EQ(sketch->min(), -999);
  EXPECT_EQ(sketch->max(), 999);
  // The smaller of 500 and 100 wins, since values already compacted for a size of 100 cannot
  // regain the precision of 500.
  EXPECT_EQ(sketch->compactor_stack().k(), 100);

  // Merging a sketch into itself reads the levels that it is adding to. It must count each value
  // twice, 2000 + 2000, without losing its place.
  ASSERT_TRUE(sketch->MergeFromAggregator(*sketch));
  EXPECT_EQ(sketch->num_values(), 4000);
}

// A sketch whose count a merged state has taken to the limit, holding the value 1.
std::unique_ptr<Sketch> SketchWithAFullCount(std::mt19937_64& random) {
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  AggregatorStateProto state;
  EXPECT_TRUE(sketch->SerializeToProto(&state));
  // The count is only claimed: the state holds a single value, and the merge accepts the mismatch.
  // This reaches the limit without adding that many values.
  state.set_num_values(std::numeric_limits<int64_t>::max());
  KllQuantilesStateProto& kll = *state.MutableExtension(kll_quantiles_state);
  kll.set_min(std::string(1, '\x01'));
  kll.set_max(std::string(1, '\x01'));
  // The byte 01 is the varint for 1, the same value that min and max name.
  kll.add_compactors()->set_packed_values(std::string(1, '\x01'));
  EXPECT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
  return sketch;
}

TEST(KLLQuantileTest, RefusesALiveMergeThatWouldOverflowTheCount) {
  std::mt19937_64 random(3);
  std::unique_ptr<Sketch> sketch = SketchWithAFullCount(random);

  std::unique_ptr<Sketch> other = NewSketch(random);
  // One value is enough, as 1 plus the int64_t maximum no longer fits. Into an empty sketch the
  // same merge would not overflow.
  other->Add(1);
  const std::string before = Serialized(*other);
  const absl::Status status = other->MergeFromAggregatorWithStatus(*sketch);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(status.message(), ::testing::HasSubstr("overflow"));
  EXPECT_EQ(Serialized(*other), before);
  EXPECT_FALSE(other->MergeFromAggregator(*sketch));
}

TEST(KLLQuantileTest, AddingToAFullCountKeepsItAtTheLimit) {
  std::mt19937_64 random(6);
  std::unique_ptr<Sketch> sketch = SketchWithAFullCount(random);
  EXPECT_TRUE(sketch->Add(-5));
  // Adding differs from merging here: the count is held at the limit instead of the call being
  // refused, and the range still grows to -5 and 9.
  EXPECT_TRUE(sketch->AddWeighted(9, 1000));
  EXPECT_EQ(sketch->num_values(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(sketch->min(), -5);
  EXPECT_EQ(sketch->max(), 9);
}

TEST(KLLQuantileTest, BooleanFormsLogWhyTheyFailedAtError) {
  std::mt19937_64 random(5);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  // Has to exist before the failing calls, so that their log lines are captured.
  const base::CapturedLog log;
  AggregatorStateProto variance;
  variance.set_type(VARIANCE);
  // A non-zero count and a matching value type leave the kind of state as the reason for the
  // refusal.
  variance.set_num_values(1);
  variance.set_value_type(4);
  EXPECT_FALSE(sketch->MergeFromProto(variance));
  EXPECT_FALSE(sketch->SerializeToProto(nullptr));
  std::vector<std::string> errors;
  for (const base::CapturedLog::Line& line : log.lines()) {
    if (line.severity == absl::LogSeverity::kError) errors.push_back(line.text);
  }
  // Must stop the test on failure, because both entries are indexed below.
  ASSERT_EQ(errors.size(), 2);
  EXPECT_THAT(errors[0], ::testing::StartsWith("Error merging from proto: INVALID_ARGUMENT: No kll "
                                               "quantiles state in proto."));
  EXPECT_THAT(errors[1], ::testing::StartsWith("Error serializing to proto: INVALID_ARGUMENT: "
                                               "aggregator_state is nullptr"));
}

TEST(KLLQuantileTest, MemoryUsedIsTheFixedPartAndTheLevels) {
  std::mt19937_64 random(7);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  // The 24 bytes beyond the fixed 168 are one std::vector object on a 64-bit platform.
  EXPECT_EQ(sketch->MemoryUsed(), 192) << "168 fixed, and the vector of one empty level";
  // The values arrive in descending order, 100 down to 1, so the later sort has real work to do. A
  // vector that doubles as it grows ends with room for 128 values of 8 bytes, giving 192 + 1024 =
  // 1216 bytes.
  for (int64_t i = 0; i < 100; ++i) sketch->Add(100 - i);
  EXPECT_EQ(sketch->MemoryUsed(), 192 + 128 * 8) << "100 values in room for 128";
  Serialized(*sketch);
  EXPECT_EQ(sketch->MemoryUsed(), 192 + 128 * 8) << "sorting keeps them where they are";
}

TEST(KLLQuantileTest, HasAnEmptyResult) {
  std::mt19937_64 random(4);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  sketch->Add(3);
  const std::unique_ptr<AggregatorResultIterator<int64_t>> iterator = sketch->NewResultIterator();
  // The iterator is finished from the start even though the sketch holds a value, and its value()
  // is then 0.
  EXPECT_TRUE(iterator->Done());
  EXPECT_EQ(iterator->value(), 0);
  // Compares addresses: the sketch hands out the one shared empty result and does not build its
  // own.
  EXPECT_EQ(&sketch->Result(), &EmptyResult::Instance());
  EXPECT_FALSE(sketch->GetStats().has_num_values());
}

}  // namespace
}  // namespace dist_proc::aggregation
