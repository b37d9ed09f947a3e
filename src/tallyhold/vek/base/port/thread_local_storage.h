#pragma once

#include <cstdint>

namespace vek::port {

// A slot of the operating system's thread-local storage: each thread sees its own pointer in it.
using ThreadLocalStorageKey = int32_t;
inline constexpr ThreadLocalStorageKey kInvalidThreadLocalStorageKey = -1;

// Thread-safe. A failure is written straight to the standard error stream, not through the logger,
// because the logger's own singletons are built on these calls.

// Called as a thread ends with the pointer it left in a key, if that is not null.
using ThreadExitFunction = void (*)(void* pointer);

// A new key, or kInvalidThreadLocalStorageKey when the system has none left. `on_thread_exit`, if
// given, must stay callable until the key is deleted.
ThreadLocalStorageKey CreateThreadLocalStorageKey(ThreadExitFunction on_thread_exit = nullptr);

// False for the invalid key, or when the system refuses.
bool SetThreadLocalStoragePointer(ThreadLocalStorageKey key, void* pointer);

// The calling thread's pointer; null for the invalid key and for a key that the thread never set.
void* GetThreadLocalStoragePointer(ThreadLocalStorageKey key);

// False for the invalid key, or when the system refuses. Some systems call the key's
// `on_thread_exit` here for the pointers that live threads still hold in it; others never do.
bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key);

}  // namespace vek::port
