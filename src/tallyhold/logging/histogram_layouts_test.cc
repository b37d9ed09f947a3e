/*
 * Tests the built-in histogram layouts: which event codes have one, how many boundaries each has,
 * and which bucket a value falls into.
 */
#include "logging/histogram_layouts.h"

#include <cstdint>
#include <limits>

#include "gtest/gtest.h"
#include "metricsrecorder/histogram.h"

namespace tesselwick::logging {
namespace {

using ::zorv::games::metricsrecorder::Histogram;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(HistogramLayoutsTest, HasALayoutForEachHistogramCode) {
  // The 86 boundaries of 10008 are 35 from 0 to 34, 8 up to 50, 25 up to 150, 17 up to 1000, and
  // 2000.
  const struct {
    int64_t code;
    size_t boundaries;
  } kCases[] = {{10001, 52}, {10005, 53}, {10006, 53}, {10008, 86}};
  const HistogramLayouts& layouts = BuiltInHistogramLayouts();
  EXPECT_EQ(layouts.size(), std::size(kCases));
  for (const auto& [code, boundaries] : kCases) {
    ASSERT_TRUE(layouts.contains(code)) << code;
    EXPECT_EQ(layouts.at(code).boundaries().size(), boundaries) << code;
    EXPECT_TRUE(layouts.at(code).empty()) << code;
  }
}

TEST(HistogramLayoutsTest, CountsValuesInTheExpectedBucket) {
  const struct {
    int64_t code, value, range_start, range_end;
  } kCases[] = {
      {10008, 0, 0, 1},          {10008, 35, 34, 36},     {10008, 151, 150, 200},
      {10008, 5000, 1000, 2000},  // Frame times of two seconds and more share the last bucket.
      {10001, 100, 100, kMax},   {10001, 101, 100, kMax}, {10005, 16500, 16000, 17057},
  };
  for (const auto& [code, value, range_start, range_end] : kCases) {
    // Works on a copy, since the shared layouts are const and stay empty for other users.
    Histogram histogram = BuiltInHistogramLayouts().at(code);
    ASSERT_TRUE(histogram.Add(value));
    for (const Histogram::Bucket& bucket : histogram.buckets()) {
      const bool holds = bucket.range_start == range_start && bucket.range_end == range_end;
      // Looks at each bucket, not just the expected one, so a value that lands in a neighbour
      // fails as well. A 35 belongs to the bucket from 34 to 36.
      EXPECT_EQ(bucket.count, holds ? 1 : 0) << code << " " << value << " " << bucket.range_start;
    }
  }
}

}  // namespace
}  // namespace tesselwick::logging
