#pragma once

#include <cstdint>
#include <vector>

namespace dist_proc::aggregation::internal {

// Sorts one level of a KLL sketch ascending. A level that consists of a few sorted runs, as every
// level above the lowest does, is merged run by run; one of values added one at a time is spread
// into buckets by value first. Neither costs a mispredicted branch per comparison, as a plain sort
// of random values does. The room that this needs, up to twice the level, is kept for the calling
// thread until it ends. Any thread may call.
void SortLevel(std::vector<int64_t>& level);

}  // namespace dist_proc::aggregation::internal
