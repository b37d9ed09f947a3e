/*
 * Supplies the default status forms for aggregators that implement only the boolean ones: true
 * becomes OK, and false becomes Internal without a cause, so a subclass that knows the reason
 * overrides them.
 */
#include "dist_proc/aggregation/aggregator.h"

namespace dist_proc::aggregation {

absl::Status SerializableAggregator::MergeFromProtoWithStatus(const AggregatorStateProto& state) {
  if (MergeFromProto(state)) return absl::OkStatus();
  return absl::InternalError("MergeFromProto returned false; see ERROR log");
}

absl::Status SerializableAggregator::SerializeToProtoWithStatus(AggregatorStateProto* state) {
  if (SerializeToProto(state)) return absl::OkStatus();
  return absl::InternalError("SerializeToProto returned false; see ERROR log");
}

}  // namespace dist_proc::aggregation
