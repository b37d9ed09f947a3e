// What canonicalizing the logging endpoint costs, as every upload does once: the time of one URL,
// and no allocation but the one of the canonical text.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "benchmark/benchmark.h"
#include "benchmark_limit.h"
#include "logging/delegate/upload_transport.h"
#include "url/canon_url.h"

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

std::atomic<int64_t> allocations{0};

constexpr double kMaxAllocations = 1;
// URLs made between two clock readings, so that reading the clock costs next to nothing.
constexpr int kBatch = 256;

// Each iteration reports the time of one URL, less that of the loop around it. The counter
// `text_copy_ns` shows what the one allowed allocation costs by itself, in the same state of the
// heap: the heap's speed, which varies from machine to machine far more than a lock pair's, is most
// of what a URL costs, so the limit is a multiple of that copy: a URL has come to 1.3 to 1.7 times
// it.
void CanonicalizeLoggingEndpoint(benchmark::State& state) {
  const std::string endpoint = tesselwick::logging::delegate::LoggingEndpoint();
  std::optional<url::CanonUrl> url(endpoint);  // Builds what then lasts for the process.
  benchmark::DoNotOptimize(url);

  // Each URL is destroyed before the next is made, as an upload does, so that the heap can hand
  // out the same block again.
  Seconds copying_text{0};
  int64_t allocated = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load(std::memory_order_relaxed);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      url.emplace(endpoint);
      benchmark::DoNotOptimize(url);
      url.reset();
    }
    const Seconds constructing = Clock::now() - start;
    allocated += allocations.load(std::memory_order_relaxed) - before;

    // The loop alone, to take away.
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(url);
      url.reset();
    }
    const Seconds looping = Clock::now() - start;

    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::string text(endpoint);
      benchmark::DoNotOptimize(text);
    }
    copying_text += Clock::now() - start;
    state.SetIterationTime((constructing - looping).count() / kBatch);
  }

  const double made = static_cast<double>(state.iterations()) * kBatch;
  const double allocations_per_url = static_cast<double>(allocated) / made;
  state.counters["allocations"] = allocations_per_url;
  state.counters["text_copy_ns"] = copying_text.count() * 1e9 / made;
  if (allocations_per_url > kMaxAllocations) {
    state.SkipWithError("allocates " + std::to_string(allocations_per_url) + " times per URL");
  }
}
BENCHMARK(CanonicalizeLoggingEndpoint)->Iterations(20000)->UseManualTime();
BENCHMARK_LIMIT("CanonicalizeLoggingEndpoint/iterations:20000/manual_time", "2 x text_copy_ns");

}  // namespace

// Counts every allocation of the program, so that the benchmark can see its own. The compiler
// cannot tell that these deletes free what these news allocate.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
