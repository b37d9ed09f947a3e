#pragma once

#include <windows.h>

#include <cstddef>

namespace kerfmark {

// What Windows Error Reporting passes to a runtime exception module about a crash, declared here
// because the toolchain's declaration does not compile and lacks the fatal flag.
struct WerRuntimeExceptionInformation {
  DWORD dwSize;
  HANDLE hProcess;
  HANDLE hThread;
  EXCEPTION_RECORD exceptionRecord;
  CONTEXT context;
  PCWSTR pwszReportId;
  BOOL bIsFatal;
  DWORD dwReserved;
};

static_assert(offsetof(WerRuntimeExceptionInformation, hProcess) == 8);
static_assert(offsetof(WerRuntimeExceptionInformation, hThread) == 16);
static_assert(offsetof(WerRuntimeExceptionInformation, exceptionRecord) == 24);
static_assert(offsetof(WerRuntimeExceptionInformation, context) == 176);
static_assert(offsetof(WerRuntimeExceptionInformation, bIsFatal) == 1416);
static_assert(sizeof(WerRuntimeExceptionInformation) == 1424);

// The least dwSize that reaches the fatal flag.
inline constexpr DWORD kWerInformationSizeWithFatalFlag =
    offsetof(WerRuntimeExceptionInformation, bIsFatal) + 1;

}  // namespace kerfmark
