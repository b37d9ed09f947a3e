/*
 * Keeps a stream's count, mean and scaled variance as one running triple and folds other triples
 * into it. Serialized states and live aggregators both go through the private Merge, so overflow
 * and empty input are handled in one place. The sample variance is not kept up to date but derived
 * by Result, which GetStats calls too.
 */
#include "dist_proc/aggregation/variance.h"

#include <limits>

#include "dist_proc/aggregation/empty_result.h"
#include "dist_proc/aggregation/proto/variance.pb.h"

namespace dist_proc::aggregation {

void Variance::Reset() {
  count_ = 0;
  mean_ = 0;
  scaled_variance_ = 0;
}

bool Variance::MergeFromProto(const AggregatorStateProto& state) {
  constexpr int32_t kEncodingVersion = 1;
  if (state.encoding_version() != kEncodingVersion || state.type() != VARIANCE ||
      state.num_values() < 0 || !state.HasExtension(variance_state)) {
    return false;
  }
  const VarianceStateProto& variance = state.GetExtension(variance_state);
  return Merge(state.num_values(), variance.mean(), variance.scaled_variance());
}

bool Variance::SerializeToProto(AggregatorStateProto* state) {
  if (state == nullptr) return false;
  // Drops whatever the caller's message held, an old encoding version included; none is set here
  // again.
  state->Clear();
  state->set_type(VARIANCE);
  state->set_num_values(count_);
  VarianceStateProto& variance = *state->MutableExtension(variance_state);
  variance.set_mean(mean_);
  variance.set_scaled_variance(scaled_variance_);
  return true;
}

int64_t Variance::MemoryUsed() {
  constexpr int64_t kBytes = 40;
  return kBytes;
}

bool Variance::MergeFromAggregator(const Variance& other) {
  return Merge(other.count_, other.mean_, other.scaled_variance_);
}

AggregatorStatsProto Variance::GetStats() {
  AggregatorStatsProto stats;
  stats.set_num_values(count_);
  VarianceStatsProto& variance = *stats.MutableExtension(variance_stats);
  variance.set_mean(mean_);
  variance.set_variance(Result());
  return stats;
}

std::unique_ptr<AggregatorResultIterator<double>> Variance::NewResultIterator() {
  return std::make_unique<EmptyResultIterator<double, int>>();
}

const double& Variance::Result() {
  // Stored in a member because the caller gets a reference, so the next call changes what an
  // earlier reference shows.
  result_ = count_ >= 2 ? scaled_variance_ / static_cast<double>(count_ - 1) : 0;
  return result_;
}

bool Variance::Merge(int64_t count, double mean, double scaled_variance) {
  // Subtracting avoids the overflow that adding the counts first could cause.
  if (count > std::numeric_limits<int64_t>::max() - count_) return false;
  // A state of no values adds nothing, whatever mean and scaled variance it carries: through the
  // formula they would still grow the scaled variance, move the mean by a rounding, or make it NaN.
  if (count == 0) return true;
  const int64_t total = count_ + count;
  const auto na = static_cast<double>(count_);
  const auto nb = static_cast<double>(count);
  const auto n = static_cast<double>(total);
  // Taken before mean_ changes, as the scaled variance needs the distance between the two old
  // means. Merging count 2, mean 5, scaled variance 2 into the values 1, 2, 3 gives step 3, mean
  // (2 * 3 + 5 * 2) / 5 = 3.2 and scaled variance 9 * 3 * 2 / 5 + 2 + 2 = 14.8.
  const double step = mean - mean_;
  mean_ = (mean_ * na + mean * nb) / n;
  scaled_variance_ = step * step * na * nb / n + scaled_variance + scaled_variance_;
  count_ = total;
  return true;
}

}  // namespace dist_proc::aggregation
