#include "vek/base/port/module_pin.h"

namespace vek::port {

// What this code is built into here is never unloaded while it runs.
void PinThisModule() {}

}  // namespace vek::port
