// What canonicalizing the logging endpoint costs, as every upload does once. Limits: at most 15
// uncontended mutex lock-and-unlock pairs of the same run, and no allocation but the one of the
// canonical text.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "absl/synchronization/mutex.h"
#include "benchmark/benchmark.h"
#include "url/canon_url.h"

namespace {

std::atomic<int64_t> allocations{0};

constexpr double kMaxLockPairs = 15;
constexpr double kMaxAllocations = 1;
constexpr int64_t kIterationsToJudge = 10'000;

const std::string& LoggingEndpoint() {
  static const std::string* const endpoint =
      new std::string("https://" TALLYHOLD_LOG_HOST "/log?hasfast=true");
  return *endpoint;
}

double NanosecondsPerLockPair() {
  constexpr int kPairs = 1'000'000;
  absl::Mutex mutex;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPairs; ++i) {
    const absl::MutexLock lock(&mutex);
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kPairs;
}

void CanonicalizeLoggingEndpoint(benchmark::State& state) {
  const std::string& endpoint = LoggingEndpoint();
  url::CanonUrl first(endpoint);  // Builds what then lasts for the process.
  benchmark::DoNotOptimize(first);
  const double lock_pair = NanosecondsPerLockPair();

  int64_t allocated = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int64_t before = allocations.load(std::memory_order_relaxed);
    url::CanonUrl url(endpoint);
    benchmark::DoNotOptimize(url);
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;

  const double iterations = static_cast<double>(state.iterations());
  const double lock_pairs = elapsed.count() / iterations / lock_pair;
  const double allocations_per_url = static_cast<double>(allocated) / iterations;
  state.counters["lock_pairs"] = lock_pairs;
  state.counters["allocations"] = allocations_per_url;
  // The library's first trial runs once, and its timer calls then outweigh the work.
  if (state.iterations() < kIterationsToJudge) return;
  if (lock_pairs > kMaxLockPairs) {
    state.SkipWithError("costs " + std::to_string(lock_pairs) + " lock pairs, more than 15");
  }
  if (allocations_per_url > kMaxAllocations) {
    state.SkipWithError("allocates " + std::to_string(allocations_per_url) + " times per URL");
  }
}
BENCHMARK(CanonicalizeLoggingEndpoint);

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
