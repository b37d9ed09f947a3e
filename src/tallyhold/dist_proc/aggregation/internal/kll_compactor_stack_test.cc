#include "dist_proc/aggregation/internal/kll_compactor_stack.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation::internal {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

int64_t HeldValues(const KllCompactorStack& stack) {
  int64_t held = 0;
  for (const auto& level : stack.levels()) held += static_cast<int64_t>(level.size());
  return held;
}

// The sampler stands in for the levels below its own, which must hold nothing.
int64_t HeldBelowTheSampler(const KllCompactorStack& stack) {
  if (stack.sampler() == nullptr) return 0;
  int64_t held = 0;
  for (int level = 0; level < stack.sampler()->log_capacity(); ++level) {
    held += static_cast<int64_t>(stack.levels()[level].size());
  }
  return held;
}

TEST(KllCompactorStackTest, FirstCompactionOfTheSmallestStackMakesASampler) {
  std::mt19937_64 random(1);
  KllCompactorStack stack(1000, 3, absl::BitGenRef(random));
  for (const int64_t value : {1, 2, 3}) stack.Add(value);

  // Level 1 would hold ceil(3 * 2/3) = 2 < 3 values, so a sampler stands in for level 0.
  ASSERT_THAT(stack.levels(), SizeIs(2));
  EXPECT_EQ(stack.levels()[0].capacity(), 0) << "values go to the sampler now; level 0 lets go";
  EXPECT_THAT(stack.levels()[1].size(), ::testing::AllOf(::testing::Ge(1), ::testing::Le(2)));
  ASSERT_NE(stack.sampler(), nullptr);
  EXPECT_EQ(stack.sampler()->capacity(), 2);
  EXPECT_EQ(stack.sampler()->log_capacity(), 1);
  EXPECT_EQ(stack.capacity(), 3);
  EXPECT_EQ(stack.stored(), HeldValues(stack));

  stack.Add(4);
  EXPECT_EQ(stack.stored(), HeldValues(stack)) << "the fourth value goes to the sampler";
}

TEST(KllCompactorStackTest, FullLowestLevelMovesHalfUpIntoANewLevel) {
  std::mt19937_64 random(2);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  for (int64_t value = 1; value < 4096; ++value) stack.Add(value);
  ASSERT_THAT(stack.levels(), SizeIs(1));
  EXPECT_EQ(stack.stored(), 4095);

  stack.Add(4096);
  ASSERT_THAT(stack.levels(), SizeIs(2));
  EXPECT_EQ(stack.capacity(), 4096 + 2731);
  EXPECT_THAT(stack.levels()[0], IsEmpty());
  EXPECT_EQ(stack.stored(), 2048);
  EXPECT_TRUE(std::is_sorted(stack.levels()[1].begin(), stack.levels()[1].end()));
}

TEST(KllCompactorStackTest, WeightGoesToTheLevelsOfItsSetBits) {
  std::mt19937_64 random(3);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  stack.AddWeighted(7, 0);
  stack.AddWeighted(7, -3);
  EXPECT_EQ(stack.stored(), 0);

  stack.AddWeighted(7, 5);
  EXPECT_THAT(stack.levels(), ElementsAre(ElementsAre(7), IsEmpty(), ElementsAre(7)));
  EXPECT_EQ(stack.capacity(), 4096 + 2731 + 1821);
}

TEST(KllCompactorStackTest, StaysBelowItsCapacityUnderAnyMixOfOperations) {
  std::mt19937_64 random(4);
  std::mt19937_64 values(5);
  KllCompactorStack stack(1000, 200, absl::BitGenRef(random));
  KllCompactorStack other(1000, 100, absl::BitGenRef(random));
  for (int round = 0; round < 2000; ++round) {
    for (int i = 0; i < 50; ++i) stack.Add(static_cast<int64_t>(values()));
    stack.AddWeighted(static_cast<int64_t>(values()), static_cast<int>(values() % 100000));
    other.Add(static_cast<int64_t>(values()));
    if (round % 100 == 0) stack.MergeFrom(other);
    ASSERT_LT(stack.stored(), stack.capacity()) << round;
    ASSERT_EQ(stack.stored(), HeldValues(stack)) << round;
    ASSERT_EQ(HeldBelowTheSampler(stack), 0) << round;
  }
  EXPECT_EQ(stack.k(), 100) << "a merge with a larger sketch takes its smaller size";
  // Each level rounds its capacity up by less than one value.
  EXPECT_LT(stack.capacity(), 3 * 200 + KllCompactorStack::kMaxLevels);
}

