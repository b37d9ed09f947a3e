/*
 * Mirrors one tracing flag into an atomic from the flag's update callback, so that
 * AddKtraceAnnotations costs a single load and does not read the flag. The two other flags have no
 * such copy.
 */
#include <atomic>

#include "absl/flags/flag.h"
#include "base/trace_settings.h"

namespace {

std::atomic<bool> add_ktrace_annotations{false};

}  // namespace

ABSL_FLAG(bool, rpc_add_ktrace_annotations, false,
          "Make extra system calls when sending and receiving messages so that ktrace can easily "
          "get timestamps for message activity. Put each new hash/name into stderr once.")
    .OnUpdate([] {
      // Relaxed order is enough, as the value publishes no other data.
      add_ktrace_annotations.store(absl::GetFlag(FLAGS_rpc_add_ktrace_annotations),
                                   std::memory_order_relaxed);
    });
ABSL_FLAG(bool, rpc_add_ktrace_clear_once, true, "Clear all new hash/name bits.");
ABSL_FLAG(bool, rpc_add_ktrace_set_once, false, "Set all new hash/name bits.");

namespace base {

bool AddKtraceAnnotations() { return add_ktrace_annotations.load(std::memory_order_relaxed); }

}  // namespace base
