#include <windows.h>

#include <cstdio>

#include "vek/base/port/thread_local_storage.h"

namespace vek::port {
namespace {

void ReportFailure(const char* what) {
  std::fprintf(stderr, "***VEK error: %s: %lu\n", what, GetLastError());
}

}  // namespace

// Fiber-local slots, because only they call back as a thread ends. A thread that never turns
// itself into fibers has exactly one fiber, and sees the same as with thread-local slots.
ThreadLocalStorageKey CreateThreadLocalStorageKey(ThreadExitFunction on_thread_exit) {
  const DWORD index = FlsAlloc(on_thread_exit);
  if (index == FLS_OUT_OF_INDEXES) {
    ReportFailure("Unable to create thread-local storage key");
    return kInvalidThreadLocalStorageKey;
  }
  return static_cast<ThreadLocalStorageKey>(index);
}

bool SetThreadLocalStoragePointer(ThreadLocalStorageKey key, void* pointer) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!FlsSetValue(static_cast<DWORD>(key), pointer)) {
    ReportFailure("Unable to set thread-local storage pointer");
    return false;
  }
  return true;
}

void* GetThreadLocalStoragePointer(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return nullptr;
  return FlsGetValue(static_cast<DWORD>(key));
}

bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (!FlsFree(static_cast<DWORD>(key))) {
    ReportFailure("Unable to delete thread-local storage key");
    return false;
  }
  return true;
}

}  // namespace vek::port
