#include "dist_proc/aggregation/internal/kll_sampler.h"

#include "absl/log/check.h"
#include "dist_proc/aggregation/internal/kll_compactor_stack.h"
#include "dist_proc/aggregation/internal/uniform.h"

namespace dist_proc::aggregation::internal {

KllSampler::KllSampler(KllCompactorStack* stack) : stack_(stack) {}

void KllSampler::Add(int64_t value) {
  ++sampled_weight_;
  // Reservoir sampling of one: the item held is a uniform pick among the values absorbed.
  if (UniformBelow(stack_->random(), sampled_weight_) == 0) sampled_item_ = value;
  if (sampled_weight_ >= capacity_) Emit();
}

void KllSampler::AddWeighted(int64_t value, int64_t weight) {
  DCHECK_LE(weight, capacity_);
  // Each round either keeps the whole weight or fills the sampler, emits and goes on with the rest,
  // which is below the capacity; so at most two rounds run. Neither sum can overflow, since both
  // terms are at most the capacity, itself at most 2^62.
  while (weight >= 1) {
    const int64_t combined = sampled_weight_ + weight;
    if (combined < capacity_) {
      sampled_weight_ = combined;
      if (UniformBelow(stack_->random(), combined) < static_cast<uint64_t>(weight)) {
        sampled_item_ = value;
      }
      return;
    }
    // Emitting may grow the stack, and with it this sampler: the rest is what this capacity left.
    const int64_t capacity = capacity_;
    if (UniformBelow(stack_->random(), capacity) <
        static_cast<uint64_t>(capacity - sampled_weight_)) {
      sampled_item_ = value;
    }
    Emit();
    weight = combined - capacity;
  }
}

void KllSampler::DoubleCapacity() {
  capacity_ *= 2;
  ++log_capacity_;
}

void KllSampler::Emit() {
  // The emitted weight is exactly that of one value at the sampler's level, so the value goes
  // there directly; this also holds for capacities beyond a 32-bit weight.
  sampled_weight_ = 0;
  stack_->AddAtLevel(sampled_item_, log_capacity_);
}

}  // namespace dist_proc::aggregation::internal
