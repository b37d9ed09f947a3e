#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dist_proc::aggregation::internal {

// Room that sorting needs, kept from one sort to the next so that sorting allocates nothing once it
// has grown. What it holds between sorts does not matter.
struct SortScratch {
  std::vector<int64_t> values;
  std::vector<uint32_t> counts;
  std::vector<size_t> run_starts;

  // Bytes reserved.
  size_t Capacity() const;
  void Release();
};

// Sorts one level of a KLL sketch ascending. A level that consists of a few sorted runs, as every
// level above the lowest does, is merged run by run; one of values added one at a time is spread
// into buckets by value first. Neither costs a mispredicted branch per comparison, as a plain sort
// of random values does. Stateless.
void SortLevel(std::vector<int64_t>& level, SortScratch& scratch);

}  // namespace dist_proc::aggregation::internal
