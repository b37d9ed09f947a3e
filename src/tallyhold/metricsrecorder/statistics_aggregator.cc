/*
 * Turns a running summary of int64 values into a message and merges such messages back in. The
 * quantile sketch, the variance and `count_` each track how many values they hold, and most of the
 * code keeps those three counts equal. An export serializes both parts and fails if either
 * disagrees with `count_`. A merge checks the incoming counts first, then commits in an order that
 * leaves the summary as it was when a step fails.
 */
#include "metricsrecorder/statistics_aggregator.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "dist_proc/aggregation/proto/variance.pb.h"
#include "dist_proc/aggregation/variance.h"
#include "util/task/status_builder.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::dist_proc::aggregation::AggregatorStateProto;
using ::dist_proc::aggregation::KLLQuantile;
using ::dist_proc::aggregation::KLLQuantileOptions;
using ::dist_proc::aggregation::Variance;

// Statistics whose count the sketch does not share would leave the parts disagreeing, and the
// summary could never be exported again.
absl::Status CheckMergeable(const StatisticsProto& statistics, int64_t count) {
  const int64_t merged = statistics.num_values();
  // Has to come before the overflow test, which a negative count would pass and then lower the
  // total.
  if (merged < 0) {
    return absl::InvalidArgumentError(absl::StrCat("Statistics hold a negative count: ", merged));
  }
  if (merged != statistics.kll_sketch().num_values()) {
    return absl::InvalidArgumentError(absl::StrCat("Statistics count ", merged,
                                                   " values, but their quantile sketch counts ",
                                                   statistics.kll_sketch().num_values()));
  }
  // Subtracts from the maximum because `merged + count` could itself overflow. With `count` 5
  // below the maximum, 5 more values pass and 6 are refused.
  if (merged > std::numeric_limits<int64_t>::max() - count) {
    return absl::InvalidArgumentError(
        absl::StrCat("Merging ", merged, " values into ", count, " would overflow the count"));
  }
  return absl::OkStatus();
}

}  // namespace

KLLQuantileOptions StatisticsAggregator::DefaultOptions() {
  return {.inv_eps = 1000, .inv_delta = 100000, .k = 0, .random = std::nullopt, .encoding = 1};
}

absl::StatusOr<StatisticsAggregator> StatisticsAggregator::Create(
    const KLLQuantileOptions& options) {
  absl::StatusOr<std::unique_ptr<KLLQuantile<int64_t>>> quantiles =
      KLLQuantile<int64_t>::Create(options);
  // The constructor cannot report an error, so the sketch is made here and its status handed on
  // before any object exists.
  if (!quantiles.ok()) return quantiles.status();
  return StatisticsAggregator(*std::move(quantiles));
}

// The variance starts empty, to match a `count_` of 0.
StatisticsAggregator::StatisticsAggregator(std::unique_ptr<KLLQuantile<int64_t>> quantiles)
    : quantiles_(std::move(quantiles)), variance_(std::make_unique<Variance>()) {}

absl::StatusOr<StatisticsProto> StatisticsAggregator::ToStatisticsProto() {
  StatisticsProto statistics;
  statistics.set_num_values(count_);
  AggregatorStateProto variance_state;
  if (!variance_->SerializeToProto(&variance_state)) {
    return absl::InternalError("Could not extract variance aggregator state");
  }
  if (variance_state.type() != dist_proc::aggregation::VARIANCE) {
    return absl::InternalError(
        absl::StrCat("Variance aggregator state was invalid, type: ", variance_state.type()));
  }
  if (variance_state.num_values() != count_) {
    return absl::InternalError(
        absl::StrCat("Variance aggregator state (num_values = ", variance_state.num_values(),
                     ") did not match tracked num_values = ", count_));
  }
  // Protobuf reads an absent extension as a default message, so without the type check above a
  // state of another kind could pass for a mean and variance of 0.
  const auto& moments = variance_state.GetExtension(dist_proc::aggregation::variance_state);
  statistics.set_mean(moments.mean());
  statistics.set_scaled_variance(moments.scaled_variance());
  // Serializes straight into the result's own field; if a check below fails, the partly filled
  // message is dropped and the caller gets only the status.
  if (!quantiles_->SerializeToProto(statistics.mutable_kll_sketch())) {
    return absl::InternalError("Could not extract quantile aggregator state");
  }
  if (statistics.kll_sketch().type() != dist_proc::aggregation::KLL_QUANTILES) {
    return absl::InternalError(absl::StrCat("Quantile aggregator state was invalid, type: ",
                                            statistics.kll_sketch().type()));
  }
  // Both `num_values` fields of the result now equal `count_`, which is what CheckMergeable
  // demands when another aggregator merges this message.
  if (statistics.kll_sketch().num_values() != count_) {
    return absl::InternalError(absl::StrCat(
        "Quantile aggregator state (num_values = ", statistics.kll_sketch().num_values(),
        ") did not match tracked num_values = ", count_));
  }
  return statistics;
}

absl::Status StatisticsAggregator::MergeFromProto(const StatisticsProto& statistics) {
  if (absl::Status status = CheckMergeable(statistics, count_); !status.ok()) return status;

  // The variance merges into a copy first, so that neither part changes unless both can.
  AggregatorStateProto moments;
  // The message holds the moments as plain fields, but the variance merges only from an aggregator
  // state, so this rebuilds one, reversing what ToStatisticsProto took apart.
  moments.set_type(dist_proc::aggregation::VARIANCE);
  moments.set_num_values(statistics.num_values());
  auto& state = *moments.MutableExtension(dist_proc::aggregation::variance_state);
  state.set_mean(statistics.mean());
  state.set_scaled_variance(statistics.scaled_variance());
  auto merged_variance = std::make_unique<Variance>(*variance_);
  if (absl::Status status = merged_variance->MergeFromProtoWithStatus(moments); !status.ok()) {
    return util::StatusBuilder(std::move(status));
  }
  // A sketch that refuses the state stays as it was.
  if (absl::Status status = quantiles_->MergeFromProtoWithStatus(statistics.kll_sketch());
      !status.ok()) {
    // Returning here discards `merged_variance`, with `variance_` and `count_` still untouched.
    return util::StatusBuilder(std::move(status));
  }
  // Nothing can fail from here on: a pointer moves, and CheckMergeable has shown that the sum
  // fits. Merging 4 values into 3 leaves `count_` at 7.
  variance_ = std::move(merged_variance);
  count_ += statistics.num_values();
  return absl::OkStatus();
}

}  // namespace zorv::games::metricsrecorder
