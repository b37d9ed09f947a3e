// How a KLL sketch travels as an AggregatorStateProto: writing its state, and reading one back to
// merge it. A state comes from outside the library, so it is checked whole before anything of it
// reaches the sketch.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/internal/level_coding.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "dist_proc/aggregation/value_type.h"
#include "util/task/status_builder.h"

namespace dist_proc::aggregation {
namespace {

using KLLQuantileInt64 = KLLQuantile<int64_t, DefaultOps<int64_t>>;
using Compactor = KllQuantilesStateProto::Compactor;

// Encodings of the levels, as the options name them.
constexpr int32_t kPacked = 1;
// Also what run-length encoding falls back to for a level whose range is too large for it.
constexpr int32_t kDiffPacked = 2;
constexpr int32_t kDeltaRunLength = 3;

// The most values that the levels of one state may decode to, so that a few bytes cannot demand
// gigabytes.
constexpr int64_t kMaxDecodedValues = int64_t{1} << 22;
// Bounds the exponent in CheckSampler, where a sampler's capacity is two to this power.
constexpr int kMaxSamplerLogCapacity = internal::KllCompactorStack::kMaxLevels - 1;

// Expects the level sorted, as SerializeToProtoWithStatus leaves it. The form is chosen for each
// level on its own, so one state may mix run-length levels with difference levels. Whichever
// branch runs, taking the mutable field marks that form as set even for an empty level;
// DecodeLevel refuses a compactor with none set.
void WriteLevel(absl::Span<const int64_t> level, int32_t encoding, const DefaultOps<int64_t>& ops,
                Compactor& compactor) {
  if (encoding == kPacked) {
    internal::EncodePacked(level, *compactor.mutable_packed_values());
  } else if (encoding == kDiffPacked ||
             (encoding == kDeltaRunLength && internal::RangeTooLargeForRunLength(level))) {
    internal::EncodeDiffPacked(level, *compactor.mutable_diff_encoded_packed_values());
  } else if (encoding == kDeltaRunLength) {
    internal::EncodeDeltaRunLength(level, *compactor.mutable_delta_run_length_encoded_values());
  } else {
    Compactor::NonPackableValues& values = *compactor.mutable_other_values();
    for (const int64_t value : level) ops.EncodeToString(value, *values.add_values());
  }
}

// One encoded value, which must fill `bytes`.
bool DecodeWhole(const DefaultOps<int64_t>& ops, const std::string& bytes, int64_t& value) {
  // Comparing the length consumed with the whole length also refuses a valid value that is
  // followed by stray bytes.
  return ops.DecodeFromString(bytes, value) == static_cast<int>(bytes.size());
}

// What a state holds, checked and decoded.
struct DecodedState {
  // When this is 0, Decode stops early and the fields below keep their defaults, so they must not
  // be used.
  int64_t num_values = 0;
  int32_t k = 0;
  int64_t inv_eps = 0;
  int64_t min = 0;
  int64_t max = 0;
  std::vector<std::vector<int64_t>> levels;
  int64_t sampled_item = 0;
  int64_t sampled_weight = 0;
  // Base-2 logarithm of the weight at which the sampler is full; 0 means that the state has no
  // sampler.
  int64_t log_capacity = 0;
};

// Decodes one level in whichever form it was written. `budget` is what is left of the limit for
// the whole state: each level takes its share, so many levels of moderate size are refused just as
// one huge level is.
absl::Status DecodeLevel(const Compactor& compactor, int64_t max_run_length,
                         const DefaultOps<int64_t>& ops, int64_t& budget,
                         std::vector<int64_t>& level) {
  const auto too_many = [] {
    return absl::InvalidArgumentError(
        absl::StrCat("The compactors in proto hold more than ", kMaxDecodedValues, " values."));
  };
  switch (compactor.compactor_values_case()) {
    case Compactor::kPackedValues:
    case Compactor::kDiffEncodedPackedValues: {
      const bool diff = compactor.has_diff_encoded_packed_values();
      const std::string& bytes =
          diff ? compactor.diff_encoded_packed_values() : compactor.packed_values();
      // Counted before decoding, so that a level over the budget is refused before memory is taken
      // for its values.
      const int64_t count = internal::CountPackedValues(bytes);
      if (count > budget) return too_many();
      budget -= count;
      if (internal::DecodePacked(bytes, diff, level)) return absl::OkStatus();
      return absl::InternalError(
          diff ? "Error while parsing diff_encoded_packed_values in compactors."
               : "Error while parsing packed_values in compactors.");
    }
    case Compactor::kOtherValues: {
      const auto& values = compactor.other_values().values();
      // With 10 values of budget left, a level of 10 passes and leaves 0, after which only empty
      // levels fit.
      if (values.size() > budget) return too_many();
      budget -= values.size();
      level.resize(values.size());
      for (int i = 0; i < values.size(); ++i) {
        if (!DecodeWhole(ops, values[i], level[i])) {
          return absl::InternalError("Error while parsing other_values in compactors.");
        }
      }
      return absl::OkStatus();
    }
    case Compactor::kDeltaRunLengthEncodedValues:
      // Here the limits go to the decoder, instead of the size being compared with the budget
      // first as in the cases above.
      return util::StatusBuilder(internal::DecodeDeltaRunLength(
          compactor.delta_run_length_encoded_values(), max_run_length, budget, level));
    case Compactor::COMPACTOR_VALUES_NOT_SET:
      break;
  }
  return absl::InternalError("Unsupported compactor encountered.");
}

absl::Status CheckSampler(const DecodedState& decoded) {
  // Without a sampler there is nothing to carry a weight, so a weight of any sign is refused.
  if (decoded.log_capacity == 0 && decoded.sampled_weight != 0) {
    return absl::InvalidArgumentError("Sampler is not initialized but sampled_weight is not zero.");
  }
  // The cast turns a negative capacity into a huge number, so one comparison refuses both ends: -1
  // becomes 2^64 - 1. It must come before the shift below, which needs a valid exponent.
  if (static_cast<uint64_t>(decoded.log_capacity) > kMaxSamplerLogCapacity) {
    return absl::InvalidArgumentError(absl::StrCat("Invalid sampler log capacity. Must be in [0, ",
                                                   kMaxSamplerLogCapacity, "] but was ",
                                                   decoded.log_capacity));
  }
  if (decoded.log_capacity >= 1) {
    const int64_t capacity = int64_t{1} << decoded.log_capacity;
    // The full capacity itself is allowed: a log_capacity of 3 takes weights from 0 to 8 and
    // refuses 9.
    if (decoded.sampled_weight < 0 || decoded.sampled_weight > capacity) {
      return absl::InvalidArgumentError(absl::StrCat("Invalid sampler weight. Must be in [0, ",
                                                     capacity, "] but was ",
                                                     decoded.sampled_weight));
    }
  }
  return absl::OkStatus();
}

// Checks and decodes everything of `state`, so that merging it can no longer fail.
absl::Status Decode(const AggregatorStateProto& state, const DefaultOps<int64_t>& ops,
                    DecodedState& decoded) {
  if (state.type() != KLL_QUANTILES || !state.HasExtension(kll_quantiles_state)) {
    return absl::InvalidArgumentError("No kll quantiles state in proto.");
  }
  if (state.num_values() < 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid number of values found in proto: ", state.num_values(),
                     " but it needs to be >= 0."));
  }
  decoded.num_values = state.num_values();
  // An empty state is accepted whatever its k, inv_eps or levels say, as nothing of them will be
  // merged. SerializeToProtoWithStatus writes no min or max for one either.
  if (decoded.num_values == 0) return absl::OkStatus();

  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  if (kll.inv_eps() <= 0) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Invalid approximation precision (epsilon) found in proto. inv_eps found in proto: ",
        kll.inv_eps(), " but inv_eps needs to be >= 1."));
  }
  // The same lower limit that Create sets for the options, so a state cannot bring in a k that a
  // new sketch would refuse.
  if (kll.k() <= 2) {
    return absl::InvalidArgumentError(
        absl::StrCat("Invalid max compactor size (k) found in proto. k found in proto: ", kll.k(),
                     " but k needs to be >= 3."));
  }
  decoded.k = kll.k();
  decoded.inv_eps = kll.inv_eps();
  if (!kll.has_min()) return absl::InternalError("No min found in non-empty proto.");
  if (!kll.has_max()) return absl::InternalError("No max in non-empty proto.");
  if (!DecodeWhole(ops, kll.min(), decoded.min)) {
    return absl::InternalError("Error while parsing min.");
  }
  if (!DecodeWhole(ops, kll.max(), decoded.max)) {
    return absl::InternalError("Error while parsing max.");
  }

  // Checked before the levels are allocated below.
  if (kll.compactors_size() > internal::KllCompactorStack::kMaxLevels) {
    return absl::InvalidArgumentError(
        absl::StrCat("Too many compactors in proto: ", kll.compactors_size(), " but at most ",
                     internal::KllCompactorStack::kMaxLevels, " are allowed."));
  }
  // Grows with the state's own k: 16,384 for a k of 4096.
  const int64_t max_run_length = int64_t{4} * decoded.k;
  // One budget for all levels together, which DecodeLevel draws down by reference.
  int64_t budget = kMaxDecodedValues;
  decoded.levels.resize(kll.compactors_size());
  for (int i = 0; i < kll.compactors_size(); ++i) {
    const absl::Status status =
        DecodeLevel(kll.compactors(i), max_run_length, ops, budget, decoded.levels[i]);
    if (!status.ok()) return status;
  }

  // A state without a sampler reads as the default message, with weight 0 and log_capacity 0, and
  // passes CheckSampler.
  const KllQuantilesStateProto::Sampler& sampler = kll.sampler();
  // The item may be absent, as it is not written when the sampler holds no weight.
  if (sampler.has_sampled_item() &&
      !DecodeWhole(ops, sampler.sampled_item(), decoded.sampled_item)) {
    return absl::InternalError("Error while parsing sampled item.");
  }
  decoded.sampled_weight = sampler.sampled_weight();
  decoded.log_capacity = sampler.log_capacity();
  return CheckSampler(decoded);
}

}  // namespace

