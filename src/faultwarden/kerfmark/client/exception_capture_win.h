#pragma once

#include <windows.h>

#include <cstdint>

// The in-process half of crash reporting. A crash is not handled here: the first crashing thread
// tells the handler where its exception lies, signals it, and waits for it to write the dump and
// end the process. Every other crashing thread blocks until then. Nothing here allocates or takes a
// lock on the way to the handler; only when no handler will write the dump does the process log one
// error line before it ends itself.

namespace kerfmark {

// The exit code of a process that ends itself because no handler will write its dump.
inline constexpr UINT kTerminationCodeNoHandler = 0xFFFF7001;

// The code of the exception record made for the abort signal.
inline constexpr DWORD kAbortExceptionCode = 0x40000015;

// The code of the exception record of a dump without crash.
inline constexpr DWORD kDumpWithoutCrashExceptionCode = 0x0517A7ED;

// The process's unhandled-exception filter. Does not return while a handler serves the process.
LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception_pointers);

// The first-in-line vectored handler: passes heap corruption, which may never reach the filter, on
// to it, and every other exception on to the usual handling.
LONG WINAPI HeapCorruptionFilter(EXCEPTION_POINTERS* exception_pointers);

// The handler of SIGABRT: reports the abort as a noncontinuable exception at the caller.
void SigabrtHandler(int signal);

}  // namespace kerfmark
