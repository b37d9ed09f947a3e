/*
 * Tests how a KLL sketch of int64_t values is written to an AggregatorStateProto and merged back
 * from one. Most tests build a sketch on a seeded generator, serialize it, change the proto by
 * hand, merge it into another sketch and serialize again. Comparing the two byte strings checks
 * count, range, levels and sampler in one step, including fields that ought to be absent. The last
 * test needs no sketch: it reads options straight from a state.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_join.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

using ::testing::HasSubstr;
using Sketch = KLLQuantile<int64_t, DefaultOps<int64_t>>;
using Compactor = KllQuantilesStateProto::Compactor;

// With k at 0 the sketch derives its own size, 4096 under the default options. BitGenRef only
// refers to the generator, so `random` has to outlive the returned sketch. A refused option set is
// reported by the EXPECT and then ends the program at the dereference, since a StatusOr without a
// value cannot be unwrapped.
std::unique_ptr<Sketch> NewSketch(std::mt19937_64& random, int32_t k = 0, int32_t encoding = 1) {
  KLLQuantileOptions options;
  options.k = k;
  options.encoding = encoding;
  options.random = absl::BitGenRef(random);
  absl::StatusOr<std::unique_ptr<Sketch>> sketch = Sketch::Create(options);
  EXPECT_TRUE(sketch.ok()) << sketch.status();
  return *std::move(sketch);
}

AggregatorStateProto StateOf(Sketch& sketch) {
  AggregatorStateProto state;
  EXPECT_TRUE(sketch.SerializeToProtoWithStatus(&state).ok());
  return state;
}

// MutableExtension creates the extension if the state has none, so calling this on a cleared state
// puts it back. The reference points into `state` and is good only while the extension stays
// there.
KllQuantilesStateProto& Kll(AggregatorStateProto& state) {
  return *state.MutableExtension(kll_quantiles_state);
}

// Hex lets a test spell out raw varint bytes, zero bytes included, which a plain string literal
// would cut short. Digits that do not parse fail the test.
std::string Bytes(std::string_view hex) {
  std::string bytes;
  EXPECT_TRUE(absl::HexStringToBytes(hex, &bytes)) << hex;
  return bytes;
}

TEST(KllQuantileStateTest, NewSketchWritesOnlyItsKindAndSize) {
  std::mt19937_64 random(1);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  AggregatorStateProto state = StateOf(*sketch);
  EXPECT_EQ(state.type(), KLL_QUANTILES);
  EXPECT_TRUE(state.has_num_values());
  EXPECT_EQ(state.num_values(), 0);
  EXPECT_EQ(state.value_type(), 4);
  EXPECT_FALSE(state.has_encoding_version());
  KllQuantilesStateProto expected;
  expected.set_k(4096);
  expected.set_inv_eps(1000);
  // Equal bytes also show that no min, max, compactor or sampler is written for an empty sketch,
  // which separate checks on k and inv_eps would not.
  EXPECT_EQ(Kll(state).SerializeAsString(), expected.SerializeAsString());

  EXPECT_EQ(sketch->SerializeToProtoWithStatus(nullptr).message(), "aggregator_state is nullptr");
  EXPECT_FALSE(sketch->SerializeToProto(nullptr));
}

TEST(KllQuantileStateTest, WritesLevelsSortedInTheChosenEncoding) {
  // The values go in as 3, 1, 2 and must come out sorted. Packed, they are the bytes 01 02 03; as
  // differences they are 1, then 1, then 1. In the fourth case the values sort to the int64_t
  // minimum and 0, whose distance of 2^63 does not fit int64_t. Encoding 3 then falls back to the
  // diff-encoded field, where the same ten bytes appear twice: once for the minimum, once for the
  // distance as an unsigned number.
  const struct {
    int32_t encoding;
    std::vector<int64_t> values;
    // A std::function takes both the plain accessors, given as member pointers, and the lambda
    // that encoding 0 needs because its values are separate strings in a nested message.
    std::function<std::string(const Compactor&)> member;
    std::string_view hex;
  } kCases[] = {
      {1, {3, 1, 2}, &Compactor::packed_values, "010203"},
      {2, {3, 1, 2}, &Compactor::diff_encoded_packed_values, "010101"},
      {3, {3, 1, 2}, &Compactor::delta_run_length_encoded_values, "010606"},
      {3,
       {0, std::numeric_limits<int64_t>::min()},
       &Compactor::diff_encoded_packed_values,
       "8080808080808080800180808080808080808001"},
      {0,
       {3, 1, 2},
       [](const Compactor& c) { return absl::StrJoin(c.other_values().values(), ""); },
       "010203"},
  };
  for (const auto& [encoding, values, member, hex] : kCases) {
    std::mt19937_64 random(2);
    std::unique_ptr<Sketch> sketch = NewSketch(random, 0, encoding);
    for (const int64_t value : values) sketch->Add(value);
    AggregatorStateProto state = StateOf(*sketch);
    const KllQuantilesStateProto& kll = Kll(state);
    // Has to stop the test on failure, because compactors(0) is read next.
    ASSERT_EQ(kll.compactors_size(), 1) << encoding;
    EXPECT_EQ(absl::BytesToHexString(member(kll.compactors(0))), hex) << encoding;
    // The number of values tells the cases apart: three values mean a range of 1 to 3, two mean
    // the int64_t minimum to 0. A negative number takes the full ten varint bytes, as its top bit
    // is set.
    EXPECT_EQ(kll.min(), Bytes(values.size() == 3 ? "01" : "80808080808080808001"));
    EXPECT_EQ(kll.max(), Bytes(values.size() == 3 ? "03" : "00"));
    EXPECT_FALSE(kll.has_sampler());
  }
}

TEST(KllQuantileStateTest, StateMergedIntoAnEmptySketchWritesTheSameState) {
  for (const int32_t encoding : {0, 1, 2, 3}) {
    std::mt19937_64 random(3);
    // The values have a generator of their own, so the input stays the same however many random
    // draws the sketch makes.
    std::mt19937_64 values(4);
    std::unique_ptr<Sketch> sketch = NewSketch(random, 3, encoding);
    // The remainder is 0 to 49, so the values run from -25 to 24 and repeat often. With k at 3,
    // far more arrive than the levels can hold, which brings the sampler into play.
    for (int i = 0; i < 10000; ++i) sketch->Add(static_cast<int64_t>(values() % 50) - 25);
    // Lies outside the range of the other values, so it must become the minimum, and its weight
    // lifts the count to 10000 + 300 = 10300.
    sketch->AddWeighted(-1000, 300);
    const AggregatorStateProto state = StateOf(*sketch);
    // Without a sampler in the state, the round trip below would not cover the sampler's fields.
    ASSERT_TRUE(state.GetExtension(kll_quantiles_state).has_sampler());

    // Shares a generator that the first sketch has already advanced, so the equal bytes do not
    // come from replaying the same draws.
    std::unique_ptr<Sketch> copy = NewSketch(random, 3, encoding);
    ASSERT_TRUE(copy->MergeFromProtoWithStatus(state).ok()) << encoding;
    EXPECT_EQ(copy->num_values(), 10300);
    EXPECT_EQ(copy->min(), -1000);
    EXPECT_EQ(StateOf(*copy).SerializeAsString(), state.SerializeAsString()) << encoding;
  }
}

TEST(KllQuantileStateTest, RefusedStateLeavesTheSketchAsItWas) {
  // Each case spoils one part of a valid state of a sketch with a sampler.
  using Spoil = std::function<void(AggregatorStateProto&)>;
  // Captures `spoil` by value, because the argument is a temporary that is gone by the time the
  // case runs. It spoils level 1 and leaves level 0 readable, so a merge that applied levels one
  // by one as it parsed them would be caught with a half-changed sketch.
  const auto compactor = [](const std::function<void(Compactor&)>& spoil) {
    return [spoil](AggregatorStateProto& state) { spoil(*Kll(state).mutable_compactors(1)); };
  };
  const struct {
    Spoil spoil;
    absl::StatusCode code;
    std::string_view message;
  } kCases[] = {
      {[](auto& state) { state.clear_value_type(); }, absl::StatusCode::kInvalidArgument,
       "ValueOps in this and the serialized aggregator must be compatible. Instead, this "
       "aggregator has value type DefaultOpsType::INT64, while the serialized aggregator has "
       "value type UNKNOWN"},
      {[](auto& state) { state.set_type(SUM); }, absl::StatusCode::kInvalidArgument,
       "No kll quantiles state in proto."},
      {[](auto& state) { state.ClearExtension(kll_quantiles_state); },
       absl::StatusCode::kInvalidArgument, "No kll quantiles state in proto."},
      {[](auto& state) { state.set_num_values(-1); }, absl::StatusCode::kInvalidArgument,
       "Invalid number of values found in proto: -1 but it needs to be >= 0."},
      {[](auto& state) { state.set_num_values(std::numeric_limits<int64_t>::max()); },
       absl::StatusCode::kInvalidArgument,
       "Merging 9223372036854775807 values into a sketch of 5 would overflow its count."},
      {[](auto& state) { Kll(state).set_inv_eps(0); }, absl::StatusCode::kInvalidArgument,
       "Invalid approximation precision (epsilon) found in proto. inv_eps found in proto: 0 but "
       "inv_eps needs to be >= 1."},
      {[](auto& state) { Kll(state).set_k(2); }, absl::StatusCode::kInvalidArgument,
       "Invalid max compactor size (k) found in proto. k found in proto: 2 but k needs to be >= "
       "3."},
      {[](auto& state) { Kll(state).clear_min(); }, absl::StatusCode::kInternal,
       "No min found in non-empty proto."},
      {[](auto& state) { Kll(state).clear_max(); }, absl::StatusCode::kInternal,
       "No max in non-empty proto."},
      {[](auto& state) { Kll(state).set_min(Bytes("0102")); }, absl::StatusCode::kInternal,
       "Error while parsing min."},
      {[](auto& state) { Kll(state).set_max(Bytes("80")); }, absl::StatusCode::kInternal,
       "Error while parsing max."},
      {compactor([](Compactor& c) { c.set_packed_values(Bytes("0180")); }),
       absl::StatusCode::kInternal, "Error while parsing packed_values in compactors."},
      {compactor([](Compactor& c) { c.set_diff_encoded_packed_values(Bytes("ff")); }),
       absl::StatusCode::kInternal,
       "Error while parsing diff_encoded_packed_values in compactors."},
      {compactor([](Compactor& c) { c.mutable_other_values()->add_values(Bytes("0101")); }),
       absl::StatusCode::kInternal, "Error while parsing other_values in compactors."},
      {compactor([](Compactor& c) { c.set_delta_run_length_encoded_values(Bytes("0503")); }),
       absl::StatusCode::kInvalidArgument, "unrecognized code unit with tag=3 at position 1"},
      {compactor([](Compactor& c) { c.clear_compactor_values(); }), absl::StatusCode::kInternal,
       "Unsupported compactor encountered."},
      {[](auto& state) {
         // Log capacity 0 stands for a sampler not yet in use, which cannot have gathered any
         // weight.
         Kll(state).mutable_sampler()->set_log_capacity(0);
         Kll(state).mutable_sampler()->set_sampled_weight(3);
       },
       absl::StatusCode::kInvalidArgument,
       "Sampler is not initialized but sampled_weight is not zero."},
      {[](auto& state) { Kll(state).mutable_sampler()->set_log_capacity(63); },
       absl::StatusCode::kInvalidArgument,
       "Invalid sampler log capacity. Must be in [0, 62] but was 63"},
      {[](auto& state) { Kll(state).mutable_sampler()->set_log_capacity(-1); },
       absl::StatusCode::kInvalidArgument,
       "Invalid sampler log capacity. Must be in [0, 62] but was -1"},
      {[](auto& state) {
         // A log capacity of 2 allows a weight of up to 2^2 = 4, so 5 is the smallest weight
         // refused.
         Kll(state).mutable_sampler()->set_log_capacity(2);
         Kll(state).mutable_sampler()->set_sampled_weight(5);
       },
       absl::StatusCode::kInvalidArgument, "Invalid sampler weight. Must be in [0, 4] but was 5"},
      {[](auto& state) { Kll(state).mutable_sampler()->set_sampled_item(Bytes("")); },
       absl::StatusCode::kInternal, "Error while parsing sampled item."},
      {[](auto& state) {
         // These come on top of the two or more compactors that the valid state already has.
         for (int i = 0; i < 64; ++i) Kll(state).add_compactors()->set_packed_values("");
       },
       absl::StatusCode::kInvalidArgument, "Too many compactors in proto: "},
      // A few bytes that ask for a run of 2^22 + 1 values, allowed by this k's run limit.
      {[](auto& state) {
         Kll(state).set_k(1 << 30);
         Kll(state).mutable_compactors(0)->set_delta_run_length_encoded_values(Bytes("0581808010"));
       },
       absl::StatusCode::kInvalidArgument, "too many values at position=1"},
      {[](auto& state) {
         // Each zero byte is a complete varint for the value 0, so this string holds 4194305
         // values, one over the limit.
         Kll(state).mutable_compactors(0)->set_packed_values(std::string((1 << 22) + 1, '\0'));
       },
       absl::StatusCode::kInvalidArgument,
       "The compactors in proto hold more than 4194304 values."},
  };
  std::mt19937_64 random(5);
  std::unique_ptr<Sketch> source = NewSketch(random, 3);
  for (const int64_t value : {10, 20, 30, 40, 50}) source->Add(value);
  const AggregatorStateProto valid = StateOf(*source);
  // The cases rely on this shape: some edit compactor 1, and others edit a sampler that is already
  // in use. Five values in a sketch with k at 3 are enough to give both.
  ASSERT_GE(valid.GetExtension(kll_quantiles_state).compactors_size(), 2);
  ASSERT_GE(valid.GetExtension(kll_quantiles_state).sampler().log_capacity(), 1);

  for (const auto& [spoil, code, message] : kCases) {
    std::unique_ptr<Sketch> sketch = NewSketch(random, 3);
    // Five values of weight 1 give the count of 5 named in the overflow message. They also lie
    // below the source's 10 to 50, so a maximum taken over from a refused state would show.
    for (const int64_t value : {1, 2, 3, 4, 5}) sketch->Add(value);
    const std::string before = StateOf(*sketch).SerializeAsString();
    // Each case spoils a fresh copy, so earlier damage cannot be what gets refused.
    AggregatorStateProto state = valid;
    spoil(state);
    const absl::Status status = sketch->MergeFromProtoWithStatus(state);
    EXPECT_EQ(status.code(), code) << message;
    EXPECT_THAT(status.message(), HasSubstr(message));
    EXPECT_EQ(StateOf(*sketch).SerializeAsString(), before) << message;
    EXPECT_FALSE(sketch->MergeFromProto(state)) << message;
  }
}

TEST(KllQuantileStateTest, EmptyStateMergesWithoutChangingAnything) {
  std::mt19937_64 random(6);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  sketch->Add(8);
  const std::string before = StateOf(*sketch).SerializeAsString();
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  state.set_num_values(0);
  state.set_value_type(4);
  // A k of 1 is refused in a state that holds values, as the limit is 3. It passes here because a
  // count of 0 ends the merge before k matters, and the absent min and max are not asked for
  // either.
  Kll(state).set_k(1);
  ASSERT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
  EXPECT_EQ(StateOf(*sketch).SerializeAsString(), before);
}

TEST(KllQuantileStateTest, StateSamplerGrowsTheSketchsOwnEvenWithoutWeight) {
  std::mt19937_64 random(7);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  // Starting from an empty sketch's state supplies a matching kind, value type, k and inv_eps, so
  // only the contents have to be filled in.
  AggregatorStateProto state = StateOf(*sketch);
  state.set_num_values(1);
  Kll(state).set_min(Bytes("01"));
  Kll(state).set_max(Bytes("01"));
  Kll(state).add_compactors()->set_packed_values(Bytes("01"));
  // Sets neither an item nor a weight. The sketch has no sampler of its own yet and must still end
  // up with one of this capacity.
  Kll(state).mutable_sampler()->set_log_capacity(5);
  ASSERT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
  ASSERT_NE(sketch->compactor_stack().sampler(), nullptr);
  EXPECT_EQ(sketch->compactor_stack().sampler()->log_capacity(), 5);
  EXPECT_EQ(sketch->compactor_stack().k(), 4096) << "one compactor keeps the sketch's size";
}

TEST(KllQuantileStateTest, EmptyTopCompactorsBecomeLevelsOfTheirOwn) {
  std::mt19937_64 random(8);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  AggregatorStateProto state = StateOf(*sketch);
  state.set_num_values(3);
  Kll(state).set_min(Bytes("01"));
  Kll(state).set_max(Bytes("03"));
  Kll(state).add_compactors()->set_packed_values(Bytes("010203"));
  Kll(state).add_compactors()->set_packed_values("");
  ASSERT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());
  EXPECT_EQ(sketch->compactor_stack().levels().size(), 2);
  // The top level has room for k = 4096 and the one below for two thirds of that, 2730.67 rounded
  // up to 2731. Dropping the empty top level would leave 4096.
  EXPECT_EQ(sketch->compactor_stack().capacity(), 4096 + 2731);
  EXPECT_EQ(StateOf(*sketch).SerializeAsString(), state.SerializeAsString());

  // Merging a live sketch has to keep the empty top level too, just as merging its state does.
  std::unique_ptr<Sketch> live = NewSketch(random);
  ASSERT_TRUE(live->MergeFromAggregatorWithStatus(*sketch).ok());
  EXPECT_EQ(live->compactor_stack().levels().size(), 2);
  EXPECT_EQ(live->compactor_stack().capacity(), 4096 + 2731);
}

TEST(KllQuantileStateTest, MergedValuesStayOutOfTheLevelsBelowTheSampler) {
  std::mt19937_64 random(9);
  std::unique_ptr<Sketch> sketch = NewSketch(random);
  AggregatorStateProto state = StateOf(*sketch);
  state.set_num_values(1);
  Kll(state).set_min(Bytes("05"));
  Kll(state).set_max(Bytes("05"));
  Kll(state).add_compactors()->set_packed_values(Bytes("05"));
  // Adds levels 1 to 19, which makes twenty with level 0. One fewer would not do: at depth 18 the
  // size is ceil(4096 * (2/3)^18) = 3, which is still allowed, so no sampler would appear.
  for (int level = 1; level < 20; ++level) Kll(state).add_compactors()->set_packed_values("");
  ASSERT_TRUE(sketch->MergeFromProtoWithStatus(state).ok());

  // The twentieth level lies at depth 19, where ceil(4096 * (2/3)^19) = 2 is below 3: a sampler
  // of log capacity 1 stands in for level 0, and the 5 of level 0 goes into it with weight 1.
  AggregatorStateProto expected = state;
  Kll(expected).mutable_compactors(0)->set_packed_values("");
  Kll(expected).mutable_sampler()->set_sampled_item(Bytes("05"));
  // Weight 1 is below the sampler's capacity of 2^1 = 2, so the 5 waits in the sampler instead of
  // moving up into a level.
  Kll(expected).mutable_sampler()->set_sampled_weight(1);
  Kll(expected).mutable_sampler()->set_log_capacity(1);
  EXPECT_EQ(StateOf(*sketch).SerializeAsString(), expected.SerializeAsString());

  std::unique_ptr<Sketch> live = NewSketch(random);
  ASSERT_TRUE(live->MergeFromAggregatorWithStatus(*sketch).ok());
  EXPECT_EQ(StateOf(*live).SerializeAsString(), expected.SerializeAsString());
}

TEST(KllQuantileStateTest, OptionsComeFromTheState) {
  AggregatorStateProto state;
  state.set_type(KLL_QUANTILES);
  Kll(state).set_k(200);
  Kll(state).set_inv_eps(50);
  // The two compactors use different encodings, packed and diff-encoded, and the options come out
  // with encoding 2, the diff-encoded one.
  Kll(state).add_compactors()->set_packed_values("");
  Kll(state).add_compactors()->set_diff_encoded_packed_values("");
  const absl::StatusOr<KLLQuantileOptions> options = KLLQuantileOptionsFromState(state);
  ASSERT_TRUE(options.ok()) << options.status();
  EXPECT_EQ(options->inv_eps, 50);
  // Nothing set in the state gives an inv_delta, so this number is not read from it. The generator
  // is likewise left unset, for the caller to supply.
  EXPECT_EQ(options->inv_delta, 100000);
  EXPECT_EQ(options->k, 200);
  EXPECT_FALSE(options->random.has_value());
  EXPECT_EQ(options->encoding, 2);

  // The type stays KLL_QUANTILES, so the check on the extension is the one that refuses.
  state.ClearExtension(kll_quantiles_state);
  EXPECT_EQ(KLLQuantileOptionsFromState(state).status().message(),
            "AggregatorStateProto missing kll_quantiles_state extension");
  // A default state has neither the right type nor the extension. The message names the type,
  // which shows that it is checked first.
  EXPECT_EQ(KLLQuantileOptionsFromState(AggregatorStateProto()).status().message(),
            "Aggregator is of type SUM; expected KLL_QUANTILES");
}

}  // namespace
}  // namespace dist_proc::aggregation
