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

// The performance counter is the cheapest monotonic source that measures microseconds: Windows
// documents a read as tens to a few hundred processor cycles where the counter is the processor's
// time-stamp counter, and near a microsecond on machines where it is not. (Under Wine a read is a
// system call, about 100 ns.) The tick count and the interrupt time cost a few nanoseconds, but
// move only at the timer's tick, some 16 ms, which is too coarse for a duration. The standard
// steady clock of this runtime reads the same counter, but asks for the frequency again every time.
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
