/*
 * Defines the process-wide switch, off unless set, for crashing on a RET_CHECK* failure.
 */
#include "absl/flags/flag.h"

ABSL_FLAG(bool, ret_check_abort_on_failure, false,
          "Forces RET_CHECK* macros to behave like CHECK and crash the process on failure.  It can "
          "be useful in some test cases, but not recommended in production.");
