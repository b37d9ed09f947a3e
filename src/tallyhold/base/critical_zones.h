#pragma once

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace base {

// A zone whose compiled data is built into this library.
struct CriticalZone {
  absl::string_view name;
  absl::Span<const char> data;  // Compiled zone data, as zone files hold it.
};

// The built-in zones, sorted by name.
absl::Span<const CriticalZone> CriticalZones();

}  // namespace base
