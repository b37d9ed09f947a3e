#include "kerfmark/util/win/scoped_handle.h"

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

void ScopedKernelHANDLECloseTraits::Free(HANDLE handle) {
  if (!CloseHandle(handle)) MO_PLOG(ERROR, logging::LastErrorCode()) << "CloseHandle";
}

// The same as CheckedCloseFile, which lies in the layer above.
void ScopedFileHANDLECloseTraits::Free(HANDLE handle) {
  if (!CloseHandle(handle)) MO_PLOG(ERROR, logging::LastErrorCode()) << "CloseHandle";
}

void ScopedSearchHANDLECloseTraits::Free(HANDLE handle) {
  if (!FindClose(handle)) MO_PLOG(ERROR, logging::LastErrorCode()) << "FindClose";
}

void ScopedVectoredExceptionRegistrationCloseTraits::Free(void* handler) {
  if (!RemoveVectoredExceptionHandler(handler)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "RemoveVectoredExceptionHandler";
  }
}

void LocalAllocTraits::Free(HLOCAL memory) {
  if (LocalFree(memory) != nullptr) MO_PLOG(ERROR, logging::LastErrorCode()) << "LocalFree";
}

}  // namespace kerfmark
