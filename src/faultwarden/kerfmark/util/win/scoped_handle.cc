#include "kerfmark/util/win/scoped_handle.h"

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

bool LoggedCloseHandle(HANDLE handle) {
  if (CloseHandle(handle)) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "CloseHandle";
  return false;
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
