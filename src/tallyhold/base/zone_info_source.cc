#include "base/zone_info_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/strings/string_view.h"
#include "absl/strings/strip.h"
#include "base/critical_zones.h"

namespace base {

size_t MemZoneInfoSource::Read(void* destination, size_t size) {
  const size_t count = std::min(size, static_cast<size_t>(end_ - position_));
  std::memcpy(destination, position_, count);
  position_ += count;
  return count;
}

int MemZoneInfoSource::Skip(size_t size) {
  position_ += std::min(size, static_cast<size_t>(end_ - position_));
  return 0;
}

namespace {

const CriticalZone* FindCriticalZone(absl::string_view name) {
  const auto zones = CriticalZones();
  const auto found = std::lower_bound(
      zones.begin(), zones.end(), name,
      [](const CriticalZone& zone, absl::string_view wanted) { return zone.name < wanted; });
  return found != zones.end() && found->name == name ? &*found : nullptr;
}

}  // namespace

std::unique_ptr<absl::time_internal::cctz::ZoneInfoSource> MakeZoneInfoSource(
    const std::string& name, const ZoneInfoSourceFallback& fallback) {
  if (name == "Etc/Unknown") return MakeZoneInfoSource("Etc/GMT", fallback);
  if (auto source = fallback(name)) return source;
  absl::string_view wanted = name;
  absl::ConsumePrefix(&wanted, "crit:");
  const CriticalZone* zone = FindCriticalZone(wanted);
  if (zone == nullptr) return nullptr;
  ABSL_RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", name.c_str());
  return std::make_unique<CriticalZoneInfoSource>(zone->data.data(), zone->data.size());
}

}  // namespace base

namespace {

// The time-zone library reads this hook on every load of a zone. Where it is no weak symbol that
// we could define in its place, we can only assign it, before anything loads a zone.
[[maybe_unused]] const bool factory_installed = [] {
  absl::time_internal::cctz_extension::zone_info_source_factory = base::MakeZoneInfoSource;
  return true;
}();

}  // namespace
