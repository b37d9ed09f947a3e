#include <csignal>
#include <cstdlib>

#include "vek/base/port/fatal_stop.h"

namespace vek::port {

void FatalStop() {
  std::raise(SIGTRAP);
  // Only a debugger that lets the program go on gets here.
  std::abort();
}

}  // namespace vek::port