TEST(KllCompactorStackTest, MergingItselfDoublesWhatItHolds) {
  std::mt19937_64 random(6);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  for (const int64_t value : {5, 1, 3}) stack.Add(value);
  stack.MergeFrom(stack);
  stack.SortLevels();
  EXPECT_THAT(stack.levels(), ElementsAre(ElementsAre(1, 1, 3, 3, 5, 5)));
}

TEST(KllCompactorStackTest, NeverGrowsPastItsLevelLimit) {
  // States that claim far more weight than they count can fill every level; merging many of them
  // must neither add a 64th level nor grow the sampler past 2^62.
  std::mt19937_64 random(9);
  KllCompactorStack stack(1000, 3, absl::BitGenRef(random));
  const std::vector<std::vector<int64_t>> full(KllCompactorStack::kMaxLevels,
                                               std::vector<int64_t>(40, 7));
  for (int merge = 0; merge < 20; ++merge) {
    stack.MergeSampler(7, int64_t{1} << 62, 62);
    stack.AppendLevels(full);
    ASSERT_LE(stack.levels().size(), static_cast<size_t>(KllCompactorStack::kMaxLevels));
    ASSERT_LT(stack.stored(), stack.capacity());
  }
  ASSERT_NE(stack.sampler(), nullptr);
  EXPECT_EQ(stack.sampler()->log_capacity(), 62);
  for (int i = 0; i < 1000; ++i) stack.Add(i);
  EXPECT_EQ(stack.stored(), HeldValues(stack));
}

TEST(KllCompactorStackTest, SamplerBeyond32BitWeightsStillEmitsIntoItsLevel) {
  std::mt19937_64 random(11);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  stack.MergeSampler(9, int64_t{1} << 40, 40);
  ASSERT_GT(stack.levels().size(), 40);
  EXPECT_THAT(stack.levels()[40], ElementsAre(9));
  EXPECT_EQ(stack.sampler()->sampled_weight(), 0);
  EXPECT_EQ(stack.stored(), 1);
}

// What the sketch counts as held: its fixed part, the vector of levels and every level with its
// reserve, and the sampler. Nothing that sorting needs stays behind.
int64_t HeldBytes(const KllCompactorStack& stack) {
  int64_t bytes = 168 + static_cast<int64_t>(stack.levels().capacity() * 24);
  for (const auto& level : stack.levels()) bytes += static_cast<int64_t>(level.capacity() * 8);
  return stack.sampler() != nullptr ? bytes + 48 : bytes;
}

TEST(KllCompactorStackTest, MemoryUsedIsTheValuesAndTheReserveOfTheVectors) {
  std::mt19937_64 random(10);
  std::mt19937_64 values(11);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  EXPECT_EQ(stack.MemoryUsed(), 168 + 24);
  for (int i = 0; i < 100; ++i) stack.Add(static_cast<int64_t>(values()));
  EXPECT_EQ(stack.MemoryUsed(), 168 + 24 + 128 * 8) << "level 0 has room for 128";
  for (int i = 100; i < 4096; ++i) stack.Add(static_cast<int64_t>(values()));
  // The 4,096th value fills level 0 and adds level 1, so the vector of levels has room for 2.
  // Every other value of the sorted level 0 is appended to level 1 one at a time, which leaves it
  // room for exactly those 2,048, and level 0 gives its storage back. That makes
  // 168 + 2 * 24 + 2,048 * 8 bytes.
  EXPECT_EQ(stack.MemoryUsed(), 16600);

  KllCompactorStack small(1000, 3, absl::BitGenRef(random));
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 1000; ++i) stack.Add(static_cast<int64_t>(values()));
    small.Add(static_cast<int64_t>(values()));
    if (round % 10 == 0) stack.MergeFrom(small);
    if (round % 10 == 5) stack.SortLevels();
    ASSERT_EQ(stack.MemoryUsed(), HeldBytes(stack)) << round;
    ASSERT_EQ(small.MemoryUsed(), HeldBytes(small)) << round;
  }
  ASSERT_NE(small.sampler(), nullptr);
}

