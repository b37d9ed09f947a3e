#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "absl/random/bit_gen_ref.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/aggregator.h"
#include "dist_proc/aggregation/default_ops.h"
#include "dist_proc/aggregation/empty_result.h"
#include "dist_proc/aggregation/internal/kll_compactor_stack.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

struct KLLQuantileOptions {
  // The inverse of the rank-error bound.
  int64_t inv_eps = 1000;
  // The inverse of the failure probability.
  int64_t inv_delta = 100000;
  // The capacity of the top level; 0 derives it from inv_eps and inv_delta.
  int32_t k = 0;
  // Where the sketch draws from, when given; it must outlive the sketch. Else it makes its own.
  std::optional<absl::BitGenRef> random;
  // How levels are serialized: 1 packed values, 2 packed differences, 3 delta run-length (packed
  // differences for a level that spans 2^62 or more), any other value one encoded value each.
  int32_t encoding = 1;
};

// Returns the options under which a new sketch can take `state`: its inv_eps and k, and the
// difference encoding when any of its levels uses it. InvalidArgument unless `state` is a KLL
// sketch's; nothing else of it is checked.
absl::StatusOr<KLLQuantileOptions> KLLQuantileOptionsFromState(const AggregatorStateProto& state);

template <typename T, typename Ops = DefaultOps<T>>
class KLLQuantile;

// A mergeable, weighted KLL quantile sketch over int64 values. It keeps a bounded sample of the
// values it has seen, in levels of increasing weight, and forgets the rest by random halving, so
// that it holds about 3k values however many it takes. It is fed, merged and serialized; nothing
// asks it for a quantile, so its result is empty.
//
// Not thread-safe: one thread at a time.
template <>
class KLLQuantile<int64_t, DefaultOps<int64_t>> final
    : public WeightedAggregator<int64_t, int, EmptyResult,
                                KLLQuantile<int64_t, DefaultOps<int64_t>>> {
 public:
  // InvalidArgument when the options describe no sketch: k below 0 or from 1 to 2, or with k 0 an
  // inv_eps below 1, an inv_delta below 2, or a pair of them that derives a k below 3.
  static absl::StatusOr<std::unique_ptr<KLLQuantile>> Create(const KLLQuantileOptions& options,
                                                             const DefaultOps<int64_t>& ops = {});

  // Empties the sketch; k, inv_eps and the encoding stay.
  void Reset() override;

  // Merges a serialized sketch state. InvalidArgument for a state that describes no valid sketch
  // or that would overflow this one's count, Internal for one whose values cannot be decoded; a
  // state that fails leaves the sketch as it was. The boolean form logs the failure at ERROR.
  bool MergeFromProto(const AggregatorStateProto& state) override;
  absl::Status MergeFromProtoWithStatus(const AggregatorStateProto& state) override;

  // Replaces `state` with this sketch's, sorting the levels on the way. Fails only for a null
  // `state`; the boolean form logs that at ERROR.
  bool SerializeToProto(AggregatorStateProto* state) override;
  absl::Status SerializeToProtoWithStatus(AggregatorStateProto* state) override;

  int64_t MemoryUsed() override;

  // Takes one value. Always true. Inline, as every value of a summarized metric comes through here.
  bool Add(const int64_t& value) override {
    stack_.Add(value);
    TakeRange(value, value, 1);
    return true;
  }

  // Takes `value` with `weight`; a weight below 1 changes nothing. Always true.
  bool AddWeighted(const int64_t& value, int weight) override;

  // Merges another live sketch, which may be this one. InvalidArgument when the value types differ
  // or the counts together would overflow, leaving this sketch as it was. The boolean form logs
  // the failure at ERROR.
  bool MergeFromAggregator(const KLLQuantile& other) override;
  absl::Status MergeFromAggregatorWithStatus(const KLLQuantile& other) override;

  // An empty one.
  AggregatorStatsProto GetStats() override;
  // Done from the start.
  std::unique_ptr<AggregatorResultIterator<int64_t>> NewResultIterator() override;
  const EmptyResult& Result() override;

  int64_t num_values() const { return num_values_; }
  int64_t min() const { return min_; }
  int64_t max() const { return max_; }
  const internal::KllCompactorStack& compactor_stack() const { return stack_; }

 private:
  KLLQuantile(const DefaultOps<int64_t>& ops, int64_t inv_eps, int32_t k,
              std::optional<absl::BitGenRef> random, int32_t encoding);

  // InvalidArgument when `count` more values would overflow the count.
  absl::Status CheckRoomFor(int64_t count) const;

  // Widens min and max to cover [min, max] and adds `count` (at least 1). Merges have refused a
  // count that would overflow; values added after a merged state took the count near its limit
  // leave it at the limit, as adding cannot fail.
  void TakeRange(int64_t min, int64_t max, int64_t count) {
    if (num_values_ == 0) {
      min_ = min;
      max_ = max;
    } else {
      min_ = std::min(min_, min);
      max_ = std::max(max_, max);
    }
    constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();
    num_values_ = count <= kMaxCount - num_values_ ? num_values_ + count : kMaxCount;
  }

  DefaultOps<int64_t> ops_;
  int64_t min_ = 0;
  int64_t max_ = 0;
  int64_t num_values_ = 0;
  int32_t value_type_;
  int32_t encoding_;
  internal::KllCompactorStack stack_;
};

}  // namespace dist_proc::aggregation
