// The sketch's promise, checked against the exact ranks: with the default options, every rank that
// its serialized state gives is within 1/1000 of the truth, while it keeps about 3k values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gtest/gtest.h"
#include "util/coding/varint.h"

namespace dist_proc::aggregation {
namespace {

using Sketch = KLLQuantile<int64_t, DefaultOps<int64_t>>;

// Divides evenly into the 100 sketches, and into the states of 2,000 and of 10,000 values, that
// the tests below merge.
constexpr int kValues = 1000000;
// One over the default inv_eps of 1000.
constexpr double kMaxRankError = 0.001;
// What the default options derive; the number of values kept is expected to lie between this and
// three times it, 12,288.
constexpr int kK = 4096;

// What a serialized state says: each kept value with its weight, in value order.
std::vector<std::pair<int64_t, int64_t>> WeightedValues(const AggregatorStateProto& state) {
  std::vector<std::pair<int64_t, int64_t>> weighted;
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  for (int level = 0; level < kll.compactors_size(); ++level) {
    // Reads the packed form only, which is what the default encoding writes. A level in another
    // form would look empty here, so callers must keep that encoding.
    const std::string& bytes = kll.compactors(level).packed_values();
    const char* p = bytes.data();
    const char* const limit = p + bytes.size();
    while (p < limit) {
      uint64_t value;
      p = Varint::Decode64(p, limit, &value);
      EXPECT_NE(p, nullptr);
      // A function that returns a value cannot use ASSERT, so it gives up by hand; the empty
      // result then stops the caller at its own check.
      if (p == nullptr) return {};
      // A value in level i stands for 2^i values: 1 in the lowest level, 8 in level 3.
      weighted.emplace_back(static_cast<int64_t>(value), int64_t{1} << level);
    }
  }
  const KllQuantilesStateProto::Sampler& sampler = kll.sampler();
  // The sampler may hold one item whose weight is not yet enough to pass it on. Left out, its
  // weight would be missing from the total.
  if (sampler.sampled_weight() > 0) {
    uint64_t item = 0;
    const std::string& bytes = sampler.sampled_item();
    EXPECT_NE(Varint::Decode64(bytes.data(), bytes.data() + bytes.size(), &item), nullptr);
    weighted.emplace_back(static_cast<int64_t>(item), sampler.sampled_weight());
  }
  std::sort(weighted.begin(), weighted.end());
  return weighted;
}

// Compares the state's rank of values all through the data with the exact rank in `sorted`.
void ExpectRanksWithinBound(const AggregatorStateProto& state, std::vector<int64_t> sorted) {
  // A copy, so callers may pass the values in the order in which they were added.
  std::sort(sorted.begin(), sorted.end());
  const std::vector<std::pair<int64_t, int64_t>> weighted = WeightedValues(state);
  ASSERT_FALSE(weighted.empty());
  EXPECT_LT(weighted.size(), 3 * kK) << "values kept";
  EXPECT_GT(weighted.size(), kK) << "values kept";
  std::vector<int64_t> cumulative(weighted.size());
  int64_t total = 0;
  // Weights of 1, 2 and 4 become 1, 3 and 7, so the entry at i is the weight of all kept values up
  // to and including i.
  for (size_t i = 0; i < weighted.size(); ++i) cumulative[i] = total += weighted[i].second;

  constexpr int kProbes = 2000;
  double worst = 0;
  for (int probe = 0; probe <= kProbes; ++probe) {
    // Steps through the data by rank, 500 places at a time for a million values. The last probe
    // would land one past the end, hence the clamp.
    const int64_t value =
        sorted[std::min<size_t>(sorted.size() - 1, sorted.size() * probe / kProbes)];
    // The fraction of values at most `value`, exactly and by the state's weights.
    const auto exact = static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), value) -
                                           sorted.begin()) /
                       static_cast<double>(sorted.size());
    // Pairs compare by value and then by weight, so the largest possible weight puts the bound
    // behind every entry of `value`, including those from different levels. A bound on the value
    // alone must match how `exact` counts duplicates.
    const auto kept = std::upper_bound(weighted.begin(), weighted.end(),
                                       std::make_pair(value, int64_t{INT64_MAX})) -
                      weighted.begin();
    // No kept value at or below `value` means an estimated rank of 0, and there is no earlier
    // entry to read. The divisor is the sum of the weights, so the estimate reaches 1 at the
    // largest kept value.
    const double estimated =
        kept == 0 ? 0 : static_cast<double>(cumulative[kept - 1]) / static_cast<double>(total);
    worst = std::max(worst, std::abs(estimated - exact));
  }
  EXPECT_LE(worst, kMaxRankError);
}

std::unique_ptr<Sketch> NewSketch(std::mt19937_64& random) {
  KLLQuantileOptions options;
  // Only a reference: the generator must outlive the sketch. Sharing it with the test data makes a
  // run repeatable from the seed alone.
  options.random = absl::BitGenRef(random);
  absl::StatusOr<std::unique_ptr<Sketch>> sketch = Sketch::Create(options);
  EXPECT_TRUE(sketch.ok()) << sketch.status();
  return *std::move(sketch);
}

