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

// Sorted runs of random lengths, one after another, as compactions leave a level.
std::vector<int64_t> Runs(std::mt19937_64& random, int runs, int64_t range) {
  std::vector<int64_t> level;
  for (int run = 0; run < runs; ++run) {
    std::vector<int64_t> sorted(1 + random() % 200);
    for (int64_t& value : sorted) value = static_cast<int64_t>(random() % range) - range / 2;
    std::sort(sorted.begin(), sorted.end());
    level.insert(level.end(), sorted.begin(), sorted.end());
  }
  return level;
}

std::vector<int64_t> Scattered(std::mt19937_64& random, int size, uint64_t mask) {
  std::vector<int64_t> level(size);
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
    SortLevel(sorted);
    std::vector<int64_t> expected = level;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << name;
  }
}

}  // namespace
}  // namespace dist_proc::aggregation::internal
