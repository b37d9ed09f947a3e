#pragma once

#include <windows.h>

#include "kerfmark/client/wer_runtime_exception_information.h"

namespace kerfmark::wer {

// Serves Windows Error Reporting's callback for a crash of a registered process, in the error-
// reporting process: reads the crashed process's registration record at `context`, hands the crash
// to its handler as a dump without crash, and when the handler reports the dump in time, ends the
// crashed process with the exception code and answers true (the crash is claimed). Every refusal
// is silent and leaves the crash to Windows. With `count` above 0 only the listed codes are taken.
bool ExceptionEvent(const DWORD* handled_codes, size_t count, void* context,
                    const WerRuntimeExceptionInformation* information);

}  // namespace kerfmark::wer
