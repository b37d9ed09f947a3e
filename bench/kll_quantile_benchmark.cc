// What feeding a summarized metric costs the recorder, which adds under its queue lock: one Add at
// k = 4096, over ten million random values.

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "benchmark_limit.h"
#include "dist_proc/aggregation/kll_quantile.h"

namespace {

using Sketch = dist_proc::aggregation::KLLQuantile<int64_t>;

constexpr int kValues = 10'000'000;

// Each iteration reports the time of one Add, so that the limit reads in the same units as the
// reference costs.
void AddTenMillionRandomValues(benchmark::State& state) {
  std::mt19937_64 random(1);
  std::vector<int64_t> values(kValues);
  for (int64_t& value : values) value = static_cast<int64_t>(random());
  dist_proc::aggregation::KLLQuantileOptions options;
  options.k = 4096;

  for (auto _ : state) {
    std::unique_ptr<Sketch> sketch = *Sketch::Create(options);
    const auto start = std::chrono::steady_clock::now();
    for (const int64_t value : values) sketch->Add(value);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(sketch->num_values());
    state.SetIterationTime(elapsed.count() / kValues);
  }
}
BENCHMARK(AddTenMillionRandomValues)->Iterations(1)->UseManualTime();
BENCHMARK_LIMIT("AddTenMillionRandomValues/iterations:1/manual_time", "5L");

}  // namespace
