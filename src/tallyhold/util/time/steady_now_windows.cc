#include <windows.h>

#include <chrono>
#include <cstdint>

#include "util/time/steady_clock.h"

namespace tuvo {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The performance counter's ticks per second, which the system fixes at start-up.
struct CounterRate {
  CounterRate() {
    LARGE_INTEGER rate;
    QueryPerformanceFrequency(&rate);
    frequency = rate.QuadPart;
    // Commonly 10 MHz: then a tick is a whole number of nanoseconds, and no division is needed.
    nanoseconds_per_tick =
        kNanosecondsPerSecond % frequency == 0 ? kNanosecondsPerSecond / frequency : 0;
  }

  int64_t frequency;
  int64_t nanoseconds_per_tick;
};

}  // namespace

// The counter itself, read once per call and kept from overflowing: the standard steady clock of
// this runtime asks for the frequency again on every read.
SteadyClock::TimePoint RealTimeSteadyClock::SteadyNow() {
  static const CounterRate rate;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const int64_t ticks = counter.QuadPart;
  const int64_t nanoseconds =
      rate.nanoseconds_per_tick != 0
          ? ticks * rate.nanoseconds_per_tick
          : ticks / rate.frequency * kNanosecondsPerSecond +
                ticks % rate.frequency * kNanosecondsPerSecond / rate.frequency;
  return TimePoint(std::chrono::nanoseconds(nanoseconds));
}

}  // namespace tuvo
