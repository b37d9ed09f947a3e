// The costs in which limits are stated, so that a limit means the same on every machine.

#include <chrono>

#include "absl/synchronization/mutex.h"
#include "absl/time/clock.h"
#include "benchmark/benchmark.h"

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

}  // namespace
