#include <windows.h>

#include "vek/base/port/yield.h"

namespace vek::port {

// Sleep(0) would give way only to threads of the caller's priority or higher.
void YieldToAnotherThread() { SwitchToThread(); }

}  // namespace vek::port
