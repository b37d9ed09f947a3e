#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "absl/functional/any_invocable.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "dist_proc/aggregation/aggregator.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

// Holds no aggregator until the first state arrives, and then has one made to fit that state: for
// aggregators whose options come from the states they take. Not thread-safe, like what it holds.
template <typename Held>
class LazyAggregator final : public SerializableAggregator {
 public:
  // Makes the aggregator for a first state, or says why it cannot.
  using Factory =
      absl::AnyInvocable<absl::StatusOr<std::unique_ptr<Held>>(const AggregatorStateProto&) const>;

  explicit LazyAggregator(Factory factory) : factory_(std::move(factory)) {}

  // Drops the aggregator, so that the next state makes a new one.
  void Reset() override { held_.reset(); }

  bool MergeFromProto(const AggregatorStateProto& state) override {
    return MergeFromProtoWithStatus(state).ok();
  }

  // A first state that the factory or the new aggregator refuses leaves this one empty.
  absl::Status MergeFromProtoWithStatus(const AggregatorStateProto& state) override {
    if (held_ != nullptr) return held_->MergeFromProtoWithStatus(state);
    absl::StatusOr<std::unique_ptr<Held>> made = factory_(state);
    if (!made.ok()) return made.status();
    if (absl::Status status = (*made)->MergeFromProtoWithStatus(state); !status.ok()) return status;
    held_ = *std::move(made);
    return absl::OkStatus();
  }

  bool SerializeToProto(AggregatorStateProto* state) override {
    return SerializeToProtoWithStatus(state).ok();
  }

  // FailedPrecondition while no state has arrived: there is nothing to write yet.
  absl::Status SerializeToProtoWithStatus(AggregatorStateProto* state) override {
    if (held_ == nullptr) return absl::FailedPreconditionError("No state has been merged yet");
    return held_->SerializeToProtoWithStatus(state);
  }

  int64_t MemoryUsed() override {
    return static_cast<int64_t>(sizeof(*this)) + (held_ == nullptr ? 0 : held_->MemoryUsed());
  }

  // Null until a state has arrived.
  Held* aggregator() { return held_.get(); }

 private:
  Factory factory_;
  std::unique_ptr<Held> held_;
};

}  // namespace dist_proc::aggregation
