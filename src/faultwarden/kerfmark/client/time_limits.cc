#include "kerfmark/client/time_limits.h"

namespace kerfmark {

TimeLimits& CurrentTimeLimits() {
  // Constant-initialized, so that a crashing thread reads it without a guard.
  static constinit TimeLimits limits;
  return limits;
}

}  // namespace kerfmark
