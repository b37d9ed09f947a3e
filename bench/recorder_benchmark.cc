// What the exports that a game calls from its frame loop cost, through the DLL, on one thread
// and on 4 at once. Each one-thread run declares its limit beside it, as a multiple of the
// reference costs of the same run (benchmark_limit.h); a four-thread run, where the threads queue
// on the recorder's lock, in L at about what the code before the counting cells and the lock-free
// fetch of the recorder took, and the count of a held code as a multiple of the least that any
// count on 4 threads costs.
//
// QueuedMillionEvents reports the peak working set of the process, in MiB, after a million
// instant events without details have been queued. The peak is the process's, so to see its own,
// run it alone, as `./dev bench` runs every benchmark: --benchmark_filter=QueuedMillionEvents.

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "benchmark/benchmark.h"
#include "benchmark_limit.h"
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
BENCHMARK_LIMIT("AddInstantEventWithMetric/iterations:1048576", "2 x (3L + W)");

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
BENCHMARK(AddInstantEventWithMetricSmallQueue)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_LIMIT("AddInstantEventWithMetricSmallQueue/real_time/threads:1", "2 x (3L + W)");
BENCHMARK_LIMIT("AddInstantEventWithMetricSmallQueue/real_time/threads:4", "200L");

// What every count pays: it reads the performance counter, as the steady clock does, and draws its
// sequence numbers with one add to the number that all threads share, whose cache line passes from
// core to core when threads count at once. Returns the nanoseconds that the pair takes on the
// calling thread, over enough pairs that the clock readings around them cost nothing.
double ReadCounterAndAddToSharedNumber() {
  constexpr int kPairs = 1 << 18;
  alignas(64) static std::atomic<int64_t> shared_number{1};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPairs; ++i) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    benchmark::DoNotOptimize(counter);
    benchmark::DoNotOptimize(shared_number.fetch_add(2));
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kPairs;
}

// A code that the queue holds: on one thread, the steady clock and the few atomic steps around
// it; on 4, they add the passing of the sequence counter's cache line from thread to thread. The
// counter `pair_ns` is what that pair alone costs, measured by the same threads at once as soon as
// they leave the timed loop, which they leave together: where the threads land on the processor
// moves each figure by a third from one repetition to the next, so the two must share the cores.
void IncrementHighFrequencyEventStep(benchmark::State& state) {
  Flush();
  for (auto _ : state) increment_high_frequency_event_step(20002, 3);
  state.counters["pair_ns"] =
      benchmark::Counter(ReadCounterAndAddToSharedNumber(), benchmark::Counter::kAvgThreads);
}
BENCHMARK(IncrementHighFrequencyEventStep)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_LIMIT("IncrementHighFrequencyEventStep/real_time/threads:1", "4L + S");
// With the code as it is, the count came to 1.02 to 1.11 times the pair; a count that took the
// queue lock every time came to 1.94 to 2.05.
BENCHMARK_LIMIT("IncrementHighFrequencyEventStep/real_time/threads:4", "1.5 x pair_ns");

// A code that the queue does not hold yet, each time: the wall clock is read for its start, and a
// counter is made for it. An iteration fills a queue with 4096 new codes, so that the growth of its
// map of counters is part of what is measured, and then empties it out of the timing, which is
// taken by hand: the benchmark library's own pausing of its timer asks Wine's server for the
// thread's time, which would be billed to the calls.
void IncrementHighFrequencyEventStepNewKey(benchmark::State& state) {
  constexpr int64_t kCodesPerQueue = 4096;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t code = 0; code < kCodesPerQueue; ++code) {
      increment_high_frequency_event_step(40000 + code, 3);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / kCodesPerQueue);
    Flush();
  }
}
BENCHMARK(IncrementHighFrequencyEventStepNewKey)->Iterations(256)->UseManualTime();
BENCHMARK_LIMIT("IncrementHighFrequencyEventStepNewKey/iterations:256/manual_time",
                "1.25 x (4L + W + S)");

void IncrementHistogramMetric(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(2500);
  size_t i = 0;
  for (auto _ : state) increment_histogram_metric(kFrameTime, values[i++ % values.size()]);
}
BENCHMARK(IncrementHistogramMetric)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_LIMIT("IncrementHistogramMetric/real_time/threads:1", "3L");
BENCHMARK_LIMIT("IncrementHistogramMetric/real_time/threads:4", "35L");

void IncrementSummarizedMetric(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(1'000'000);
  size_t i = 0;
  for (auto _ : state) increment_summarized_metric(30001, values[i++ % values.size()]);
}
BENCHMARK(IncrementSummarizedMetric)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_LIMIT("IncrementSummarizedMetric/real_time/threads:1", "8L");
BENCHMARK_LIMIT("IncrementSummarizedMetric/real_time/threads:4", "90L");

void IncrementHistogramMetricWithPackageDetails(benchmark::State& state) {
  Flush();
  const std::vector<int64_t> values = RandomValues(2500);
  size_t i = 0;
  for (auto _ : state) {
    increment_histogram_metric_with_package_details(kFrameTime, values[i++ % values.size()],
                                                    "com.example.game", "1.2.3", 123);
  }
}
BENCHMARK(IncrementHistogramMetricWithPackageDetails)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_LIMIT("IncrementHistogramMetricWithPackageDetails/real_time/threads:1", "40L");
BENCHMARK_LIMIT("IncrementHistogramMetricWithPackageDetails/real_time/threads:4", "400L");

void QueuedMillionEvents(benchmark::State& state) {
  for (auto _ : state) {
    Flush();
    for (int i = 0; i < 1'000'000; ++i) add_instant_event(20003);
  }
  PROCESS_MEMORY_COUNTERS counters{};
  // A peak of 0 would pass any limit.
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
    state.SkipWithError("cannot read the process's memory counters");
  }
  state.counters["peak_mib"] = static_cast<double>(counters.PeakWorkingSetSize) / (1 << 20);
  Flush();
}
BENCHMARK(QueuedMillionEvents)->Iterations(1);
BENCHMARK_LIMIT("QueuedMillionEvents/iterations:1", "peak_mib <= 128");

}  // namespace
