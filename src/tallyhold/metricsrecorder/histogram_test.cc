/*
 * Checks which bucket counts a value, which values are refused, and the boundaries that
 * Exponential computes, compared with full lists of expected numbers.
 */
#include "metricsrecorder/histogram.h"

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
  // The edges are probed: 9 is the last value of [0, 10) and 10 the first of the next bucket. So 0
  // and 9 make the 2, 10 makes the 1, and 29, 30 and kMax make the 3.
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

  // One boundary has no partner to close a range, so {5} makes as few buckets as an empty list.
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

TEST(ExponentialTest, StepsDecideWhereTheGeometricStepIsSmaller) {
  std::vector<int64_t> expected;
  for (int64_t b = 0; b <= 100; b += 2) expected.push_back(b);
  expected.push_back(kMax);
  // Geometrically the first move from 2 is to about 2.17, which rounds back to 2, so the step
  // gives 4 instead. The 48 computed boundaries run from 4 to 98, just below the maximum.
  const Histogram histogram = Exponential(49, 2, 2, 100);
  EXPECT_THAT(histogram.boundaries(), ElementsAreArray(expected));
  EXPECT_EQ(histogram.buckets().size(), 51u);
  EXPECT_EQ(histogram.buckets().back().range_start, 100);
  EXPECT_EQ(histogram.buckets().back().range_end, kMax);
}

TEST(ExponentialTest, ClosesInOnTheMaximumGeometrically) {
  // The step rules up to 16000: from 15000 the geometric move reaches only about 15991. From 16000
  // it reaches 17057, more than 17000, and takes over.
  EXPECT_THAT(
      Exponential(50, 1000, 1000, 150000).boundaries(),
      ElementsAre(0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000,
                  13000, 14000, 15000, 16000, 17057, 18183, 19384, 20664, 22028, 23483, 25034,
                  26687, 28449, 30328, 32331, 34466, 36742, 39168, 41754, 44511, 47450, 50583,
                  53923, 57484, 61280, 65326, 69640, 74238, 79140, 84366, 89937, 95875, 102206,
                  108955, 116149, 123818, 131994, 140709, 150000, kMax));
}

TEST(ExponentialTest, AZeroMinimumStartsAtTheStepAndCostsABoundary) {
  // The step 5 stands in for the minimum and n drops to 2, so a single boundary is computed: 71,
  // near sqrt(5 * 1000).
  EXPECT_THAT(Exponential(3, 5, 0, 1000).boundaries(), ElementsAre(0, 5, 71, 1000, kMax));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
