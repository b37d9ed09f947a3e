#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/variance.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"

namespace zorv::games::metricsrecorder {

// The summary of a stream of int64 values without the values: a quantile sketch of them, their
// running mean and scaled variance, and their count, which all three agree on.
//
// Movable, not copyable. Not thread-safe: the recorder's queue lock guards it.
class StatisticsAggregator {
 public:
  // The options of a summarized metric that nothing else configures.
  static dist_proc::aggregation::KLLQuantileOptions DefaultOptions();

  // InvalidArgument, from the sketch, for options that describe no sketch.
  static absl::StatusOr<StatisticsAggregator> Create(
      const dist_proc::aggregation::KLLQuantileOptions& options);

  StatisticsAggregator(StatisticsAggregator&&) = default;
  StatisticsAggregator& operator=(StatisticsAggregator&&) = default;

  // Inline, with the parts' own Add, as a summarized metric takes every value through here. Once
  // merged statistics have filled the count, a value is not taken: no part could count it.
  void Add(int64_t value) {
    if (count_ == std::numeric_limits<int64_t>::max()) return;
    quantiles_->Add(value);
    variance_->Add(static_cast<double>(value));
    ++count_;
  }

  // All four fields present. Internal when the parts disagree on the count, which they cannot
  // since every merge is checked first.
  absl::StatusOr<StatisticsProto> ToStatisticsProto();

  // Merges statistics gathered elsewhere, or changes nothing: InvalidArgument for a count below 0,
  // one that differs from the sketch's or one that would overflow this count, and the sketch's or
  // the variance's error for a state that they refuse.
  absl::Status MergeFromProto(const StatisticsProto& statistics);

  // The number of values taken, merged ones included.
  int64_t count() const { return count_; }

 private:
  explicit StatisticsAggregator(
      std::unique_ptr<dist_proc::aggregation::KLLQuantile<int64_t>> quantiles);

  std::unique_ptr<dist_proc::aggregation::KLLQuantile<int64_t>> quantiles_;
  // On the heap, so that a move leaves nothing that refers into the old object.
  std::unique_ptr<dist_proc::aggregation::Variance> variance_;
  int64_t count_ = 0;
};

}  // namespace zorv::games::metricsrecorder
