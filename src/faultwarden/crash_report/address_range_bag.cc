#include "crash_report/address_range_bag.h"

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

CheckedRange<uint64_t>* TSimpleAddressRangeBag::Find(CheckedRange<uint64_t> range) {
  for (CheckedRange<uint64_t>& entry : entries_) {
    if (entry.base == range.base && entry.size == range.size) return &entry;
  }
  return nullptr;
}

bool TSimpleAddressRangeBag::Insert(CheckedRange<uint64_t> range) {
  // The handler reads every entry as a range, and skips those that read as free.
  if (!range.IsValid()) {
    MO_LOG(ERROR) << "invalid range to insert";
    return false;
  }
  CheckedRange<uint64_t>* free = Find({0, 0});
  if (free == nullptr) {
    MO_LOG(ERROR) << "no space available to insert range";
    return false;
  }
  *free = range;
  return true;
}

bool TSimpleAddressRangeBag::Remove(CheckedRange<uint64_t> range) {
  CheckedRange<uint64_t>* entry = range.IsValid() ? Find(range) : nullptr;
  if (entry == nullptr) {
    MO_LOG(ERROR) << "did not find range to remove";
    return false;
  }
  *entry = {0, 0};
  return true;
}

}  // namespace kerfmark
