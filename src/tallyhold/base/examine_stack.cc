/*
 * Dumps stack traces through Abseil and defines the flags that shape them. Update callbacks copy
 * two flag values into atomics, which DumpStackTrace reads in place of the flags, and into the log
 * library, so that its own traces follow the same settings. CurrentStackTrace gathers a dump in a
 * string, while WriteToStandardError serves as a writer where allocating is unsafe.
 */
#include "base/examine_stack.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/debugging/internal/examine_stack.h"
#include "absl/flags/flag.h"
#include "absl/log/internal/globals.h"

namespace {

// The two settings that dumps read, kept where a dump on a failing thread can read them without a
// lock. The flags' update callbacks write them.
std::atomic<bool> symbolize{true};
// Starts at its flag's default, as symbolize does, so a dump before any update uses the same
// settings; change both places together.
std::atomic<int32_t> frames_limit{128};

}  // namespace

ABSL_FLAG(bool, dump_all_maps_on_failure, false,
          "Include all mappings (rather than just code files) from/proc/self/maps in a failure "
          "dump");
ABSL_FLAG(bool, symbolize_stacktrace, true,
          "Symbolize the stack trace in the tombstone (and any stack trace dumped with various "
          "Dump*StackTrace() functions)")
    .OnUpdate([] {
      const bool value = absl::GetFlag(FLAGS_symbolize_stacktrace);
      // Relaxed order is enough, as each setting stands alone and publishes no other data.
      symbolize.store(value, std::memory_order_relaxed);
      absl::log_internal::EnableSymbolizeLogStackTrace(value);
    });
ABSL_FLAG(bool, skip_address_map, false, "Skip the address map in the tombstone");
ABSL_FLAG(int32_t, dump_stack_frames_limit, 128,
          "Maximum number of stack frames to print. Caution: increasing the default may cause "
          "timeout during stack printing. You may need to adjust --stacktrace_timeout and/or set "
          "--alarm_on_failure=no.")
    .OnUpdate([] {
      const int32_t value = absl::GetFlag(FLAGS_dump_stack_frames_limit);
      frames_limit.store(value, std::memory_order_relaxed);
      absl::log_internal::SetMaxFramesInLogStackTrace(value);
    });

namespace base {

void DumpStackTrace(int frames_to_skip, StackLineWriter* writer, void* argument) {
  // One more frame for this function itself.
  absl::debugging_internal::DumpStackTrace(
      frames_to_skip + 1, frames_limit.load(std::memory_order_relaxed),
      symbolize.load(std::memory_order_relaxed), writer, argument);
}

std::string CurrentStackTrace() {
  std::string text = "Stack trace:\n";
  // The 1 skips CurrentStackTrace's own frame. Only a lambda without captures converts to a plain
  // function pointer, so the string travels in the argument.
  DumpStackTrace(
      1, [](const char* line, void* target) { static_cast<std::string*>(target)->append(line); },
      &text);
  return text;
}

void WriteToStandardError(const char* line, void* /*unused*/) {
  absl::raw_log_internal::AsyncSignalSafeWriteError(line, std::char_traits<char>::length(line));
}

}  // namespace base
