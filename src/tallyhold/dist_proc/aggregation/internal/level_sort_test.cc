/*
 * Checks SortLevel against std::sort and watches how much room the calling thread keeps
 * afterwards. Runs and Scattered build the two shapes of level that the sort treats differently,
 * and Sorted gives the expected order. Both tests walk a table of levels, sort a copy of each and
 * compare; the second also reads SortRoomOfThisThread after every sort, so the order of its table
 * matters. The generators have fixed seeds, so each run of the tests sorts the same values.
 */
#include "dist_proc/aggregation/internal/level_sort.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"

namespace dist_proc::aggregation::internal {
namespace {

// What the sketch keeps at its everyday size, k = 4096.
constexpr size_t kRoomToKeep = size_t{4} * 4096;

// Sorted runs of random lengths, one after another, as compactions leave a level.
std::vector<int64_t> Runs(std::mt19937_64& random, int runs, int64_t range) {
  std::vector<int64_t> level;
  for (int run = 0; run < runs; ++run) {
    // At least one value, so no run is empty, and at most 200, which bounds a level of 80 runs at
    // 16,000 values.
    std::vector<int64_t> sorted(1 + random() % 200);
    // Centred on zero to mix signs: a range of 1000 gives -500 to 499, and a range of 3 gives only
    // -1, 0 and 1, so that runs are full of duplicates.
    for (int64_t& value : sorted) value = static_cast<int64_t>(random() % range) - range / 2;
    std::sort(sorted.begin(), sorted.end());
    level.insert(level.end(), sorted.begin(), sorted.end());
  }
  return level;
}

std::vector<int64_t> Sorted(std::vector<int64_t> level) {
  std::sort(level.begin(), level.end());
  return level;
}

std::vector<int64_t> Scattered(std::mt19937_64& random, int size, uint64_t mask) {
  std::vector<int64_t> level(size);
  // Only the bits in `mask` vary. With 0xff00 there are 256 possible values, so 300 of them must
  // repeat some; with the top bit in the mask, negative values occur, which have to come out
  // before the others.
  for (int64_t& value : level) value = static_cast<int64_t>(random() & mask);
  return level;
}

TEST(LevelSortTest, SortsRunsScatteredValuesAndNarrowRanges) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  std::mt19937_64 random(1);
  const struct {
    std::string_view name;
    std::vector<int64_t> level;
  } kCases[] = {
      {"empty", {}},
      {"sorted", {kMin, -1, 0, 0, kMax}},
      {"two runs", {3, 5, 9, 1, 4, 10}},
      {"many runs", Runs(random, 37, 1000)},
      {"runs of few values", Runs(random, 9, 3)},
      {"few scattered", Scattered(random, 20, ~uint64_t{0})},
      {"scattered, all bytes differ", Scattered(random, 5000, ~uint64_t{0})},
      {"scattered, one byte differs", Scattered(random, 300, 0xff00)},
      {"scattered, signs differ", Scattered(random, 300, 0x8000'0000'0000'00ff)},
      {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, kMin}},
  };
  for (const auto& [name, level] : kCases) {
    std::vector<int64_t> sorted = level;
    SortLevel(sorted, kRoomToKeep);
    EXPECT_EQ(sorted, Sorted(level)) << name;
  }
}

TEST(LevelSortTest, KeepsTheRoomOfLevelsThatFitAndGivesBackThatOfLarger) {
  std::mt19937_64 random(2);
  // In the order that shows both: each large level follows one whose room was kept, and is
  // followed by one that must be sorted without it.
  const struct {
    std::string_view name;
    std::vector<int64_t> level;
    bool kept;
  } kCases[] = {
      {"scattered, fits", Scattered(random, 10000, ~uint64_t{0}), true},
      {"scattered, larger", Scattered(random, 100000, ~uint64_t{0}), false},
      {"runs, fit", Runs(random, 80, 1 << 20), true},
      {"runs, larger", Runs(random, 800, 1 << 20), false},
      {"scattered, exactly fits", Scattered(random, static_cast<int>(kRoomToKeep), ~uint64_t{0}),
       true},
  };
  for (const auto& [name, level, kept] : kCases) {
    std::vector<int64_t> sorted = level;
    SortLevel(sorted, kRoomToKeep);
    EXPECT_EQ(sorted, Sorted(level)) << name;
    if (kept) {
      // Together with the next check this leaves a single answer for the level of exactly 16,384
      // values: room for 16,384, no less and no more.
      EXPECT_GE(SortRoomOfThisThread(), level.size()) << name;
      EXPECT_LE(SortRoomOfThisThread(), kRoomToKeep) << name;
    } else {
      EXPECT_EQ(SortRoomOfThisThread(), 0) << name;
    }
  }
}

}  // namespace
}  // namespace dist_proc::aggregation::internal