absl::Status KLLQuantileInt64::SerializeToProtoWithStatus(AggregatorStateProto* state) {
  if (state == nullptr) return absl::InvalidArgumentError("aggregator_state is nullptr");
  // Drops whatever the caller's message held; otherwise the compactors added below would follow
  // old ones.
  state->Clear();
  state->set_type(KLL_QUANTILES);
  state->set_num_values(num_values_);
  SetValueType(value_type_, *state);
  KllQuantilesStateProto& kll = *state->MutableExtension(kll_quantiles_state);
  kll.set_k(stack_.k());
  kll.set_inv_eps(stack_.inv_eps());
  // An empty sketch still records its k and inv_eps, so that KLLQuantileOptionsFromState can read
  // them from its state.
  if (num_values_ == 0) return absl::OkStatus();

  ops_.EncodeToString(min_, *kll.mutable_min());
  ops_.EncodeToString(max_, *kll.mutable_max());
  // Must precede the writing of the levels, whose encodings work on sorted values. It reorders the
  // sketch's own levels, which is why serializing is not const.
  stack_.SortLevels();
  kll.mutable_compactors()->Reserve(static_cast<int>(stack_.levels().size()));
  for (const std::vector<int64_t>& level : stack_.levels()) {
    WriteLevel(level, encoding_, ops_, *kll.add_compactors());
  }
  if (const internal::KllSampler* sampler = stack_.sampler(); sampler != nullptr) {
    KllQuantilesStateProto::Sampler& written = *kll.mutable_sampler();
    if (sampler->sampled_weight() != 0) {
      ops_.EncodeToString(sampler->sampled_item(), *written.mutable_sampled_item());
      written.set_sampled_weight(sampler->sampled_weight());
    }
    // Written even when no item is held, as the capacity alone tells a reader that there is a
    // sampler.
    written.set_log_capacity(sampler->log_capacity());
  }
  return absl::OkStatus();
}

