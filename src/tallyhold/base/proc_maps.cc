#include <string>

#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"
#include "absl/flags/flag.h"
#include "base/trace_settings.h"

namespace {

// A spin lock, as the prefix may be wanted while the process is failing.
ABSL_CONST_INIT absl::base_internal::SpinLock prefix_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
// Never freed, so that it outlives every reader.
std::string* prefix ABSL_GUARDED_BY(prefix_lock) = nullptr;

}  // namespace

ABSL_FLAG(std::string, procfs_prefix, "",
          "string to prepend to /proc filenames opened via OpenProcFile")
    .OnUpdate([] {
      std::string value = absl::GetFlag(FLAGS_procfs_prefix);
      const absl::base_internal::SpinLockHolder hold(&prefix_lock);
      if (prefix == nullptr) prefix = new std::string;
      *prefix = std::move(value);
    });

namespace base {

std::string ProcfsPrefix() {
  const absl::base_internal::SpinLockHolder hold(&prefix_lock);
  return prefix == nullptr ? std::string() : *prefix;
}

}  // namespace base
