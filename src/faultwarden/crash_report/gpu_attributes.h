#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "absl/container/flat_hash_map.h"

// The crash annotations that describe the graphics adapter which the host renders with. What is
// read from the system lies in graphics_driver_info.h; this is what is made of it. Pure functions.

namespace crash_reporter {

using GpuAttributes = absl::flat_hash_map<std::string, std::string>;

// What the system says of one graphics adapter.
struct AdapterDescription {
  std::wstring description;
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
  uint64_t dedicated_video_memory = 0;
  uint64_t dedicated_system_memory = 0;
  uint64_t shared_system_memory = 0;
};

// Whether the host's free text `text` names the adapter described as `adapter`: the description
// occurs in it as it stands, case included. An empty description matches any text.
bool AdapterMatches(std::string_view adapter, std::string_view text);

// "31.0.15.3623": the four 16-bit parts of a user-mode driver version, most significant first.
std::string DriverVersionText(uint64_t version);

// The attributes of the matched `adapter`, added to `*attributes`; the driver version only when
// there is one.
void AddAdapterAttributes(const AdapterDescription& adapter, std::optional<uint64_t> driver_version,
                          GpuAttributes* attributes);

}  // namespace crash_reporter
