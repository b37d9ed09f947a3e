#pragma once

#include "absl/base/thread_annotations.h"

namespace base {

// A Windows critical section that spins 2,000 times before waiting in the kernel. Usable from its
// construction on; it is made once, for the life of the process, and never destroyed while held.
class ABSL_LOCKABLE Lock {
 public:
  Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() ABSL_EXCLUSIVE_LOCK_FUNCTION();
  void Release() ABSL_UNLOCK_FUNCTION();

 private:
  // A CRITICAL_SECTION, kept opaque so that this header needs no system header.
  alignas(void*) unsigned char critical_section_[40];
};

// Holds a Lock for its scope.
class ABSL_SCOPED_LOCKABLE AutoLock {
 public:
  explicit AutoLock(Lock& lock) ABSL_EXCLUSIVE_LOCK_FUNCTION(lock) : lock_(lock) {
    lock_.Acquire();
  }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;
  ~AutoLock() ABSL_UNLOCK_FUNCTION() { lock_.Release(); }

 private:
  Lock& lock_;
};

}  // namespace base