std::vector<int64_t> Values(std::string_view kind, std::mt19937_64& random) {
  std::vector<int64_t> values(kValues);
  for (int i = 0; i < kValues; ++i) {
    if (kind == "random") {
      values[i] = static_cast<int64_t>(random());
    } else if (kind == "ascending") {
      values[i] = i;
    } else if (kind == "descending") {
      values[i] = kValues - i;
    } else {
      // Seven distinct values, 0 to 6000, so each holds about a seventh of all ranks and its
      // copies spread over many levels.
      values[i] = static_cast<int64_t>(random() % 7) * 1000;
    }
  }
  return values;
}

std::string Packed(const std::vector<int64_t>& values) {
  std::string bytes;
  char buffer[Varint::kMax64];
  for (const int64_t value : values) {
    // Negative values go through the unsigned cast, which WeightedValues undoes when it reads them
    // back.
    bytes.append(buffer, Varint::Encode64(buffer, static_cast<uint64_t>(value)));
  }
  return bytes;
}

// The state of a sketch that holds `values` in its lowest level and has `empty_levels` more
// above it.
AggregatorStateProto StateOfOneLevel(const std::vector<int64_t>& values, int empty_levels) {
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  // Equals the number of values listed, as those in the lowest level weigh 1 each.
  state.set_num_values(static_cast<int64_t>(values.size()));
  // Must equal the value type of the sketch that merges the state, or the merge is refused before
  // anything is decoded.
  state.set_value_type(4);
  KllQuantilesStateProto& kll = *state.MutableExtension(kll_quantiles_state);
  kll.set_k(kK);
  kll.set_inv_eps(1000);
  // `values` must not be empty, as both results are dereferenced. A state with values but without
  // a min or a max would be refused.
  const auto [min, max] = std::minmax_element(values.begin(), values.end());
  kll.set_min(Packed({*min}));
  kll.set_max(Packed({*max}));
  kll.add_compactors()->set_packed_values(Packed(values));
  for (int level = 0; level < empty_levels; ++level) kll.add_compactors()->set_packed_values("");
  return state;
}

TEST(KllQuantileAccuracyTest, RanksOfAMillionValuesStayWithinTheBound) {
  for (const std::string_view kind : {"random", "ascending", "descending", "few distinct"}) {
    SCOPED_TRACE(kind);
    std::mt19937_64 random(11);
    const std::vector<int64_t> values = Values(kind, random);
    std::unique_ptr<Sketch> sketch = NewSketch(random);
    for (const int64_t value : values) sketch->Add(value);
    AggregatorStateProto state;
    ASSERT_TRUE(sketch->SerializeToProto(&state));
    EXPECT_EQ(state.num_values(), kValues);
    ExpectRanksWithinBound(state, values);
  }
}

TEST(KllQuantileAccuracyTest, RanksAfterMergingAHundredStatesStayWithinTheBound) {
  constexpr int kSketches = 100;
  std::mt19937_64 random(12);
  const std::vector<int64_t> values = Values("random", random);
  std::unique_ptr<Sketch> merged = NewSketch(random);
  for (int s = 0; s < kSketches; ++s) {
    std::unique_ptr<Sketch> part = NewSketch(random);
    // Each part takes every hundredth value from its own offset, 10,000 in all, so the parts are
    // disjoint and together cover the data once.
    for (int i = s; i < kValues; i += kSketches) part->Add(values[i]);
    AggregatorStateProto state;
    ASSERT_TRUE(part->SerializeToProto(&state));
    ASSERT_TRUE(merged->MergeFromProtoWithStatus(state).ok());
  }
  AggregatorStateProto state;
  ASSERT_TRUE(merged->SerializeToProto(&state));
  EXPECT_EQ(state.num_values(), kValues);
  ExpectRanksWithinBound(state, values);
}

TEST(KllQuantileAccuracyTest, RanksAfterMergingStatesOfOneLevelStayWithinTheBound) {
  // A state may list empty levels above its values. Growing to them puts a sampler under the
  // values once the depth reaches 19 at k = 4096; what the states hold below it is carried up.
  const struct {
    std::string_view name;
    // The 4,000,000 of the first case stay below the 4,194,304 values that decoding allows one
    // state.
    int values;
    int per_state;
    int empty_levels;
  } kCases[] = {
      {"the largest state that a merge takes", 4'000'000, 4'000'000, 0},
      {"one state under 20 empty levels", 100'000, 100'000, 20},
      {"states of 2,000 under 19 empty levels", kValues, 2'000, 19},
      {"states of 10,000 under 20 empty levels", kValues, 10'000, 20},
  };
  for (const auto& [name, count, per_state, empty_levels] : kCases) {
    SCOPED_TRACE(name);
    std::mt19937_64 random(13);
    std::vector<int64_t> values(count);
    // Shifted to drop the sign bit, so every value is non-negative and its varint takes at most
    // nine bytes.
    for (int64_t& value : values) value = static_cast<int64_t>(random() >> 1);
    std::unique_ptr<Sketch> merged = NewSketch(random);
    for (int first = 0; first < count; first += per_state) {
      const std::vector<int64_t> part(values.begin() + first,
                                      values.begin() + std::min(count, first + per_state));
      ASSERT_TRUE(merged->MergeFromProtoWithStatus(StateOfOneLevel(part, empty_levels)).ok());
    }
    AggregatorStateProto state;
    ASSERT_TRUE(merged->SerializeToProto(&state));
    EXPECT_EQ(state.num_values(), count);
    ExpectRanksWithinBound(state, values);
  }
}

}  // namespace
}  // namespace dist_proc::aggregation
