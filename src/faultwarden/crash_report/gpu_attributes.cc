#include "crash_report/gpu_attributes.h"

#include "absl/strings/str_cat.h"
#include "crash_report/text_conversions.h"

namespace crash_reporter {

bool AdapterMatches(std::string_view adapter, std::string_view text) {
  return text.find(adapter) != std::string_view::npos;
}

std::string DriverVersionText(uint64_t version) {
  return absl::StrCat(version >> 48, ".", (version >> 32) & 0xFFFF, ".", (version >> 16) & 0xFFFF,
                      ".", version & 0xFFFF);
}

void AddAdapterAttributes(const AdapterDescription& adapter, std::optional<uint64_t> driver_version,
                          GpuAttributes* attributes) {
  (*attributes)["gpu_desc"] = WideToUtf8(adapter.description).value_or("[failed]");
  (*attributes)["gpu_vendor_id"] = absl::StrCat(adapter.vendor_id);
  (*attributes)["gpu_device_id"] = absl::StrCat(adapter.device_id);
  (*attributes)["gpu_vram"] = absl::StrCat(adapter.dedicated_video_memory);
  (*attributes)["gpu_sys_ram_dedicated"] = absl::StrCat(adapter.dedicated_system_memory);
  (*attributes)["gpu_sys_ram_shared"] = absl::StrCat(adapter.shared_system_memory);
  if (driver_version) (*attributes)["gpu_driver_version"] = DriverVersionText(*driver_version);
}

}  // namespace crash_reporter
