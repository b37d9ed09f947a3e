// The settings of data buffers. Nothing here builds data buffers, but the settings stay registered
// so that a command line or configuration that names them keeps working.

#include <cstdint>

#include "absl/flags/flag.h"

ABSL_RETIRED_FLAG(bool, databuffer_expensive_check, false, "retired");

ABSL_FLAG(int64_t, databuffer_copy_threshold_percent, 75,
          "Copy rather than share DataBufferBlocks that are using (sharing) less than this percent "
          "of capacity.");
