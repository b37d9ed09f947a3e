#include "dist_proc/aggregation/internal/level_sort.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "absl/numeric/bits.h"

namespace dist_proc::aggregation::internal {
namespace {

// Below this a plain sort is as quick as distributing into buckets.
constexpr size_t kMinBucketSortSize = 32;
// Shorter runs on average come from values added one at a time rather than from compactions.
constexpr size_t kMinMeanRunLength = 8;
// Buckets this small are left to the final insertion pass.
constexpr size_t kMaxInsertionSortSize = 16;

// Room for sorting; what it holds between sorts does not matter.
struct SortScratch {
  std::vector<int64_t> values;
  std::vector<uint32_t> counts;
  std::vector<size_t> run_starts;
};

void InsertionSort(int64_t* begin, int64_t* end) {
  for (int64_t* i = begin + 1; i < end; ++i) {
    const int64_t value = *i;
    int64_t* j = i;
    for (; j > begin && value < j[-1]; --j) *j = j[-1];
    *j = value;
  }
}

// Spreads the values over about one bucket each by their offset from the smallest, then sorts
// within the buckets, which mostly hold a value or two. Costs a few passes rather than a
// mispredicted comparison per value and level of a comparison sort; values that crowd into a few
// buckets are no worse off than with a plain sort.
void BucketSort(std::vector<int64_t>& level, SortScratch& scratch) {
  int64_t min = level[0];
  int64_t max = level[0];
  for (const int64_t value : level) {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  const auto base = static_cast<uint64_t>(min);
  const uint64_t range = static_cast<uint64_t>(max) - base;
  if (range == 0) return;
  const int bucket_bits = static_cast<int>(absl::bit_width(level.size()));
  const int shift = std::max(0, static_cast<int>(absl::bit_width(range)) - bucket_bits);
  const size_t buckets = static_cast<size_t>(range >> shift) + 1;
  // Bucket b's values go to [starts[b], starts[b + 1]), and next[b] is where its next one goes.
  std::vector<uint32_t>& counts = scratch.counts;
  counts.assign(2 * buckets + 1, 0);
  uint32_t* const starts = counts.data();
  uint32_t* const next = starts + buckets + 1;
  for (const int64_t value : level) ++starts[((static_cast<uint64_t>(value) - base) >> shift) + 1];
  for (size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
  std::copy(starts, starts + buckets, next);
  std::vector<int64_t>& spread = scratch.values;
  spread.resize(level.size());
  for (const int64_t value : level) {
    spread[next[(static_cast<uint64_t>(value) - base) >> shift]++] = value;
  }
  // Copied back rather than swapped: the level keeps its own buffer, and the thread's room its own.
  std::copy(spread.begin(), spread.end(), level.begin());
  // Values are now out of order only within their buckets. Crowded buckets get sorted on their
  // own; then one insertion pass over everything moves each value at most across its bucket.
  for (size_t b = 0; b < buckets; ++b) {
    if (starts[b + 1] - starts[b] > kMaxInsertionSortSize) {
      std::sort(level.data() + starts[b], level.data() + starts[b + 1]);
    }
  }
  InsertionSort(level.data(), level.data() + level.size());
}

// Merges two adjacent sorted runs into `out`. Choosing by a flag rather than by a branch keeps
// random data from costing a mispredicted branch per value.
void MergeTwo(const int64_t* a, const int64_t* a_end, const int64_t* b_end, int64_t* out) {
  const int64_t* b = a_end;
  while (a < a_end && b < b_end) {
    const bool take_b = *b < *a;
    *out++ = take_b ? *b : *a;
    b += take_b;
    a += !take_b;
  }
  out = std::copy(a, a_end, out);
  std::copy(b, b_end, out);
}

// Merges neighbouring runs pairwise, pass after pass, until one is left; the passes write to the
// level and the scratch in turn, and the last one's result ends up in the level.
void MergeRuns(std::vector<size_t>& run_starts, std::vector<int64_t>& level,
               std::vector<int64_t>& scratch) {
  scratch.resize(level.size());
  int64_t* from = level.data();
  int64_t* to = scratch.data();
  while (run_starts.size() > 2) {
    size_t kept = 0;
    size_t r = 0;
    for (; r + 2 < run_starts.size(); r += 2) {
      MergeTwo(from + run_starts[r], from + run_starts[r + 1], from + run_starts[r + 2],
               to + run_starts[r]);
      run_starts[kept++] = run_starts[r];
    }
    if (r + 1 < run_starts.size()) {
      std::copy(from + run_starts[r], from + run_starts[r + 1], to + run_starts[r]);
      run_starts[kept++] = run_starts[r];
    }
    run_starts[kept++] = level.size();
    run_starts.resize(kept);
    std::swap(from, to);
  }
  if (from != level.data()) std::copy(from, from + level.size(), level.data());
}

// Sorts with `scratch`, which grows as the level needs.
void SortWith(std::vector<int64_t>& level, size_t runs, SortScratch& scratch) {
  if (runs > level.size() / kMinMeanRunLength) {
    if (level.size() < kMinBucketSortSize) {
      std::sort(level.begin(), level.end());
    } else {
      BucketSort(level, scratch);
    }
    return;
  }
  std::vector<size_t>& run_starts = scratch.run_starts;
  run_starts.clear();
  run_starts.push_back(0);
  for (size_t i = 1; i < level.size(); ++i) {
    if (level[i] < level[i - 1]) run_starts.push_back(i);
  }
  run_starts.push_back(level.size());
  MergeRuns(run_starts, level, scratch.values);
}

// One per thread rather than one per sketch: a sketch then holds only its values between sorts, and
// sorting the levels of everyday size allocates nothing once the room has grown to them. Sorts
// never nest, so one room is enough for a thread.
SortScratch& ScratchOfThisThread() {
  thread_local SortScratch scratch;
  return scratch;
}

}  // namespace

void SortLevel(std::vector<int64_t>& level, size_t room_to_keep) {
  size_t runs = 1;
  for (size_t i = 1; i < level.size(); ++i) runs += level[i] < level[i - 1];
  if (runs == 1) return;
  SortScratch& scratch = ScratchOfThisThread();
  SortWith(level, runs, scratch);
  // Buckets number at most twice the values, so bounding the values' room bounds the counts' too.
  if (scratch.values.capacity() > room_to_keep || scratch.run_starts.capacity() > room_to_keep) {
    scratch = SortScratch();
  }
}

size_t SortRoomOfThisThread() { return ScratchOfThisThread().values.capacity(); }

}  // namespace dist_proc::aggregation::internal
