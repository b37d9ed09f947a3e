#pragma once

#include <cstdint>

namespace vek::port {

// A slot of the operating system's thread-local storage: each thread sees its own pointer in it.
using ThreadLocalStorageKey = int32_t;
inline constexpr ThreadLocalStorageKey kInvalidThreadLocalStorageKey = -1;

// Thread-safe. A failure is written straight to the standard error stream, not through the logger,
// because the logger's own singletons are built on these calls.

// A new key, or kInvalidThreadLocalStorageKey when the system has none left.
ThreadLocalStorageKey CreateThreadLocalStorageKey();

// False for the invalid key, or when the system refuses.
bool SetThreadLocalStoragePointer(ThreadLocalStorageKey key, void* pointer);

// The calling thread's pointer; null for the invalid key and for a key that the thread never set.
void* GetThreadLocalStoragePointer(ThreadLocalStorageKey key);

// False for the invalid key, or when the system refuses.
bool DeleteThreadLocalStorageKey(ThreadLocalStorageKey key);

}  // namespace vek::port
