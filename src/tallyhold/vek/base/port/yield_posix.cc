#include <sched.h>

#include "vek/base/port/yield.h"

namespace vek::port {

void YieldToAnotherThread() { sched_yield(); }

}  // namespace vek::port
