/*
 * Reads the steady time line from the C++ library's steady clock.
 */
#include <chrono>

#include "util/time/steady_clock.h"

namespace tuvo {

SteadyClock::TimePoint RealTimeSteadyClock::SteadyNow() { return std::chrono::steady_clock::now(); }

}  // namespace tuvo
