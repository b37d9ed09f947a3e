/*
 * Defines a signed flag, so that negative values parse too and mean no limit.
 */
#include <cstdint>

#include "absl/flags/flag.h"

ABSL_FLAG(int32_t, virtual_memory_limit_mb, 0,
          "The limit of the process's virtual memory, in MB; 0 or less means no limit. A poor way "
          "to limit how much memory the process really uses.");
