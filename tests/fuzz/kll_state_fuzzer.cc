// Merges states built from the input into a live quantile sketch, then adds to it and serializes
// it. Checks that a refused merge leaves the sketch exactly as it was, that the sketch stays within
// its level limit and keeps nothing in the levels below its sampler, and that its own state always
// merges into a new sketch.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "absl/log/check.h"
#include "absl/random/bit_gen_ref.h"
#include "dist_proc/aggregation/kll_quantile.h"
#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"

namespace {

using dist_proc::aggregation::AggregatorStateProto;
using dist_proc::aggregation::KllQuantilesStateProto;
using Sketch = dist_proc::aggregation::KLLQuantile<int64_t>;

// A 64-bit generator fed by the input, so that every run of an input draws alike.
class InputBits {
 public:
  using result_type = uint64_t;
  explicit InputBits(uint64_t seed) : state_(seed) {}
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~result_type{0}; }
  result_type operator()() {
    // splitmix64
    uint64_t z = state_ += 0x9e3779b97f4a7c15;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

std::string Bytes(FuzzedDataProvider& input) { return input.ConsumeRandomLengthString(64); }

// A state that is mostly well formed, so that merging gets past the first checks.
AggregatorStateProto BuildState(FuzzedDataProvider& input) {
  AggregatorStateProto state;
  if (input.ConsumeBool()) {
    state.ParsePartialFromString(input.ConsumeRandomLengthString(256));
    return state;
  }
  state.set_type(input.ConsumeBool() ? dist_proc::aggregation::KLL_QUANTILES
                                     : dist_proc::aggregation::VARIANCE);
  state.set_num_values(input.ConsumeBool() ? input.ConsumeIntegralInRange<int64_t>(0, 1000)
                                           : input.ConsumeIntegral<int64_t>());
  if (input.ConsumeProbability<float>() < 0.9) state.set_value_type(4);
  KllQuantilesStateProto& kll =
      *state.MutableExtension(dist_proc::aggregation::kll_quantiles_state);
  kll.set_k(input.ConsumeBool() ? input.ConsumeIntegralInRange<int32_t>(3, 5000)
                                : input.ConsumeIntegral<int32_t>());
  kll.set_inv_eps(input.ConsumeIntegralInRange<int64_t>(-1, 2000));
  kll.set_min(Bytes(input));
  kll.set_max(Bytes(input));
  const int compactors = input.ConsumeIntegralInRange(0, 70);
  for (int i = 0; i < compactors; ++i) {
    KllQuantilesStateProto::Compactor& compactor = *kll.add_compactors();
    switch (input.ConsumeIntegralInRange(0, 4)) {
      case 0:
        compactor.set_packed_values(Bytes(input));
        break;
      case 1:
        compactor.set_diff_encoded_packed_values(Bytes(input));
        break;
      case 2:
        compactor.set_delta_run_length_encoded_values(Bytes(input));
        break;
      case 3:
        compactor.mutable_other_values()->add_values(Bytes(input));
        break;
      default:
        break;
    }
  }
  if (input.ConsumeBool()) {
    KllQuantilesStateProto::Sampler& sampler = *kll.mutable_sampler();
    sampler.set_log_capacity(input.ConsumeIntegralInRange<int32_t>(-1, 64));
    sampler.set_sampled_weight(input.ConsumeIntegral<int64_t>() >>
                               input.ConsumeIntegral<uint8_t>() % 64);
    if (input.ConsumeBool()) sampler.set_sampled_item(Bytes(input));
  }
  return state;
}

std::string Serialized(Sketch& sketch) {
  AggregatorStateProto state;
  CHECK(sketch.SerializeToProto(&state));
  return state.SerializeAsString();
}

std::unique_ptr<Sketch> NewSketch(int32_t k, InputBits& random) {
  dist_proc::aggregation::KLLQuantileOptions options;
  options.k = k;
  options.random = absl::BitGenRef(random);
  return *Sketch::Create(options);
}

// The sampler stands in for every level below its own: those hold nothing.
void CheckNothingBelowTheSampler(const Sketch& sketch) {
  const dist_proc::aggregation::internal::KllCompactorStack& stack = sketch.compactor_stack();
  if (stack.sampler() == nullptr) return;
  for (int level = 0; level < stack.sampler()->log_capacity(); ++level) {
    CHECK(stack.levels()[level].empty()) << "level " << level << " lies below the sampler";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  InputBits random(input.ConsumeIntegral<uint64_t>());
  constexpr int32_t kSizes[] = {3, 4, 10, 200, 4096};
  const std::unique_ptr<Sketch> sketch = NewSketch(input.PickValueInArray(kSizes), random);

  while (input.remaining_bytes() > 0) {
    if (input.ConsumeBool()) {
      const int adds = input.ConsumeIntegralInRange(0, 2000);
      for (int i = 0; i < adds; ++i) sketch->Add(static_cast<int64_t>(random()) >> (i % 64));
      sketch->AddWeighted(input.ConsumeIntegral<int64_t>(), input.ConsumeIntegral<int>());
      continue;
    }
    const AggregatorStateProto state = BuildState(input);
    const std::string before = Serialized(*sketch);
    if (!sketch->MergeFromProtoWithStatus(state).ok()) {
      CHECK(Serialized(*sketch) == before) << "a refused merge changed the sketch";
    }
    CHECK_LE(sketch->compactor_stack().levels().size(),
             static_cast<size_t>(dist_proc::aggregation::internal::KllCompactorStack::kMaxLevels));
    CheckNothingBelowTheSampler(*sketch);
  }

  AggregatorStateProto own;
  CHECK(sketch->SerializeToProto(&own));
  const std::unique_ptr<Sketch> copy = NewSketch(4096, random);
  const absl::Status status = copy->MergeFromProtoWithStatus(own);
  CHECK(status.ok()) << status;
  CHECK_EQ(copy->num_values(), sketch->num_values());
  CheckNothingBelowTheSampler(*copy);
  return 0;
}
