#pragma once

namespace vek::port {

// Ends the process at once with a breakpoint trap: a debugger stops there, and without one the
// trap goes unhandled and the process dies.
[[noreturn]] void FatalStop();

}  // namespace vek::port
