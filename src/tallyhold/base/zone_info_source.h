#pragma once

// Where the time-zone library finds zone data: its own sources first, then the zones built into
// this library, so that the zones that we rely on load on a machine without zone files. The
// factory is installed at load.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace base {

// Reads zone data from bytes that outlive it. Not thread-safe; the time-zone library uses each
// source on one thread.
class MemZoneInfoSource : public absl::time_internal::cctz::ZoneInfoSource {
 public:
  MemZoneInfoSource(const char* data, size_t size) : position_(data), end_(data + size) {}

  // Copies what is left, up to `size` bytes, and returns how many it copied.
  size_t Read(void* destination, size_t size) override;
  // Skips what is left, up to `size` bytes. Succeeds (returns 0) even when fewer were left.
  int Skip(size_t size) override;
  std::string Version() const override { return {}; }

 private:
  const char* position_;
  const char* end_;
};

// A zone built into this library.
class CriticalZoneInfoSource : public MemZoneInfoSource {
 public:
  using MemZoneInfoSource::MemZoneInfoSource;
};

using ZoneInfoSourceFallback =
    std::function<std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource>(const std::string&)>;

// The source of zone `name`: what `fallback` (the time-zone library's own loader) finds, else a
// built-in zone, named with or without "crit:" in front, else null. "Etc/Unknown" is "Etc/GMT".
std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> MakeZoneInfoSource(
    const std::string& name, const ZoneInfoSourceFallback& fallback);

}  // namespace base
