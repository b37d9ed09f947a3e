#pragma once

#include <cstdint>
#include <string>

#include "dist_proc/aggregation/proto/aggregator.pb.h"

namespace dist_proc::aggregation {

// How messages name a value type id: "UNKNOWN" for 0, "DefaultOpsType::INT64" and the like for a
// built-in type, "CustomValueType::" and the name for a custom one, else
// "<unnamed custom value type N>".
std::string ValueTypeName(int32_t id);

// Records `id` as the value type of `state`; 0, the unknown type, leaves `value_type` absent.
void SetValueType(int32_t id, AggregatorStateProto& state);

}  // namespace dist_proc::aggregation
