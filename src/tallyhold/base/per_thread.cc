/*
 * Keeps the process-wide table of destructors under a spin lock and makes the passes that clear a
 * thread's values at its exit. DestroyPerThreadValues takes no lock and works on the table it is
 * given; with a copy from CopyPerThreadDestructors, a destructor may itself call
 * SetPerThreadDestructor without deadlock.
 */
#include "base/per_thread.h"

#include "absl/base/attributes.h"
#include "absl/base/const_init.h"
#include "absl/base/internal/spinlock.h"
#include "absl/base/thread_annotations.h"

namespace base {
namespace {

// Bounds the work at thread exit: a destructor that sets its value again on every call would
// otherwise keep the loop going forever.
constexpr int kMaxPasses = 4;

// A spin lock, not a mutex: thread exit takes it under the loader's lock, where nothing may wait
// for long.
ABSL_CONST_INIT absl::base_internal::SpinLock destructors_lock(
    absl::kConstInit, absl::base_internal::SCHEDULE_KERNEL_ONLY);
ABSL_CONST_INIT PerThreadDestructors registered ABSL_GUARDED_BY(destructors_lock) = {};

bool InRange(int slot) { return slot >= 0 && slot < kPerThreadSlots; }

}  // namespace

bool SetPerThreadDestructor(int slot, PerThreadDestructor destructor) {
  if (!InRange(slot)) return false;
  const absl::base_internal::SpinLockHolder hold(&destructors_lock);
  registered[slot] = destructor;
  return true;
}

PerThreadDestructors CopyPerThreadDestructors() {
  const absl::base_internal::SpinLockHolder hold(&destructors_lock);
  return registered;
}

void DestroyPerThreadValues(const PerThreadDestructors& destructors, PerThreadValues& values) {
  bool called = true;
  for (int pass = 0; pass < kMaxPasses && called; ++pass) {
    called = false;
    for (int slot = 0; slot < kPerThreadSlots; ++slot) {
      void* const value = values[slot];
      if (destructors[slot] == nullptr || value == nullptr) continue;
      // Cleared before the call, so that a value the destructor stores in this slot survives for a
      // later pass.
      values[slot] = nullptr;
      destructors[slot](value);
      called = true;
    }
  }
}

}  // namespace base
