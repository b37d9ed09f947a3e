// How a benchmark states the most that it may cost, beside the benchmark itself.
//
// Limits are multiples of the reference costs that every benchmark program also measures in the
// same run, so that a limit means the same on every machine:
//   L  LockAndUnlock    an uncontended mutex lock and unlock
//   W  ReadWallClock    a wall-clock read
//   S  ReadSteadyClock  a steady-clock read
//
// `./dev bench` runs each benchmark of a program in a process of its own, so that none pays for
// what another left in the heap, and the reference costs in one more. It repeats each run five
// times and shows its median beside its limit, in medians of the reference costs; it fails when one
// is over its limit or reports an error.

#ifndef BENCH_BENCHMARK_LIMIT_H_
#define BENCH_BENCHMARK_LIMIT_H_

namespace bench {

// Declares that one iteration of the run named `run` (as the benchmark library names it, such as
// "ListPendingReports/1000") costs at most `limit` nanoseconds. `limit` is a factor and a sum of
// reference costs, "2 x (3L + W)", or a multiple of one, "4L", or a multiple of another run of the
// same program, "2 x ListPendingReports/100", or of a cost that the run measures beside itself and
// reports as a counter in nanoseconds, "2 x text_copy_ns". A run that reports a plain figure rather
// than a time (the RMS of a complexity fit) takes a plain number, "0.1"; a limit on one of
// the run's counters names it, "peak_mib <= 128". Call it from a static initializer: use
// BENCHMARK_LIMIT.
bool DeclareLimit(const char* run, const char* limit);

}  // namespace bench

#define BENCH_LIMIT_CONCAT2(a, b) a##b
#define BENCH_LIMIT_CONCAT(a, b) BENCH_LIMIT_CONCAT2(a, b)

// BENCHMARK_LIMIT("IncrementHistogramMetric", "4L");
#define BENCHMARK_LIMIT(run, limit)                                               \
  [[maybe_unused]] static const bool BENCH_LIMIT_CONCAT(bench_limit_, __LINE__) = \
      ::bench::DeclareLimit(run, limit)

#endif  // BENCH_BENCHMARK_LIMIT_H_
