#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace zorv::games::metricsrecorder {

// Counts non-negative values into fixed buckets. A value type, copied freely. Not thread-safe: the
// recorder's queue lock guards every histogram of its queue.
class Histogram {
 public:
  struct Bucket {
    int64_t range_start;  // Inclusive.
    int64_t range_end;    // Exclusive.
    int64_t count;
  };

  // `boundaries` ascend; n of them make n - 1 buckets [b[i], b[i + 1]). Fewer than two make none,
  // and such a histogram accepts nothing.
  explicit Histogram(std::vector<int64_t> boundaries = {});

  // Returns false, counting nothing, for a negative value or when there are no buckets. A value
  // that no bucket holds counts in the last one.
  bool Add(int64_t value);

  // True until a value has been accepted.
  bool empty() const { return empty_; }
  const std::vector<int64_t>& boundaries() const { return boundaries_; }
  const std::vector<Bucket>& buckets() const { return buckets_; }

 private:
  // Divides the values from the first boundary to the start of the last bucket into slots of equal
  // width, and notes the bucket where each slot begins.
  void BuildGuide();

  // The bucket that counts `value` >= 0; there is at least one.
  size_t BucketIndex(int64_t value) const;

  std::vector<int64_t> boundaries_;
  std::vector<Bucket> buckets_;
  // Value v of the guided span lies in slot (v - boundaries_[0]) >> guide_shift_, whose bucket
  // range runs from guide_[slot] to guide_[slot + 1]; the guide ends with the last bucket.
  std::vector<uint32_t> guide_;
  int guide_shift_ = 0;
  bool empty_ = true;
};

// A layout whose boundaries close in on `max` geometrically, each at least `step` above the one
// before: 0, then `min` (or `step` when `min` is 0, which costs one of the n), n - 1 computed
// boundaries, `max` and INT64_MAX. Meant for n >= 1, step >= 1, min >= 0 and a `max` above every
// computed boundary.
Histogram Exponential(int n, int step, int64_t min, int64_t max);

// Bucket layouts by event code.
using HistogramLayouts = absl::flat_hash_map<int64_t, Histogram>;

}  // namespace zorv::games::metricsrecorder