// Works in two halves. Everything that can fail comes first: the type, the decoding into a
// separate DecodedState, and the room in the count. Only then does the sketch change, by steps
// that report no failure, which is how a refused state leaves it untouched. A new check belongs in
// the first half.
absl::Status KLLQuantileInt64::MergeFromProtoWithStatus(const AggregatorStateProto& state) {
  if (state.value_type() != value_type_) {
    return absl::InvalidArgumentError(absl::StrCat(
        "ValueOps in this and the serialized aggregator must be compatible. Instead, this "
        "aggregator has value type ",
        ValueTypeName(value_type_), ", while the serialized aggregator has value type ",
        ValueTypeName(state.value_type())));
  }
  DecodedState decoded;
  if (absl::Status status = Decode(state, ops_, decoded); !status.ok()) {
    return util::StatusBuilder(std::move(status));
  }
  if (decoded.num_values == 0) return absl::OkStatus();
  if (absl::Status status = CheckRoomFor(decoded.num_values); !status.ok()) return status;

  TakeRange(decoded.min, decoded.max, decoded.num_values);
  // A capacity of 0 means no sampler; CheckSampler has made sure that no weight is lost by
  // skipping it.
  if (decoded.log_capacity >= 1) {
    stack_.MergeSampler(decoded.sampled_item, decoded.sampled_weight,
                        static_cast<int>(decoded.log_capacity));
  }
  // A state of at most one level causes no shrinking, however small its k. One with more levels
  // was compacted under its own k and inv_eps, so those are passed on before its levels are added.
  if (decoded.levels.size() > 1) stack_.ShrinkTo(decoded.k, decoded.inv_eps);
  stack_.AppendLevels(decoded.levels);
  return absl::OkStatus();
}

absl::StatusOr<KLLQuantileOptions> KLLQuantileOptionsFromState(const AggregatorStateProto& state) {
  if (state.type() != KLL_QUANTILES) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Aggregator is of type ", AggregatorType_Name(state.type()), "; expected KLL_QUANTILES"));
  }
  if (!state.HasExtension(kll_quantiles_state)) {
    return absl::InvalidArgumentError("AggregatorStateProto missing kll_quantiles_state extension");
  }
  const KllQuantilesStateProto& kll = state.GetExtension(kll_quantiles_state);
  KLLQuantileOptions options;
  options.inv_eps = kll.inv_eps();
  // The state does not record it. It matters little, as Create uses inv_delta only when k is 0.
  options.inv_delta = 100000;
  // Copied unchecked; Create refuses one that is negative, 1 or 2.
  options.k = kll.k();
  options.encoding = kPacked;
  for (const Compactor& compactor : kll.compactors()) {
    // One such level is enough. A state written run-length gives difference encoding if a wide
    // level fell back to it, and packed values otherwise.
    if (compactor.has_diff_encoded_packed_values()) options.encoding = kDiffPacked;
  }
  return options;
}

}  // namespace dist_proc::aggregation
