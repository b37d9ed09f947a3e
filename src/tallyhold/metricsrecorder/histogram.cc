#include "metricsrecorder/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace zorv::games::metricsrecorder {

namespace {

// The most slots of a layout's guide. Finer slots would cost memory in every histogram and find
// the bucket no sooner for the layouts in use.
constexpr size_t kMaxGuideSlots = 256;

}  // namespace

Histogram::Histogram(std::vector<int64_t> boundaries) : boundaries_(std::move(boundaries)) {
  for (size_t i = 1; i < boundaries_.size(); ++i) {
    buckets_.push_back(
        {.range_start = boundaries_[i - 1], .range_end = boundaries_[i], .count = 0});
  }
  if (!buckets_.empty()) BuildGuide();
}

void Histogram::BuildGuide() {
  const size_t last = buckets_.size() - 1;
  // The span from the first boundary to the start of the last bucket, whose values the guide
  // covers; it fits 64 bits since the boundaries ascend.
  const uint64_t span =
      static_cast<uint64_t>(boundaries_[last]) - static_cast<uint64_t>(boundaries_.front());
  while ((span >> guide_shift_) >= kMaxGuideSlots) ++guide_shift_;
  const size_t slots = span == 0 ? 0 : static_cast<size_t>(((span - 1) >> guide_shift_) + 1);
  // Entry s is the bucket of the slot's first value; the one after the last slot is the last
  // bucket, where everything from the end of the span on goes.
  guide_.resize(slots + 1, static_cast<uint32_t>(last));
  size_t bucket = 0;
  for (size_t slot = 0; slot < slots; ++slot) {
    const auto first_value = static_cast<int64_t>(static_cast<uint64_t>(boundaries_.front()) +
                                                  (uint64_t{slot} << guide_shift_));
    while (bucket < last && boundaries_[bucket + 1] <= first_value) ++bucket;
    guide_[slot] = static_cast<uint32_t>(bucket);
  }
}

bool Histogram::Add(int64_t value) {
  if (buckets_.empty() || value < 0) return false;
  empty_ = false;
  ++buckets_[BucketIndex(value)].count;
  return true;
}

size_t Histogram::BucketIndex(int64_t value) const {
  const size_t last = buckets_.size() - 1;
  if (value < boundaries_.front() || value >= boundaries_[last]) return last;
  // The value's bucket lies between those of the first values of its slot and of the next: the
  // guide narrows the search to a few buckets, often one. Among those, the last bucket that starts
  // at or below the value holds it, since the ranges ascend and touch. Each step halves the
  // candidates by a conditional move rather than a branch, which random values would mispredict
  // half of the time.
  const size_t slot = static_cast<size_t>(
      (static_cast<uint64_t>(value) - static_cast<uint64_t>(boundaries_.front())) >> guide_shift_);
  const int64_t* first = boundaries_.data() + guide_[slot];
  size_t candidates = guide_[slot + 1] - guide_[slot] + 1;
  while (candidates > 1) {
    const size_t half = candidates / 2;
    const int64_t* middle = first + half;
    first = *middle <= value ? middle : first;
    candidates -= half;
  }
  return static_cast<size_t>(first - boundaries_.data());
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
    const auto geometric =
        static_cast<int64_t>(std::round(std::exp(log_current + (log_max - log_current) / n)));
    current = std::max(geometric, current + step);
    boundaries.push_back(current);
  }
  boundaries.push_back(max);
  boundaries.push_back(std::numeric_limits<int64_t>::max());
  return Histogram(std::move(boundaries));
}

}  // namespace zorv::games::metricsrecorder
