#pragma once

#include <cstdint>

namespace kerfmark {

// How long the client waits for the crash handler. A test may shorten them before it starts or
// attaches, from its own process; nothing else changes them, and they are read without a lock.
struct TimeLimits {
  // A crashing thread waits this long for the handler to end the process, then ends it itself.
  uint32_t crash_dump_ms = 60'000;
  // A dump without crash waits this long for the handler to report it.
  uint32_t non_crash_dump_ms = 60'000;
  // One whole exchange over the handler's pipe, waits for a free instance included.
  uint32_t pipe_exchange_ms = 10'000;
  // The error-reporting callback waits this long for a dump without crash in progress...
  uint32_t wer_pending_dump_ms = 1'000;
  // ...and this long for the handler's dump of the crash.
  uint32_t wer_dump_ms = 10'000;
};

// The limits in force in this process.
TimeLimits& CurrentTimeLimits();

}  // namespace kerfmark
