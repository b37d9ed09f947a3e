#pragma once

namespace vek::port {

// Offers the rest of the calling thread's time slice to another ready thread, whatever its
// priority. For loops that wait by spinning: they must not keep the thread that they wait for,
// which may have a lower priority, from running. Each system has its file.
void YieldToAnotherThread();

}  // namespace vek::port
