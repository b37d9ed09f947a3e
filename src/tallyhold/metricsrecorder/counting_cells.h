#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>

#include "metricsrecorder/queued_records.h"
#include "util/time/steady_clock.h"

namespace zorv::games::metricsrecorder {

// Where threads count occurrences of high-frequency codes without the queue lock. Thread-safe.
//
// Every count draws sequence numbers from the one counter of the recorder; nothing else of a count
// needs to be shared at once. So each thread counts into a cell of its own, on a cache line of its
// own, which holds what the counts of one code have added since it last gave them to the queue's
// counter of the code: their sum, and the end of the last. The holder of the queue lock points a
// cell at a counter after a count that the cell could not take; the cell gives its counts to the
// counter when it is pointed at another, and every cell does when the queue is swapped: the
// holder closes the cells for that, and until they open again, counting threads take the lock.
//
// A cell points into the current queue only, at a counter that stays where it is until the swap.
class CountingCells {
 public:
  struct Cell;

  CountingCells() = default;
  CountingCells(const CountingCells&) = delete;
  CountingCells& operator=(const CountingCells&) = delete;

  // The cell of the region of memory that the caller's stack lies in: threads' stacks lie megabytes
  // apart, so a thread that calls from about the same depth always gets the same cell, and with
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

  // Counts `step` occurrences of `event_code`, read from the steady clock at `steady_time`, when
  // `cell` points at the code's counter; `draw()` draws their sequence numbers and returns the
  // last. Returns false, counting and drawing nothing, when it points elsewhere or the cells are
  // closed.
  template <typename Draw>
  bool Count(Cell& cell, int64_t event_code, uint64_t step,
             tuvo::SteadyClock::TimePoint steady_time, Draw draw) {
    if (closed_.load(std::memory_order_acquire)) return false;
    cell.Lock();
    // Once the closer has passed this cell, the queue may be going.
    const bool counted = !closed_.load(std::memory_order_acquire) && cell.counter != nullptr &&
                         cell.event_code == event_code;
    if (counted) cell.Add(step, draw(), steady_time);
    cell.Unlock();
    return counted;
  }

  // The holder of the queue lock calls these. Point gives the cell's counts to the counter that it
  // pointed at, and points it at `counter` of `event_code`, in the current queue.
  void Point(Cell& cell, int64_t event_code, ElapsedRecord* counter) {
    cell.Lock();
    cell.GiveToCounter();
    cell.event_code = event_code;
    cell.counter = counter;
    cell.Unlock();
  }
  // Gives every cell's counts to its counter, and turns counting threads away until Open.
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

  struct alignas(64) Cell {
    static constexpr int kSpinsBeforeYield = 64;

    // A cell is held for a few instructions, but its holder may lose its processor meanwhile:
    // a waiter that keeps finding it busy gives up its own, rather than spin through a time slice.
    void Lock() {
      while (busy.exchange(true, std::memory_order_acquire)) {
        for (int spins = 0; busy.load(std::memory_order_relaxed); ++spins) {
          if (spins >= kSpinsBeforeYield) std::this_thread::yield();
        }
      }
    }
    void Unlock() { busy.store(false, std::memory_order_release); }

    void Add(uint64_t step, int64_t last_sequence_number, tuvo::SteadyClock::TimePoint last) {
      count = ElapsedRecord::SaturatingSum(count, step);
      end_sequence_number = std::max(end_sequence_number, last_sequence_number);
      steady_end = std::max(steady_end, last);
    }

    // Cells may give to the same counter at once, and a count under the queue lock may add to it
    // meanwhile: Absorb is atomic.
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

 private:
  static constexpr size_t kCellBits = 8;

  alignas(64) std::atomic<bool> closed_{false};
  Cell cells_[size_t{1} << kCellBits];
};

}  // namespace zorv::games::metricsrecorder
