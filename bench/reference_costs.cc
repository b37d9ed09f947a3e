// The costs in which limits are stated, so that a limit means the same on every machine, and the
// main function of every benchmark program.

#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "benchmark/benchmark.h"
#include "benchmark_limit.h"

namespace bench {

// The runner finds the limits in the report's context, under this prefix and the run's name.
constexpr char kLimitPrefix[] = "limit:";

bool DeclareLimit(const char* run, const char* limit) {
  benchmark::AddCustomContext(std::string(kLimitPrefix) + run, limit);
  return true;
}

}  // namespace bench

namespace {

void LockAndUnlock(benchmark::State& state) {
  absl::Mutex mutex;
  for (auto _ : state) {
    const absl::MutexLock lock(&mutex);
  }
}
BENCHMARK(LockAndUnlock);

void ReadWallClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(absl::Now());
}
BENCHMARK(ReadWallClock);

void ReadSteadyClock(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(ReadSteadyClock);

// What the whole program held at most, benchmarks and reference costs together.
size_t PeakWorkingSetBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // On the error stream, so that a report on the output stream stays one JSON document.
  std::fprintf(stderr, "peak working set: %zu bytes\n", PeakWorkingSetBytes());
  return 0;
}
