/*
 * Sorts values into buckets built from neighbouring boundaries, and computes one layout of such
 * boundaries. Add finds a bucket by binary search, which relies on the boundaries ascending.
 */
#include "metricsrecorder/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace zorv::games::metricsrecorder {

Histogram::Histogram(std::vector<int64_t> boundaries) : boundaries_(std::move(boundaries)) {
  for (size_t i = 1; i < boundaries_.size(); ++i) {
    buckets_.push_back(
        {.range_start = boundaries_[i - 1], .range_end = boundaries_[i], .count = 0});
  }
}

bool Histogram::Add(int64_t value) {
  if (buckets_.empty() || value < 0) return false;
  empty_ = false;
  // The first bucket whose end lies above the value is the one that holds it, since the ranges
  // ascend and touch.
  auto bucket =
      std::upper_bound(buckets_.begin(), buckets_.end(), value,
                       [](int64_t v, const Bucket& candidate) { return v < candidate.range_end; });
  // A value at or beyond the last end, or below the first start, goes to the last bucket: with
  // {10, 20, 30}, a 5 lands in [20, 30).
  if (bucket == buckets_.end() || value < bucket->range_start) bucket = buckets_.end() - 1;
  ++bucket->count;
  return true;
}

Histogram Exponential(int n, int step, int64_t min, int64_t max) {
  std::vector<int64_t> boundaries = {0};
  int64_t current = min;
  if (min >= 1) {
    boundaries.push_back(min);
  } else {
    current = step;
    boundaries.push_back(step);
    --n;
  }
  const double log_max = std::log(static_cast<double>(max));
  for (; n > 1; --n) {
    const double log_current = std::log(static_cast<double>(current));
    // Covers one n-th of the remaining logarithmic distance to max. From 5 with max 1000 and n = 2
    // that gives sqrt(5 * 1000), about 70.7, rounded to 71.
    const auto geometric =
        static_cast<int64_t>(std::round(std::exp(log_current + (log_max - log_current) / n)));
    // Without the step, rounding could repeat a small boundary and leave an empty range.
    current = std::max(geometric, current + step);
    boundaries.push_back(current);
  }
  boundaries.push_back(max);
  boundaries.push_back(std::numeric_limits<int64_t>::max());
  return Histogram(std::move(boundaries));
}

}  // namespace zorv::games::metricsrecorder
