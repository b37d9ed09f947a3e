/*
 * Passes crashes, aborts and requested dumps to a separate handler process through
 * exception-information records and events. Aborts and heap corruption end up in the
 * unhandled-exception filter, which waits for startup to settle, lets one thread publish its
 * exception and signal, and then sleeps until the process is ended, by the handler or by itself
 * after a time limit. A dump without crash follows a similar path with its own record and events,
 * but takes a lock and waits for an answer, because its caller goes on running.
 */
#include "kerfmark/client/exception_capture_win.h"

#include <windows.h>

#include <cstdint>

#include "kerfmark/client/capture_context.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/time_limits.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

using internal::StartupState;

// Waits until a start or attach has finished. A crash on the thread that runs the start cannot
// wait for it, and counts as a failed start.
StartupState AwaitStartup() {
  for (;;) {
    const StartupState state = internal::g_startup_state.load(std::memory_order_acquire);
    if (state != StartupState::kPending) return state;
    if (internal::g_starting_thread_id.load(std::memory_order_relaxed) == GetCurrentThreadId()) {
      return StartupState::kFailed;
    }
    Sleep(1);
  }
}

[[noreturn]] void BlockUntilProcessEnds() {
  for (;;) Sleep(INFINITE);
}

}  // namespace

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception_pointers) {
  if (AwaitStartup() == StartupState::kFailed) {
    MO_LOG(ERROR) << "crash server failed to launch, self-terminating";
    TerminateProcess(GetCurrentProcess(), kTerminationCodeNoHandler);
    return EXCEPTION_CONTINUE_SEARCH;
  }

  // Only the first crash is reported; the handler ends the process with it.
  if (internal::g_crash_counter.fetch_add(1, std::memory_order_relaxed) > 0)
    BlockUntilProcessEnds();

  // The record is filled in before the event is set, since the handler may read it as soon as it
  // wakes. What it points to stays readable because this thread sleeps below instead of returning.
  internal::g_crash_exception_information.thread_id = GetCurrentThreadId();
  internal::g_crash_exception_information.exception_pointers =
      reinterpret_cast<uintptr_t>(exception_pointers);
  SetEvent(internal::g_request_crash_dump_event);
  Sleep(CurrentTimeLimits().crash_dump_ms);

  MO_LOG(ERROR) << "crash server did not respond, self-terminating";
  TerminateProcess(GetCurrentProcess(), kTerminationCodeNoHandler);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI HeapCorruptionFilter(EXCEPTION_POINTERS* exception_pointers) {
  // A vectored handler sees exceptions before the program's own handlers do, so any other code
  // must pass through unreported: the program may still handle it.
  if (exception_pointers->ExceptionRecord->ExceptionCode == STATUS_HEAP_CORRUPTION) {
    UnhandledExceptionHandler(exception_pointers);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void SigabrtHandler(int) {
  CONTEXT context;
  CaptureContext(&context);
  // An abort brings no exception with it, so one is built from the context captured here. The
  // record and the context can live in this frame because the filter is called from it.
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = kAbortExceptionCode;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers = {&record, &context};
  UnhandledExceptionHandler(&pointers);
}

void KerfmarkClient::DumpWithoutCrash(const CONTEXT& context) {
  WerRegistration& registration = internal::GetWerRegistration();
  // Checked before the startup state, so that a process that never connected gets this message and
  // not the one about a failed launch.
  if (registration.dump_without_crashing == INVALID_HANDLE_VALUE ||
      registration.dump_completed == INVALID_HANDLE_VALUE) {
    MO_LOG(ERROR) << "not connected";
    return;
  }
  if (AwaitStartup() == StartupState::kFailed) {
    MO_LOG(ERROR) << "crash server failed to launch, no dump captured";
    return;
  }

  // Dumps without crash share one record and one pair of events, so the lock is held until the
  // wait is over and callers take turns.
  base::AutoLock lock(*internal::g_non_crash_dump_lock.load(std::memory_order_acquire));
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = kDumpWithoutCrashExceptionCode;
  record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
  EXCEPTION_POINTERS pointers = {&record, const_cast<CONTEXT*>(&context)};
  internal::g_non_crash_exception_information.thread_id = GetCurrentThreadId();
  internal::g_non_crash_exception_information.exception_pointers =
      reinterpret_cast<uintptr_t>(&pointers);

  registration.in_dump_without_crashing = 1;
  // A handler that answered an earlier request after its time-out must not complete this one.
  ResetEvent(registration.dump_completed);
  if (!SetEvent(registration.dump_without_crashing)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "SetEvent";
  }
  const DWORD waited =
      WaitForSingleObject(registration.dump_completed, CurrentTimeLimits().non_crash_dump_ms);
  if (waited != WAIT_OBJECT_0) {
    // A time-out does not set the last error, so it is given a code of its own.
    const DWORD error = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : logging::LastErrorCode();
    MO_PLOG(ERROR, error) << "WaitForSingleObject";
  }
  registration.in_dump_without_crashing = 0;
}

}  // namespace kerfmark
