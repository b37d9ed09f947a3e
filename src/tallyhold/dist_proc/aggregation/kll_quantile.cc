/*
 * Builds a KLL sketch from checked options, then feeds, merges and empties it. What the sketch
 * takes goes two ways: the values into the compactor stack, which samples them, and their count,
 * minimum and maximum through TakeRange, which stay exact where the stack is approximate. Merging
 * compares value types and asks CheckRoomFor before it changes either part, so that the two cannot
 * drift apart on a failure. The boolean forms only wrap the status forms and log what went wrong.
 */
#include "dist_proc/aggregation/kll_quantile.h"

#include <cmath>
#include <limits>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/value_type.h"
#include "util/task/status_text.h"

namespace dist_proc::aggregation {
namespace {

// Applies to a k given in the options and to a derived one alike.
constexpr int32_t kMinK = 3;

// k = 2^round(log2(sqrt(log2(inv_delta)) * inv_eps)), in 32-bit arithmetic.
absl::StatusOr<int32_t> DeriveK(int64_t inv_eps, int64_t inv_delta) {
  if (inv_eps < 1) {
    return absl::InvalidArgumentError(
        absl::StrCat("Provided inv_eps:", inv_eps, " but inv_eps needs to be >= 1."));
  }
  if (inv_delta < 2) {
    return absl::InvalidArgumentError(
        absl::StrCat("Provided inv_delta:", inv_delta, " but inv_delta needs to be >= 2."));
  }
  // With the defaults, inv_eps 1000 and inv_delta 100000: log2(100000) is about 16.61, its root
  // about 4.08, times 1000 about 4075, whose log2 is about 11.99. That rounds to 12, so k is 4096.
  // The checks above keep the exponent from being negative, as the least inputs, 1 and 2, give 0.
  const double exponent = std::round(std::log2(
      std::sqrt(std::log2(static_cast<double>(inv_delta))) * static_cast<double>(inv_eps)));
  constexpr int kBits = 32;
  // An exponent of 32 or more would be an invalid shift, so it gives 0; 31 turns negative in the
  // cast. Both then fail the check below, as do exponents 0 and 1, which give 1 and 2. The
  // smallest k that can be derived is therefore 4.
  const auto k =
      static_cast<int32_t>(exponent < kBits ? uint32_t{1} << static_cast<int>(exponent) : 0);
  if (k < kMinK) {
    return absl::InvalidArgumentError(
        absl::StrCat("Provided inv_eps (=", inv_eps, ") and inv_delta (=", inv_delta,
                     ") resulted in too small compactor size (expected at least 3 but obtained ", k,
                     "). Please increase the size of inv_eps and/or inv_delta."));
  }
  return k;
}

}  // namespace

using KLLQuantileInt64 = KLLQuantile<int64_t, DefaultOps<int64_t>>;

absl::StatusOr<std::unique_ptr<KLLQuantileInt64>> KLLQuantileInt64::Create(
    const KLLQuantileOptions& options, const DefaultOps<int64_t>& ops) {
  if (!ops.IsCopyable()) {
    return absl::InvalidArgumentError(
        "Failed to create a KLLQuantile entry. Ops for the Value should be copyable.");
  }
  if (!ops.IsComparable()) {
    return absl::InvalidArgumentError(
        "Failed to create a KLLQuantile entry. Ops for the Value should be comparable");
  }
  // Three cases follow from here: below 0 is refused, 0 asks for a derived k, and 1 or 2 is
  // refused as too small. With a k given, inv_eps and inv_delta are not checked at all.
  if (options.k < 0) return absl::InvalidArgumentError("k must be >= 0");
  int32_t k = options.k;
  if (k == 0) {
    absl::StatusOr<int32_t> derived = DeriveK(options.inv_eps, options.inv_delta);
    if (!derived.ok()) return derived.status();
    k = *derived;
  } else if (k < kMinK) {
    return absl::InvalidArgumentError(absl::StrCat("Provided k:", k, " but k needs to be >= 3."));
  }
  // The stack keeps inv_eps as 32 bits, sign-extended, as stored states have it.
  const int64_t inv_eps = static_cast<int32_t>(options.inv_eps);
  // Plain `new`, as the constructor is private and std::make_unique could not call it.
  return std::unique_ptr<KLLQuantileInt64>(
      new KLLQuantileInt64(ops, inv_eps, k, options.random, options.encoding));
}

KLLQuantileInt64::KLLQuantile(const DefaultOps<int64_t>& ops, int64_t inv_eps, int32_t k,
                              std::optional<absl::BitGenRef> random, int32_t encoding)
    : ops_(ops), value_type_(ops.TypeId()), encoding_(encoding), stack_(inv_eps, k, random) {}

void KLLQuantileInt64::Reset() {
  // A count of 0 is enough to forget min_ and max_: the next TakeRange overwrites them instead of
  // widening them.
  num_values_ = 0;
  value_type_ = ops_.TypeId();
  stack_.Reset();
}

bool KLLQuantileInt64::MergeFromProto(const AggregatorStateProto& state) {
  const absl::Status status = MergeFromProtoWithStatus(state);
  if (!status.ok()) LOG(ERROR) << "Error merging from proto: " << util::StatusToString(status);
  return status.ok();
}

bool KLLQuantileInt64::SerializeToProto(AggregatorStateProto* state) {
  const absl::Status status = SerializeToProtoWithStatus(state);
  if (!status.ok()) LOG(ERROR) << "Error serializing to proto: " << util::StatusToString(status);
  return status.ok();
}

int64_t KLLQuantileInt64::MemoryUsed() { return stack_.MemoryUsed(); }

bool KLLQuantileInt64::Add(const int64_t& value) {
  stack_.Add(value);
  TakeRange(value, value, 1);
  return true;
}

bool KLLQuantileInt64::AddWeighted(const int64_t& value, int weight) {
  // TakeRange needs a count of at least 1, and a value that weighs nothing must not widen min and
  // max either.
  if (weight <= 0) return true;
  stack_.AddWeighted(value, weight);
  TakeRange(value, value, weight);
  return true;
}

bool KLLQuantileInt64::MergeFromAggregator(const KLLQuantile& other) {
  const absl::Status status = MergeFromAggregatorWithStatus(other);
  if (!status.ok()) LOG(ERROR) << "Error merging from aggregator: " << util::StatusToString(status);
  return status.ok();
}

absl::Status KLLQuantileInt64::MergeFromAggregatorWithStatus(const KLLQuantile& other) {
  if (other.value_type_ != value_type_) {
    return absl::InvalidArgumentError(
        absl::StrCat("ValueOps in this and the other aggregator must be compatible. Instead, this "
                     "aggregator has value type ",
                     ValueTypeName(value_type_), ", while the other aggregator has value type ",
                     ValueTypeName(other.value_type_)));
  }
  // The min and max of an empty sketch describe no values and would wrongly widen this one's
  // range. The type check comes first, so an empty sketch of another type is still refused.
  if (other.num_values_ == 0) return absl::OkStatus();
  if (absl::Status status = CheckRoomFor(other.num_values_); !status.ok()) return status;
  // Passed by value, which matters when `other` is this sketch: the count doubles, say from 10 to
  // 20, and the range stays.
  TakeRange(other.min_, other.max_, other.num_values_);
  stack_.MergeFrom(other.stack_);
  return absl::OkStatus();
}

AggregatorStatsProto KLLQuantileInt64::GetStats() { return AggregatorStatsProto(); }

std::unique_ptr<AggregatorResultIterator<int64_t>> KLLQuantileInt64::NewResultIterator() {
  return std::make_unique<EmptyResultIterator<int64_t, int>>();
}

const EmptyResult& KLLQuantileInt64::Result() { return EmptyResult::Instance(); }

absl::Status KLLQuantileInt64::CheckRoomFor(int64_t count) const {
  // Subtracts instead of adding, as the sum itself could overflow. The count is never negative, so
  // the difference cannot. With room for 5 more, a `count` of 5 passes and 6 is refused.
  if (count <= std::numeric_limits<int64_t>::max() - num_values_) return absl::OkStatus();
  return absl::InvalidArgumentError(absl::StrCat("Merging ", count, " values into a sketch of ",
                                                 num_values_, " would overflow its count."));
}

void KLLQuantileInt64::TakeRange(int64_t min, int64_t max, int64_t count) {
  if (num_values_ == 0) {
    min_ = min;
    max_ = max;
  } else {
    min_ = std::min(min_, min);
    max_ = std::max(max_, max);
  }
  num_values_ += count;
}

}  // namespace dist_proc::aggregation
