#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "absl/random/bit_gen_ref.h"
#include "absl/random/random.h"
#include "dist_proc/aggregation/internal/kll_sampler.h"

namespace dist_proc::aggregation::internal {

// The levels of a KLL sketch. Level i holds values of weight 2^i; whenever the levels together hold
// as many values as their total capacity (about 3k), a full level is sorted and every other value
// of it moves up, so that the stack keeps a bounded sample of everything it took. Below the depth
// at which a level would hold fewer than 3 values, a sampler stands in for all lower levels.
//
// Not thread-safe: one thread at a time, as the sketch that owns it.
class KllCompactorStack {
 public:
  // Level indices are below this, so that weights 2^i and the sampler's capacity fit 63 bits.
  static constexpr int kMaxLevels = 63;

  // `k` >= 3 is the capacity of the top level. Draws come from `random` when given, which must
  // outlive the stack, else from a generator of the stack's own. Holds one empty level.
  KllCompactorStack(int64_t inv_eps, int32_t k, std::optional<absl::BitGenRef> random);

  KllCompactorStack(const KllCompactorStack&) = delete;
  KllCompactorStack& operator=(const KllCompactorStack&) = delete;
  ~KllCompactorStack();

  // Drops every value, level and the sampler; leaves one empty level. Keeps k and inv_eps.
  void Reset();

  // Takes one value of weight 1. Inline, as every value of a summarized metric comes through here.
  void Add(int64_t value) {
    if (sampler_ != nullptr) {
      sampler_->Add(value);
      return;
    }
    levels_[0].push_back(value);
    if (++stored_ >= capacity_) Compress();
  }

  // Takes `value` with weight `weight`; a weight below 1 does nothing.
  void AddWeighted(int64_t value, int weight);

  // Puts one value into level `level` (< kMaxLevels), then compresses.
  void AddAtLevel(int64_t value, int level);

  // Grows the sampler (making one if needed) to at least 2^`log_capacity` (at most 62), then lets
  // it absorb `weight` (at most that capacity) of `item`.
  void MergeSampler(int64_t item, int64_t weight, int log_capacity);

  // Takes the smaller of each: what a merge with a sketch of another size does.
  void ShrinkTo(int32_t k, int64_t inv_eps);

  // Appends each of `levels` (at most kMaxLevels) to the level of the same index, then compresses.
  // The values of the levels below the sampler rise to its level instead, as compactions would
  // carry them, and a value that an odd count leaves over goes through the sampler.
  void AppendLevels(const std::vector<std::vector<int64_t>>& levels);

  // Takes everything `other` holds: its sampler's weight, its size when it has more than one level,
  // and its levels. `other` may be this stack.
  void MergeFrom(const KllCompactorStack& other);

  // Sorts every level ascending, as serializing needs.
  void SortLevels();

  // Bytes held, by the sketch's reckoning: the fixed part of sketch and stack, the vectors and
  // their reserve, and the sampler.
  int64_t MemoryUsed() const;

  const std::vector<std::vector<int64_t>>& levels() const { return levels_; }
  const KllSampler* sampler() const { return sampler_.get(); }
  int32_t k() const { return k_; }
  int64_t inv_eps() const { return inv_eps_; }
  int64_t capacity() const { return capacity_; }
  int64_t stored() const { return stored_; }
  absl::BitGenRef random() { return random_; }

  // The capacity of level `level` while the stack has `num_levels` levels; 0 where fewer than 3.
  int64_t LevelCapacity(size_t level, size_t num_levels) const;

 private:
  // Appends an empty level and counts its capacity, or grows the sampler when the lowest level in
  // use would get too small.
  void AddLevel();

  // Makes the sampler, or doubles it, and moves what the level it now replaces holds upward.
  void GrowSampler();

  // Sorts level `level` and moves every other value of it into the level above, adding that level
  // when needed. The top level of a full stack is halved in place instead: only states that claim
  // more weight than their count get there.
  void CompactLevel(size_t level);

  // Compacts full levels, lowest first, until the levels hold fewer values than the capacity.
  void Compress();

  // Puts one value of weight 2^`level` into level `level`, which exists, or into the sampler when
  // that level lies below it.
  void Put(int64_t value, size_t level);

  // Appends `values` to level `level`, which exists.
  void Take(const std::vector<int64_t>& values, size_t level);

  // Turns `values`, of weight 2^`level` (below the sampler's level), into half as many of twice the
  // weight, as a compaction does, handing the sampler the one value that an odd count leaves over.
  void CarryUp(std::vector<int64_t>& values, int level);

  // Sorts `values` and keeps every other one, from a first chosen at random, each standing for the
  // two; answers how many were dropped.
  size_t Halve(std::vector<int64_t>& values);

  // Sorts `level` ascending, keeping the thread's sorting room only as large as this stack's
  // levels need.
  void Sort(std::vector<int64_t>& level) const;

  void ComputeLevelCapacities();

  std::vector<std::vector<int64_t>> levels_;
  int64_t inv_eps_;
  int32_t k_;
  int64_t capacity_ = 0;
  int64_t stored_ = 0;
  std::unique_ptr<absl::BitGen> owned_random_;
  absl::BitGenRef random_;
  std::unique_ptr<KllSampler> sampler_;
  // ceil(k (2/3)^depth), or 0 where that is below 3: what a level holds at each depth below the
  // top.
  std::array<int64_t, kMaxLevels> capacity_at_depth_{};
};

}  // namespace dist_proc::aggregation::internal
