#pragma once

#include <string_view>

#include "crash_report/gpu_attributes.h"

namespace crash_reporter {

// The crash annotations of the host's renderer description `description`: the text itself under
// "gpu_framewell_desc", and, for the first of the system's graphics adapters that it names, that
// adapter's description, ids, memory sizes and user-mode driver version. Without a match, or when
// the adapters cannot be listed, only the text. Shares nothing between calls; any thread.
GpuAttributes GetGpuAttributes(std::string_view description);

}  // namespace crash_reporter
