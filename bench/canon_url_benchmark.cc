// What canonicalizing the logging endpoint costs, as every upload does once. Limits: at most 15
// uncontended mutex lock-and-unlock pairs of the same run, and no allocation but the one of the
// canonical text.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "url/canon_url.h"

namespace {

using Clock = std::chrono::steady_clock;
using Nanoseconds = std::chrono::duration<double, std::nano>;

std::atomic<int64_t> allocations{0};

constexpr double kMaxLockPairs = 15;
constexpr double kMaxAllocations = 1;
// URLs made between two clock readings, so that reading the clock costs next to nothing.
constexpr int kBatch = 256;

const std::string& LoggingEndpoint() {
  static const std::string* const endpoint =
      new std::string("https://" TALLYHOLD_LOG_HOST "/log?hasfast=true");
  return *endpoint;
}

double NanosecondsPerLockPair() {
  constexpr int kPairs = 1'000'000;
  absl::Mutex mutex;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kPairs; ++i) {
    const absl::MutexLock lock(&mutex);
  }
  return Nanoseconds(Clock::now() - start).count() / kPairs;
}

void CanonicalizeLoggingEndpoint(benchmark::State& state) {
  const std::string& endpoint = LoggingEndpoint();
  std::optional<url::CanonUrl> url(endpoint);  // Builds what then lasts for the process.
  benchmark::DoNotOptimize(url);
  const double lock_pair = NanosecondsPerLockPair();

  // Each URL is destroyed before the next is made, as an upload does, so that the heap can hand
  // out the same block again.
  Nanoseconds constructing{0};
  Nanoseconds looping{0};
  Nanoseconds copying_text{0};
  int64_t allocated = 0;
  for (auto _ : state) {
    const int64_t before = allocations.load(std::memory_order_relaxed);
    Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      url.emplace(endpoint);
      benchmark::DoNotOptimize(url);
      url.reset();
    }
    constructing += Clock::now() - start;
    allocated += allocations.load(std::memory_order_relaxed) - before;

    // The loop alone, to take away.
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      benchmark::DoNotOptimize(url);
      url.reset();
    }
    looping += Clock::now() - start;

    // What the one allowed allocation costs by itself.
    start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      std::string text(endpoint);
      benchmark::DoNotOptimize(text);
    }
    copying_text += Clock::now() - start;
  }

  const double made = static_cast<double>(state.iterations()) * kBatch;
  const double lock_pairs = (constructing - looping).count() / made / lock_pair;
  const double allocations_per_url = static_cast<double>(allocated) / made;
  state.counters["lock_pairs"] = lock_pairs;
  state.counters["allocations"] = allocations_per_url;
  state.counters["text_copy_lock_pairs"] = copying_text.count() / made / lock_pair;
  if (lock_pairs > kMaxLockPairs) {
    state.SkipWithError("costs " + std::to_string(lock_pairs) +
                        " lock pairs, more than 15, of which " +
                        std::to_string(copying_text.count() / made / lock_pair) +
                        " go to allocating and freeing a copy of the text");
  }
  if (allocations_per_url > kMaxAllocations) {
    state.SkipWithError("allocates " + std::to_string(allocations_per_url) + " times per URL");
  }
}
BENCHMARK(CanonicalizeLoggingEndpoint)->MinTime(1);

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
