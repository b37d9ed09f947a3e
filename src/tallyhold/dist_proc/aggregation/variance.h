#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "dist_proc/aggregation/aggregator.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

// The count, running mean and scaled variance (the sum of squared deviations from the mean) of a
// stream of doubles, by Welford's update; merges by Chan's formula. Its state travels as an
// AggregatorStateProto of type VARIANCE.
//
// Not thread-safe: one thread at a time.
class Variance final : public Aggregator<double, double, Variance> {
 public:
  void Reset() override;

  // False, changing nothing, unless `state` is a VARIANCE state of encoding version 1, with a
  // count of at least 0 and the variance extension, and the counts together fit 63 bits. A state
  // of no values is taken and changes nothing. Logs nothing.
  bool MergeFromProto(const AggregatorStateProto& state) override;

  // False only for a null `state`.
  bool SerializeToProto(AggregatorStateProto* state) override;

  int64_t MemoryUsed() override;

  // Always true. A count that a merged state took to the largest int64 stays there, as adding
  // cannot fail; the value still moves the mean by its share. Inline, as every value of a
  // summarized metric comes through here.
  bool Add(const double& value) override {
    if (count_ < std::numeric_limits<int64_t>::max()) ++count_;
    const double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    scaled_variance_ += (value - mean_) * delta;
    return true;
  }
  // True unless the counts together would overflow, which changes nothing.
  bool MergeFromAggregator(const Variance& other) override;

  // The count, and the mean and sample variance.
  AggregatorStatsProto GetStats() override;
  // Done from the start.
  std::unique_ptr<AggregatorResultIterator<double>> NewResultIterator() override;
  // The sample variance: the scaled variance over count - 1, or 0 for fewer than two values.
  const double& Result() override;

  int64_t count() const { return count_; }
  double mean() const { return mean_; }
  double scaled_variance() const { return scaled_variance_; }

 private:
  // Chan's merge of another count, mean and scaled variance; false when the counts overflow.
  bool Merge(int64_t count, double mean, double scaled_variance);

  int64_t count_ = 0;
  double mean_ = 0;
  double scaled_variance_ = 0;
  double result_ = 0;
};

}  // namespace dist_proc::aggregation
