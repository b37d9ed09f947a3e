/*
 * Turns value type ids into names for messages and stores them in a state.
 */
#include "dist_proc/aggregation/value_type.h"

#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/proto/custom-value-type.pb.h"

namespace dist_proc::aggregation {

std::string ValueTypeName(int32_t id) {
  // UNKNOWN is caught before the validity check below, which could otherwise give it the
  // DefaultOpsType prefix.
  if (id == DefaultOpsType::UNKNOWN) return "UNKNOWN";
  if (DefaultOpsType::Id_IsValid(id)) {
    return absl::StrCat("DefaultOpsType::", DefaultOpsType::Id_Name(id));
  }
  if (CustomValueType::Id_IsValid(id)) {
    return absl::StrCat("CustomValueType::", CustomValueType::Id_Name(id));
  }
  return absl::StrCat("<unnamed custom value type ", id, ">");
}

void SetValueType(int32_t id, AggregatorStateProto& state) {
  if (id == DefaultOpsType::UNKNOWN) {
    state.clear_value_type();
  } else {
    state.set_value_type(id);
  }
}

}  // namespace dist_proc::aggregation
