#include <pthread.h>

#include <cstdio>

#include "vek/base/port/thread_local_storage.h"

namespace vek::port {
namespace {

void ReportFailure(const char* what, int error) {
  std::fprintf(stderr, "***VEK error: %s: %d\n", what, error);
}

}  // namespace

ThreadLocalStorageKey CreateThreadLocalStorageKey(ThreadExitFunction on_thread_exit) {
  pthread_key_t key;
  if (const int error = pthread_key_create(&key, on_thread_exit); error != 0) {
    ReportFailure("Unable to create thread-local storage key", error);
    return kInvalidThreadLocalStorageKey;
  }
  return static_cast<ThreadLocalStorageKey>(key);
}

bool SetThreadLocalStoragePointer(ThreadLocalStorageKey key, void* pointer) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (const int error = pthread_setspecific(static_cast<pthread_key_t>(key), pointer); error != 0) {
    ReportFailure("Unable to set thread-local storage pointer", error);
    return false;
  }
  return true;
}

void* GetThreadLocalStoragePointer(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key) {
  if (key == kInvalidThreadLocalStorageKey) return false;
  if (const int error = pthread_key_delete(static_cast<pthread_key_t>(key)); error != 0) {
    ReportFailure("Unable to delete thread-local storage key", error);
    return false;
  }
  return true;
}

}  // namespace vek::port
