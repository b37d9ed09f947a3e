#include "metricsrecorder/histogram.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

std::vector<int64_t> Counts(const Histogram& histogram) {
  std::vector<int64_t> counts;
  for (const Histogram::Bucket& bucket : histogram.buckets()) counts.push_back(bucket.count);
  return counts;
}

TEST(HistogramTest, CountsEachValueInTheBucketThatHoldsIt) {
  Histogram histogram({0, 10, 20, 30});
  for (int64_t value : {int64_t{0}, int64_t{9}, int64_t{10}, int64_t{29}, int64_t{30}, kMax})
    EXPECT_TRUE(histogram.Add(value)) << value;
  // 30 and beyond belong to no bucket, and count in the last one.
  EXPECT_THAT(Counts(histogram), ElementsAre(2, 1, 3));
  EXPECT_FALSE(histogram.empty());
}

TEST(HistogramTest, RefusesNegativeValuesAndHistogramsWithoutBuckets) {
  Histogram histogram({0, 10});
  EXPECT_FALSE(histogram.Add(-1));
  EXPECT_FALSE(histogram.Add(std::numeric_limits<int64_t>::min()));
  EXPECT_TRUE(histogram.empty());
  EXPECT_THAT(Counts(histogram), ElementsAre(0));

  for (Histogram without_buckets : {Histogram(), Histogram({5})}) {
    EXPECT_TRUE(without_buckets.buckets().empty());
    EXPECT_FALSE(without_buckets.Add(5));
    EXPECT_TRUE(without_buckets.empty());
  }
}

TEST(HistogramTest, BucketsBeginningAboveZeroSendSmallValuesToTheLastBucket) {
  Histogram histogram({10, 20, 30});
  EXPECT_TRUE(histogram.Add(5));
  EXPECT_THAT(Counts(histogram), ElementsAre(0, 1));
}

// Adds each value of `values` to a fresh histogram, and checks that it counts in the bucket whose
// half-open range holds it, else in the last one.
void ExpectEachValueInItsBucket(const std::vector<int64_t>& boundaries,
                                const std::vector<int64_t>& values) {
  for (const int64_t value : values) {
    Histogram histogram(boundaries);
    ASSERT_TRUE(histogram.Add(value));
    std::vector<int64_t> expected(boundaries.size() - 1, 0);
    size_t holder = expected.size() - 1;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (boundaries[i] <= value && value < boundaries[i + 1]) holder = i;
    }
    ++expected[holder];
    ASSERT_EQ(Counts(histogram), expected)
        << "value " << value << ", " << boundaries.size() << " boundaries";
  }
}

std::vector<int64_t> ValuesUpTo(int64_t last, int64_t step = 1) {
  std::vector<int64_t> values;
  for (int64_t value = 0; value <= last; value += step) values.push_back(value);
  return values;
}

// Layouts of every size up to a few dozen buckets, with uneven widths and an empty bucket, so that
// the search meets each shape of halving.
TEST(HistogramTest, EveryValueCountsInTheBucketThatHoldsItForLayoutsOfEverySize) {
  for (size_t size = 2; size <= 40; ++size) {
    std::vector<int64_t> boundaries;
    for (int64_t b = 3; boundaries.size() < size; b += 1 + b % 4) boundaries.push_back(b);
    if (size > 3) boundaries[2] = boundaries[1];
    ExpectEachValueInItsBucket(boundaries, ValuesUpTo(boundaries.back() + 2));
  }
}

// Wide layouts, where one stretch of values of the search's guide spans several buckets: fine
// buckets beside coarse ones, and huge ranges.
TEST(HistogramTest, EveryValueCountsInTheBucketThatHoldsItForWideLayouts) {
  std::vector<int64_t> fine_then_coarse;
  for (int64_t b = 0; b <= 40; ++b) fine_then_coarse.push_back(b);
  for (int64_t b = 100; b <= 3000; b += 100) fine_then_coarse.push_back(b);
  ExpectEachValueInItsBucket(fine_then_coarse, ValuesUpTo(3100));

  const std::vector<int64_t> exponential = Exponential(50, 1000, 1000, 150000).boundaries();
  std::vector<int64_t> values = ValuesUpTo(160000, 97);
  for (const int64_t b : exponential) {
    if (b == kMax) continue;
    values.insert(values.end(), {b, b + 1, std::max<int64_t>(b - 1, 0)});
  }
  ExpectEachValueInItsBucket(exponential, values);

  ExpectEachValueInItsBucket({0, 1, 1'000'000'000'000, kMax - 1},
                             {0, 1, 2, 999'999'999'999, 1'000'000'000'000, kMax - 2, kMax - 1});
}

TEST(ExponentialTest, StepsDecideWhereTheGeometricStepIsSmaller) {
  std::vector<int64_t> expected;
  for (int64_t b = 0; b <= 100; b += 2) expected.push_back(b);
  expected.push_back(kMax);
  const Histogram histogram = Exponential(49, 2, 2, 100);
  EXPECT_THAT(histogram.boundaries(), ElementsAreArray(expected));
  EXPECT_EQ(histogram.buckets().size(), 51u);
  EXPECT_EQ(histogram.buckets().back().range_start, 100);
  EXPECT_EQ(histogram.buckets().back().range_end, kMax);
}

TEST(ExponentialTest, ClosesInOnTheMaximumGeometrically) {
  EXPECT_THAT(
      Exponential(50, 1000, 1000, 150000).boundaries(),
      ElementsAre(0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000,
                  13000, 14000, 15000, 16000, 17057, 18183, 19384, 20664, 22028, 23483, 25034,
                  26687, 28449, 30328, 32331, 34466, 36742, 39168, 41754, 44511, 47450, 50583,
                  53923, 57484, 61280, 65326, 69640, 74238, 79140, 84366, 89937, 95875, 102206,
                  108955, 116149, 123818, 131994, 140709, 150000, kMax));
}

TEST(ExponentialTest, AZeroMinimumStartsAtTheStepAndCostsABoundary) {
  EXPECT_THAT(Exponential(3, 5, 0, 1000).boundaries(), ElementsAre(0, 5, 71, 1000, kMax));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
