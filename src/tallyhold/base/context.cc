/*
 * Defines a boolean flag that is on unless set otherwise.
 */
#include "absl/flags/flag.h"

ABSL_FLAG(bool, harden_with_context, true, "Harden WithContext against invalid use cases");
