#pragma once

#include "dist_proc/aggregation/aggregator.h"

namespace dist_proc::aggregation {

// The result of an aggregator that is fed and merged but never asked for an answer.
struct EmptyResult {
  // The one process-wide instance: made on first use, never destroyed, safe from any thread.
  static const EmptyResult& Instance();
};

// An iterator over an empty result: done from the start; its value and weight read 0.
template <typename Value, typename Weight>
class EmptyResultIterator final : public WeightedAggregatorResultIterator<Value, Weight> {
 public:
  bool Done() const override { return true; }
  void Next() override {}
  Value value() const override { return Value{}; }
  Weight weight() const override { return Weight{}; }
  const EmptyResult& result() const { return EmptyResult::Instance(); }
};

}  // namespace dist_proc::aggregation
