// The private memory of this process, for the programs that measure what a round of work leaves
// behind.

#ifndef BENCH_PRIVATE_BYTES_H_
#define BENCH_PRIVATE_BYTES_H_

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

// Ends the program with 2 when the system does not tell, since a reading of 0 would pass any limit.
inline double PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof(counters))) {
    std::fprintf(stderr, "Unable to read the memory counters: %lu\n", GetLastError());
    std::exit(2);
  }
  // Some systems leave PrivateUsage empty; the commit charge is the same figure.
  return static_cast<double>(counters.PrivateUsage != 0 ? counters.PrivateUsage
                                                        : counters.PagefileUsage);
}

}  // namespace bench

#endif  // BENCH_PRIVATE_BYTES_H_
