#pragma once

#include <cstdint>
#include <memory>

#include "absl/status/status.h"
#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

// An aggregator whose state travels as an AggregatorStateProto. Aggregators have no lock: one
// thread at a time uses each.
class SerializableAggregator {
 public:
  virtual ~SerializableAggregator() = default;

  // Returns to the state of a new aggregator.
  virtual void Reset() = 0;

  // Merges a serialized state of the same kind. The boolean form reports failure as false; the
  // status form says why, and by default only turns false into Internal.
  virtual bool MergeFromProto(const AggregatorStateProto& state) = 0;
  virtual absl::Status MergeFromProtoWithStatus(const AggregatorStateProto& state);

  // Replaces `state` with this aggregator's state; fails only for a null `state`.
  virtual bool SerializeToProto(AggregatorStateProto* state) = 0;
  virtual absl::Status SerializeToProtoWithStatus(AggregatorStateProto* state);

  // Bytes held.
  virtual int64_t MemoryUsed() = 0;
};

// Walks an aggregator's result.
template <typename Value>
class AggregatorResultIterator {
 public:
  virtual ~AggregatorResultIterator() = default;
  virtual bool Done() const = 0;
  virtual void Next() = 0;
  virtual Value value() const = 0;
};

template <typename Value, typename Weight>
class WeightedAggregatorResultIterator : public AggregatorResultIterator<Value> {
 public:
  virtual Weight weight() const = 0;
};

// An aggregator of `Value`s that yields a `ResultType` and merges with others of its own class,
// `Derived`.
template <typename Value, typename ResultType, typename Derived>
class Aggregator : public SerializableAggregator {
 public:
  // Takes one value; false when it cannot.
  virtual bool Add(const Value& value) = 0;

  // Merges a live aggregator of the same class. The status form by default only turns false into
  // Internal.
  virtual bool MergeFromAggregator(const Derived& other) = 0;
  virtual absl::Status MergeFromAggregatorWithStatus(const Derived& other) {
    if (MergeFromAggregator(other)) return absl::OkStatus();
    return absl::InternalError("MergeFromAggregator returned false; see ERROR log");
  }

  virtual AggregatorStatsProto GetStats() = 0;
  virtual std::unique_ptr<AggregatorResultIterator<Value>> NewResultIterator() = 0;
  virtual const ResultType& Result() = 0;

 private:
  // Only `Derived` itself, directly or through the weighted form, is such an aggregator.
  Aggregator() = default;
  friend Derived;
  template <typename, typename, typename, typename>
  friend class WeightedAggregator;
};

// An aggregator that also takes values with a weight.
template <typename Value, typename Weight, typename ResultType, typename Derived>
class WeightedAggregator : public Aggregator<Value, ResultType, Derived> {
 public:
  // Takes `value` `weight` times over; false when it cannot.
  virtual bool AddWeighted(const Value& value, Weight weight) = 0;

 private:
  WeightedAggregator() = default;
  friend Derived;
};

}  // namespace dist_proc::aggregation
