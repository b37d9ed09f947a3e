#include "dist_proc/aggregation/internal/kll_compactor_stack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "absl/log/check.h"
#include "dist_proc/aggregation/internal/level_sort.h"
#include "dist_proc/aggregation/internal/uniform.h"

namespace dist_proc::aggregation::internal {
namespace {

// A level below this size is not worth keeping: a sampler replaces it.
constexpr int64_t kMinLevelCapacity = 3;

// The sorting room that a thread keeps between sorts, in values: enough for any level of a sketch
// of everyday size (the levels hold fewer than about 3k values together), so that such sketches
// sort without allocating, and never more than a ceiling, since k may come from a merged state.
constexpr int64_t kSortRoomPerK = 4;
constexpr int64_t kMaxSortRoom = int64_t{1} << 16;

// (2/3)^exponent by repeated squaring. The rounding of this product decides where a level fills
// up, so every sketch must compute it exactly so.
double TwoThirdsToThe(int exponent) {
  double result = 1.0;
  double base = 2.0 / 3.0;
  while (exponent > 0) {
    if (exponent & 1) result *= base;
    base *= base;
    exponent >>= 1;
  }
  return result;
}

void Release(std::vector<int64_t>& level) { std::vector<int64_t>().swap(level); }

}  // namespace

KllCompactorStack::KllCompactorStack(int64_t inv_eps, int32_t k,
                                     std::optional<absl::BitGenRef> random)
    : inv_eps_(inv_eps),
      k_(k),
      owned_random_(random.has_value() ? nullptr : std::make_unique<absl::BitGen>()),
      random_(random.has_value() ? *random : absl::BitGenRef(*owned_random_)) {
  DCHECK_GE(k, kMinLevelCapacity);
  ComputeLevelCapacities();
  Reset();
}

KllCompactorStack::~KllCompactorStack() = default;

void KllCompactorStack::Reset() {
  levels_.clear();
  sampler_.reset();
  capacity_ = 0;
  stored_ = 0;
  AddLevel();
}

void KllCompactorStack::AddWeighted(int64_t value, int weight) {
  if (weight <= 0) return;
  int64_t rest = weight;
  size_t level = 0;
  if (sampler_ != nullptr) {
    // The sampler may grow while it absorbs the remainder; the rest is counted in its units before.
    const int64_t capacity = sampler_->capacity();
    level = sampler_->log_capacity();
    sampler_->AddWeighted(value, rest % capacity);
    rest /= capacity;
    if (rest == 0) {
      Compress();
      return;
    }
  }
  // One value in each level whose bit is set: the weights 2^level add up to the weight taken. A
  // 31-bit weight reaches at most level 30.
  for (; rest != 0; rest >>= 1, ++level) {
    while (levels_.size() <= level) AddLevel();
    if (rest & 1) Put(value, level);
  }
  Compress();
}

void KllCompactorStack::AddAtLevel(int64_t value, int level) {
  DCHECK_LT(level, kMaxLevels);
  while (levels_.size() <= static_cast<size_t>(level)) AddLevel();
  Put(value, level);
  Compress();
}

void KllCompactorStack::MergeSampler(int64_t item, int64_t weight, int log_capacity) {
  DCHECK_LT(log_capacity, kMaxLevels);
  while (sampler_ == nullptr || sampler_->log_capacity() < log_capacity) GrowSampler();
  sampler_->AddWeighted(item, weight);
}

void KllCompactorStack::ShrinkTo(int32_t k, int64_t inv_eps) {
  inv_eps_ = std::min(inv_eps_, inv_eps);
  if (k >= k_) return;
  // The total capacity stays: it was counted level by level as the stack grew.
  k_ = k;
  ComputeLevelCapacities();
}

void KllCompactorStack::AppendLevels(const std::vector<std::vector<int64_t>>& levels) {
  DCHECK_LE(levels.size(), static_cast<size_t>(kMaxLevels));
  // The other's empty top levels count too: each level adds its capacity, and the written state
  // lists every level.
  while (levels_.size() < levels.size()) AddLevel();
  // The levels below the sampler stay empty: what `levels` holds there is carried up to the
  // sampler's level. Its emissions may grow it, so where it stands is looked up at every level.
  std::vector<int64_t> carried;
  size_t level = 0;
  for (; sampler_ != nullptr && level < static_cast<size_t>(sampler_->log_capacity()); ++level) {
    if (level < levels.size()) {
      carried.insert(carried.end(), levels[level].begin(), levels[level].end());
    }
    CarryUp(carried, static_cast<int>(level));
  }
  DCHECK(carried.empty() || level < levels_.size());
  Take(carried, level);
  for (; level < levels.size(); ++level) Take(levels[level], level);
  Compress();
}

void KllCompactorStack::MergeFrom(const KllCompactorStack& other) {
  if (&other == this) {
    // Merging into itself would read levels while they grow.
    std::vector<std::vector<int64_t>> levels = levels_;
    const KllSampler* sampler = sampler_.get();
    if (sampler != nullptr && sampler->sampled_weight() != 0) {
      MergeSampler(sampler->sampled_item(), sampler->sampled_weight(), sampler->log_capacity());
    }
    AppendLevels(levels);
    return;
  }
  const KllSampler* sampler = other.sampler();
  if (sampler != nullptr && sampler->sampled_weight() != 0) {
    MergeSampler(sampler->sampled_item(), sampler->sampled_weight(), sampler->log_capacity());
  }
  if (other.levels_.size() > 1) ShrinkTo(other.k_, other.inv_eps_);
  AppendLevels(other.levels_);
}

void KllCompactorStack::Put(int64_t value, size_t level) {
  // Adding a level, or the sampler's own emission, may have grown the sampler past `level`; the
  // levels below it stay empty.
  if (sampler_ != nullptr && level < static_cast<size_t>(sampler_->log_capacity())) {
    sampler_->AddWeighted(value, int64_t{1} << level);
    return;
  }
  levels_[level].push_back(value);
  ++stored_;
}

void KllCompactorStack::Take(const std::vector<int64_t>& values, size_t level) {
  if (values.empty()) return;
  levels_[level].insert(levels_[level].end(), values.begin(), values.end());
  stored_ += static_cast<int64_t>(values.size());
}

void KllCompactorStack::CarryUp(std::vector<int64_t>& values, int level) {
  if (values.empty()) return;
  // Feeding every value to the sampler would pick one of each few in the order they come, an
  // error in every rank; a compaction of the sorted values errs by at most one value's weight.
  // The value that an odd count leaves over goes to the sampler, so that the weight is kept.
  if (values.size() % 2 == 1) {
    const int64_t left_over = values.back();
    values.pop_back();
    sampler_->AddWeighted(left_over, int64_t{1} << level);
  }
  Halve(values);
}

size_t KllCompactorStack::Halve(std::vector<int64_t>& values) {
  Sort(values);
  const size_t offset = UniformBelow(random_, 2);
  size_t kept = 0;
  for (size_t i = offset; i < values.size(); i += 2) values[kept++] = values[i];
  const size_t dropped = values.size() - kept;
  values.resize(kept);
  return dropped;
}

void KllCompactorStack::SortLevels() {
  for (std::vector<int64_t>& level : levels_) Sort(level);
}

int64_t KllCompactorStack::MemoryUsed() const {
  constexpr int64_t kFixedBytes = 168;
  constexpr int64_t kSamplerBytes = 48;
  int64_t bytes =
      kFixedBytes + static_cast<int64_t>(levels_.capacity() * sizeof(std::vector<int64_t>));
  for (const std::vector<int64_t>& level : levels_) {
    bytes += static_cast<int64_t>(level.capacity() * sizeof(int64_t));
  }
  if (sampler_ != nullptr) bytes += kSamplerBytes;
  return bytes;
}

int64_t KllCompactorStack::LevelCapacity(size_t level, size_t num_levels) const {
  DCHECK_LT(level, num_levels);
  return capacity_at_depth_[num_levels - 1 - level];
}

void KllCompactorStack::AddLevel() {
  DCHECK_LT(levels_.size(), static_cast<size_t>(kMaxLevels));
  levels_.emplace_back();
  const int lowest = sampler_ == nullptr ? 0 : sampler_->log_capacity();
  const int64_t capacity = capacity_at_depth_[levels_.size() - 1 - lowest];
  if (capacity > 0) {
    capacity_ += capacity;
  } else {
    GrowSampler();
  }
}

void KllCompactorStack::GrowSampler() {
  size_t replaced = 0;
  if (sampler_ == nullptr) {
    sampler_ = std::make_unique<KllSampler>(this);
  } else {
    replaced = sampler_->log_capacity();
    sampler_->DoubleCapacity();
  }
  CompactLevel(replaced);
}

void KllCompactorStack::CompactLevel(size_t level) {
  if (level + 1 == levels_.size()) {
    if (levels_.size() == static_cast<size_t>(kMaxLevels)) {
      stored_ -= static_cast<int64_t>(Halve(levels_[level]));
      return;
    }
    // Adding a level may grow the sampler, which compacts a lower level and adds to this one; the
    // levels vector may move, so the level is looked up afresh below.
    AddLevel();
  }
  std::vector<int64_t>& from = levels_[level];
  std::vector<int64_t>& to = levels_[level + 1];
  Sort(from);
  const size_t offset = UniformBelow(random_, 2);
  size_t kept = 0;
  for (size_t i = offset; i < from.size(); i += 2, ++kept) to.push_back(from[i]);
  stored_ -= static_cast<int64_t>(from.size() - kept);
  // An emptied level gives its storage back, so that the sketch holds about its values and no
  // more: a level that once took a large merge would otherwise keep that room.
  Release(from);
}

void KllCompactorStack::Compress() {
  while (stored_ >= capacity_) {
    bool compacted = false;
    for (size_t i = 0; i < levels_.size(); ++i) {
      if (levels_[i].empty() ||
          levels_[i].size() < static_cast<size_t>(LevelCapacity(i, levels_.size()))) {
        continue;
      }
      CompactLevel(i);
      compacted = true;
      if (stored_ < capacity_) return;
    }
    // The capacity is the sum of those of the levels in use, so some level is full while the
    // total is reached. Should a merge of odd sizes ever leave none full, the next values added
    // fill the lowest one, and compressing goes on then.
    if (!compacted) return;
  }
}

void KllCompactorStack::Sort(std::vector<int64_t>& level) const {
  SortLevel(level, static_cast<size_t>(std::min(kSortRoomPerK * k_, kMaxSortRoom)));
}

void KllCompactorStack::ComputeLevelCapacities() {
  for (int depth = 0; depth < kMaxLevels; ++depth) {
    const double capacity = std::ceil(k_ * TwoThirdsToThe(depth));
    capacity_at_depth_[depth] = capacity >= kMinLevelCapacity ? static_cast<int64_t>(capacity) : 0;
  }
}

}  // namespace dist_proc::aggregation::internal
