#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dist_proc::aggregation::internal {

// Sorts one level of a KLL sketch ascending. A level that consists of a few sorted runs, as every
// level above the lowest does, is merged run by run; one of values added one at a time is spread
// into buckets by value first. Neither costs a mispredicted branch per comparison, as a plain sort
// of random values does. The room that this needs, up to twice the level, is kept for the calling
// thread's next sort as long as it is room for at most `room_to_keep` values, and given back
// otherwise, so that one large level costs the thread nothing once sorted. Any thread may call.
void SortLevel(std::vector<int64_t>& level, size_t room_to_keep);

// How many values the room that the calling thread keeps for its next sort can hold.
size_t SortRoomOfThisThread();

}  // namespace dist_proc::aggregation::internal
