// What feeding a summarized metric costs the recorder, which adds under its queue lock.
//
// Limit: one Add at k = 4096 costs at most 5 uncontended lock-and-unlock pairs of a mutex, both
// measured in this run. The benchmark fails when it costs more.

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "absl/strings/str_format.h"
#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "dist_proc/aggregation/kll_quantile.h"

namespace {

using Sketch = dist_proc::aggregation::KLLQuantile<int64_t>;

constexpr int kValues = 10'000'000;
constexpr double kMaxLockPairsPerAdd = 5;

template <typename Work>
double NanosecondsPer(int64_t count, Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(count);
}

double NanosecondsPerLockPair() {
  absl::Mutex mutex;
  return NanosecondsPer(kValues, [&] {
    for (int i = 0; i < kValues; ++i) {
      const absl::MutexLock lock(&mutex);
      benchmark::ClobberMemory();
    }
  });
}

void AddTenMillionRandomValues(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::vector<int64_t> values(kValues);
  for (int64_t& value : values) value = static_cast<int64_t>(random());
  dist_proc::aggregation::KLLQuantileOptions options;
  options.k = 4096;

  double add = 0;
  for (auto _ : state) {
    std::unique_ptr<Sketch> sketch = *Sketch::Create(options);
    add = NanosecondsPer(kValues, [&] {
      for (const int64_t value : values) sketch->Add(value);
    });
    benchmark::DoNotOptimize(sketch->num_values());
  }
  const double lock_pair = NanosecondsPerLockPair();
  state.counters["ns_per_add"] = add;
  state.counters["lock_pairs_per_add"] = add / lock_pair;
  if (add > kMaxLockPairsPerAdd * lock_pair) {
    state.SkipWithError(
        absl::StrFormat("Add takes %.1f ns, %.2f lock pairs: over its limit of %.0f", add,
                        add / lock_pair, kMaxLockPairsPerAdd));
  }
}
BENCHMARK(AddTenMillionRandomValues)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
