// What the exports that a game calls from its frame loop cost, through the DLL. Each limit is a
// multiple of the reference costs of the same run: L (LockAndUnlock), W (ReadWallClock) and S
// (ReadSteadyClock).
//
//   add_instant_event_with_metric                     2 x (3L + W)
//   increment_high_frequency_event_step               1.25 x (4L + W + S)
//   increment_histogram_metric, code 10008            4L
//   increment_summarized_metric                       8L
//   increment_histogram_metric_with_package_details   40L
//
// QueuedMillionEvents reports the peak working set of the process, in MiB, after a million
// instant events without details have been queued; it must stay at or below 128. The peak is the
// process's, so run it alone: --benchmark_filter=QueuedMillionEvents.

#include <windows.h>

#include <psapi.h>

#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "tallyhold.h"

namespace {

constexpr int64_t kFrameTime = 10008;
constexpr int kQueuedEvents = 1 << 20;

// Empties the queue, so that one benchmark does not pay for what the previous one queued.
void Flush() { start_new_session(); }

std::vector<int64_t> RandomValues(int64_t below) {
  std::mt19937_64 random(1);
  std::uniform_int_distribution<int64_t> value(0, below - 1);
  std::vector<int64_t> values(4096);
  for (int64_t& v : values) v = value(random);
  return values;
}

void AddInstantEventWithMetric(benchmark::State& state) {
  Flush();
  int64_t metric = 0;
  for (auto _ : state) add_instant_event_with_metric(20001, ++metric);
}
BENCHMARK(AddInstantEventWithMetric)->Iterations(kQueuedEvents);

// The same while the queue stays small, as between the exports of a game's frame loop: without
// the growth of one long queue.
void AddInstantEventWithMetricSmallQueue(benchmark::State& state) {
  int64_t metric = 0;
  for (auto _ : state) {
    add_instant_event_with_metric(20001, ++metric);
    if (metric % 4096 == 0) {
      state.PauseTiming();
      Flush();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(AddInstantEventWithMetricSmallQueue);

void IncrementHighFrequencyEventStep(benchmark::State& state) {
  Flush();
  for (auto _ : state) increment_high_frequency_event_step(20002, 3);
}
BENCHMARK(IncrementHighFrequencyEventStep);

void IncrementHistogramMetric(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(2500);
  size_t i = 0;
  for (auto _ : state) increment_histogram_metric(kFrameTime, values[i++ % values.size()]);
}
BENCHMARK(IncrementHistogramMetric);

void IncrementSummarizedMetric(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(1'000'000);
  size_t i = 0;
  for (auto _ : state) increment_summarized_metric(30001, values[i++ % values.size()]);
}
BENCHMARK(IncrementSummarizedMetric);

void IncrementHistogramMetricWithPackageDetails(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(2500);
  size_t i = 0;
  for (auto _ : state) {
    increment_histogram_metric_with_package_details(kFrameTime, values[i++ % values.size()],
                                                    "com.example.game", "1.2.3", 123);
  }
}
BENCHMARK(IncrementHistogramMetricWithPackageDetails);

void QueuedMillionEvents(benchmark::State& state) {
  for (auto _ : state) {
    Flush();
    for (int i = 0; i < 1'000'000; ++i) add_instant_event(20003);
  }
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  state.counters["peak_mib"] = static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
  Flush();
}
BENCHMARK(QueuedMillionEvents)->Iterations(1);

}  // namespace