TEST(KllCompactorStackTest, ValuesAppendedBelowTheSamplerRiseToItsLevel) {
  std::mt19937_64 random(13);
  // Twenty levels take a stack of k = 4096 to a depth whose capacity is below 3: growing to them
  // makes a sampler for level 0 before anything is appended. A lone value goes into it.
  std::vector<std::vector<int64_t>> levels(20);
  levels[0] = {5};
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  stack.AppendLevels(levels);
  ASSERT_NE(stack.sampler(), nullptr);
  EXPECT_EQ(stack.sampler()->log_capacity(), 1);
  EXPECT_THAT(stack.levels()[0], IsEmpty());
  EXPECT_EQ(stack.sampler()->sampled_item(), 5);
  EXPECT_EQ(stack.sampler()->sampled_weight(), 1);
  EXPECT_EQ(stack.stored(), 0);

  // Below a sampler at level 3 values pair off as compactions pair them, each pair leaving one of
  // twice the weight: 1 and 2 leave one at level 1, which pairs with 6 and leaves one at level 2.
  // With 3 and 7 there that makes three: 7, the odd one, goes into the sampler with weight 4, and
  // the other two leave one at level 3, beside 4.
  KllCompactorStack deep(1000, 4096, absl::BitGenRef(random));
  deep.MergeSampler(0, 0, 3);
  deep.AppendLevels({{2, 1}, {6}, {3, 7}, {4}});
  EXPECT_THAT(deep.levels(), ElementsAre(IsEmpty(), IsEmpty(), IsEmpty(), SizeIs(2)));
  EXPECT_THAT(deep.levels()[3], Contains(4));
  EXPECT_EQ(deep.sampler()->sampled_item(), 7);
  EXPECT_EQ(deep.sampler()->sampled_weight(), 4);
  EXPECT_EQ(deep.stored(), 2);
}

TEST(KllCompactorStackTest, WeightLeftWhenTheSamplerOutgrowsItsLevelGoesThroughTheSampler) {
  std::mt19937_64 random(14);
  KllCompactorStack stack(1000, 3, absl::BitGenRef(random));
  stack.MergeSampler(1, 3, 2);
  while (stack.stored() + 1 < stack.capacity()) stack.AddAtLevel(2, 2);
  // Of the weight 5, 1 fills the sampler of capacity 4, whose emission fills the stack. The
  // compression adds a level and so grows the sampler past level 2, where the other 4 was meant.
  stack.AddWeighted(7, 5);
  ASSERT_EQ(stack.sampler()->log_capacity(), 3);
  EXPECT_EQ(HeldBelowTheSampler(stack), 0);
  EXPECT_EQ(stack.stored(), HeldValues(stack));
}

TEST(KllCompactorStackTest, AppendingEmptyTopLevelsAddsThem) {
  std::mt19937_64 random(12);
  KllCompactorStack stack(1000, 4096, absl::BitGenRef(random));
  stack.AppendLevels({{1, 2, 3}, {}, {}});
  EXPECT_THAT(stack.levels(), ElementsAre(ElementsAre(1, 2, 3), IsEmpty(), IsEmpty()));
  EXPECT_EQ(stack.capacity(), 4096 + 2731 + 1821);
}

}  // namespace
}  // namespace dist_proc::aggregation::internal
