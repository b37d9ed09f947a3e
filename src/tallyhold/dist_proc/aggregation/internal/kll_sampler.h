#pragma once

#include <cstdint>

namespace dist_proc::aggregation::internal {

class KllCompactorStack;

// Stands in for every level of a KLL sketch below its own, `log_capacity`: it absorbs values until
// it has gathered the weight of one value at that level, and then hands the stack one of them,
// picked uniformly by weight. Owned by its stack and used by one thread at a time, as the stack is.
class KllSampler {
 public:
  // A sampler of capacity 2 that emits into level 1 of `stack`, which outlives it.
  explicit KllSampler(KllCompactorStack* stack);

  KllSampler(const KllSampler&) = delete;
  KllSampler& operator=(const KllSampler&) = delete;

  // Absorbs one value of weight 1.
  void Add(int64_t value);

  // Absorbs `weight` (at most the capacity) of `value`; a weight below 1 does nothing.
  void AddWeighted(int64_t value, int64_t weight);

  // Doubles the capacity, so that the sampler emits into the next level up. The caller moves what
  // the old level holds upward.
  void DoubleCapacity();

  int64_t sampled_item() const { return sampled_item_; }
  int64_t sampled_weight() const { return sampled_weight_; }
  int64_t capacity() const { return capacity_; }
  int log_capacity() const { return log_capacity_; }

 private:
  // Hands the sampled item to the stack, with the weight of one value at the sampler's level.
  void Emit();

  int64_t sampled_item_ = 0;
  int64_t sampled_weight_ = 0;
  int64_t capacity_ = 2;
  int log_capacity_ = 1;
  KllCompactorStack* stack_;
};

}  // namespace dist_proc::aggregation::internal
