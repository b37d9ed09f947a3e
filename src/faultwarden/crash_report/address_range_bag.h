#pragma once

#include <cstddef>
#include <cstdint>

namespace kerfmark {

// A range of addresses in this process: `size` bytes from `base`.
template <typename T>
struct CheckedRange {
  T base;
  T size;

  // False for {0, 0}, which marks a free entry of the bag, and for a range whose end would wrap
  // past the top of the address space.
  bool IsValid() const { return (base != 0 || size != 0) && size <= static_cast<T>(~base); }
};

static_assert(sizeof(CheckedRange<uint64_t>) == 16);

// The extra memory ranges that every dump of this process includes, in a fixed table that the
// crash handler reads out of this process's memory, at any time and without a lock. Its layout is
// therefore shared with the handler: 64 entries of {base, size}, where {0, 0} is free. Not
// thread-safe: its owner's lock guards it.
class TSimpleAddressRangeBag {
 public:
  static constexpr size_t kEntries = 64;

  // Puts `range` into the first free entry, without looking for duplicates or overlaps: a range
  // added twice takes two entries. False, after an ERROR line, when the range is not valid or the
  // bag is full.
  bool Insert(CheckedRange<uint64_t> range);

  // Frees the first entry that equals `range`. False, after an ERROR line, when none does; a free
  // entry is no range, so {0, 0} matches none.
  bool Remove(CheckedRange<uint64_t> range);

  const CheckedRange<uint64_t>& entry(size_t index) const { return entries_[index]; }

 private:
  CheckedRange<uint64_t>* Find(CheckedRange<uint64_t> range);

  CheckedRange<uint64_t> entries_[kEntries] = {};
};

static_assert(sizeof(TSimpleAddressRangeBag) == 1024);

}  // namespace kerfmark
