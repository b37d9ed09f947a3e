/*
 * Hands out one shared EmptyResult, whose reference stays usable even during program exit.
 */
#include "dist_proc/aggregation/empty_result.h"

#include "absl/base/no_destructor.h"

namespace dist_proc::aggregation {

const EmptyResult& EmptyResult::Instance() {
  static const absl::NoDestructor<EmptyResult> instance;
  return *instance;
}

}  // namespace dist_proc::aggregation
