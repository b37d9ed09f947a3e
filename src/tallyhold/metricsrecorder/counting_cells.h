#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "metricsrecorder/queued_records.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {

// Where threads count occurrences of codes that the current queue holds a high-frequency counter
// for, without the queue lock. Thread-safe.
//
// Every count draws a sequence number from the one counter of the recorder; nothing else of a
// count needs to be shared at once. So each thread counts into a cell of its own, on a cache line
// of its own, which holds what the counts of one code have added since it last gave them to the
// queue's counter: their sum, and the end of the last. A cell gives them to the counter when its
// thread counts another code, and every cell does when the queue lock's holder closes the cells
// to swap the queue or to add a code to its counters, which would move them. Until the cells open
// again, counting threads take the queue lock instead.
class CountingCells {
 public:
  CountingCells() = default;
  CountingCells(const CountingCells&) = delete;
  CountingCells& operator=(const CountingCells&) = delete;

  // Counts `step` occurrences of `event_code`, read from the steady clock at `steady_time`, into
  // the caller's cell. `find(event_code)` gives the current queue's counter of the code, or null;
  // `draw()` draws the occurrence's sequence numbers and returns the last. Returns false, counting
  // nothing and drawing nothing, when there is no counter or the cells are closed.
  template <typename Find, typename Draw>
  bool Count(int64_t event_code, uint64_t step, tuvo::SteadyClock::TimePoint steady_time, Find find,
             Draw draw) {
    if (closed_.load(std::memory_order_acquire)) return false;
    Cell& cell = CellOfCaller();
    cell.Lock();
    // Once the closer has passed this cell, it may be moving the counters.
    if (closed_.load(std::memory_order_acquire)) {
      cell.Unlock();
      return false;
    }
    if (cell.counter == nullptr || cell.event_code != event_code) {
      ElapsedRecord* counter = find(event_code);
      if (counter == nullptr) {
        cell.Unlock();
        return false;
      }
      cell.GiveToCounter();
      cell.event_code = event_code;
      cell.counter = counter;
    }
    cell.Add(step, draw(), steady_time);
    cell.Unlock();
    return true;
  }

  // Gives every cell's counts to the queue's counters, and turns counting threads away until Open.
  // Only the holder of the queue lock calls these.
  void Close() {
    closed_.store(true, std::memory_order_release);
    for (Cell& cell : cells_) {
      cell.Lock();
      cell.GiveToCounter();
      cell.counter = nullptr;
      cell.Unlock();
    }
  }
  void Open() { closed_.store(false, std::memory_order_release); }

 private:
  static constexpr size_t kCellBits = 8;
  static constexpr size_t kCacheLine = 64;

  struct alignas(kCacheLine) Cell {
    void Lock() {
      while (busy.exchange(true, std::memory_order_acquire)) {
        while (busy.load(std::memory_order_relaxed)) {
        }
      }
    }
    void Unlock() { busy.store(false, std::memory_order_release); }

    void Add(uint64_t step, int64_t last_sequence_number, tuvo::SteadyClock::TimePoint last) {
      count = step > std::numeric_limits<uint64_t>::max() - count
                  ? std::numeric_limits<uint64_t>::max()
                  : count + step;
      end_sequence_number = std::max(end_sequence_number, last_sequence_number);
      steady_end = std::max(steady_end, last);
    }

    // Other cells may give to the same counter at once: Absorb is atomic.
    void GiveToCounter() {
      if (counter != nullptr && count != 0) {
        counter->Absorb(count, end_sequence_number, steady_end);
      }
      count = 0;
      end_sequence_number = std::numeric_limits<int64_t>::min();
      steady_end = tuvo::SteadyClock::TimePoint::min();
    }

    std::atomic<bool> busy{false};
    // The rest only under `busy`.
    int64_t event_code = 0;
    ElapsedRecord* counter = nullptr;
    uint64_t count = 0;
    int64_t end_sequence_number = std::numeric_limits<int64_t>::min();
    tuvo::SteadyClock::TimePoint steady_end = tuvo::SteadyClock::TimePoint::min();
  };

  // The cell of the region of memory that the caller's stack lies in: threads' stacks lie megabytes
  // apart, so a thread that calls from about the same depth always uses the same cell, and with
  // the regions well mixed, four threads share one in about 2% of cases. Sharing one only costs
  // time.
  Cell& CellOfCaller() {
    const char here = 0;
    uint64_t region = reinterpret_cast<uintptr_t>(&here) >> 16;
    region = (region ^ (region >> 30)) * 0xbf58476d1ce4e5b9;
    region = (region ^ (region >> 27)) * 0x94d049bb133111eb;
    region ^= region >> 31;
    return cells_[region >> (64 - kCellBits)];
  }

  alignas(kCacheLine) std::atomic<bool> closed_{false};
  Cell cells_[size_t{1} << kCellBits];
};

}  // namespace zorv::games::metricsrecorder
