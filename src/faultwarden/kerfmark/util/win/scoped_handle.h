#pragma once

#include <windows.h>

#include "kerfmark/util/misc/scoped_generic.h"

namespace kerfmark {

// Owners of Windows handles. A failed close is logged at ERROR with the system error, and the
// handle counts as closed.

// Closes a kernel object's handle (a file, pipe, event, process...). A failure is logged at ERROR
// with the system error, and the handle counts as closed all the same; false then.
bool LoggedCloseHandle(HANDLE handle);

struct ScopedKernelHANDLECloseTraits {
  static HANDLE InvalidValue() { return nullptr; }
  static void Free(HANDLE handle) { LoggedCloseHandle(handle); }
};
// Processes, threads, events: handles whose empty value is null.
using ScopedKernelHANDLE = ScopedGeneric<HANDLE, ScopedKernelHANDLECloseTraits>;

struct ScopedFileHANDLECloseTraits {
  static HANDLE InvalidValue() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE handle) { LoggedCloseHandle(handle); }
};
// Files and pipe ends: handles whose empty value is INVALID_HANDLE_VALUE. A null handle is a
// handle like any other.
using ScopedFileHANDLE = ScopedGeneric<HANDLE, ScopedFileHANDLECloseTraits>;

struct ScopedSearchHANDLECloseTraits {
  static HANDLE InvalidValue() { return INVALID_HANDLE_VALUE; }
  static void Free(HANDLE handle);
};
// A search of FindFirstFileExW.
using ScopedSearchHANDLE = ScopedGeneric<HANDLE, ScopedSearchHANDLECloseTraits>;

struct ScopedVectoredExceptionRegistrationCloseTraits {
  static void* InvalidValue() { return nullptr; }
  static void Free(void* handler);
};
// A handler of AddVectoredExceptionHandler.
using ScopedVectoredExceptionRegistration =
    ScopedGeneric<void*, ScopedVectoredExceptionRegistrationCloseTraits>;

struct LocalAllocTraits {
  static HLOCAL InvalidValue() { return nullptr; }
  static void Free(HLOCAL memory);
};
// Memory that a system call allocated with LocalAlloc for its caller.
using ScopedLocalAlloc = ScopedGeneric<HLOCAL, LocalAllocTraits>;

}  // namespace kerfmark
