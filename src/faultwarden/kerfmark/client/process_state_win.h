#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "kerfmark/client/registration_protocol.h"
#include "kerfmark/client/wer_registration.h"
#include "mini_ostrivel/base/lock.h"

// What every client object of the process shares with the exception capture, the dump without
// crash and the error-reporting registration. All of it is statically allocated and constant-
// initialized, so that the crash path finds it without a call that could allocate or lock. The
// handler reads the two records, the critical section and the registration by address.

namespace kerfmark::internal {

enum class StartupState : int32_t {
  kPending = 0,    // No start or attach has finished yet.
  kSucceeded = 1,  // A handler answered.
  kFailed = 2,     // The start failed: a crash then ends the process without a dump.
};

// Written by the starting or attaching thread, polled unlocked by crashing threads.
extern std::atomic<StartupState> g_startup_state;

// The thread that runs a start while the state is pending: a crash on it cannot wait for the end
// of its own start.
extern std::atomic<DWORD> g_starting_thread_id;

// Signalled by the first crashing thread to ask the handler for its dump. A plain handle, not an
// owner: it must stay open for the life of the process, since a crash may come at any moment, and
// nothing ever closes it. Set by a start or attach before the state says it succeeded.
extern HANDLE g_request_crash_dump_event;

// Where the crashing thread, or the thread that asks for a dump without crash, leaves its id and
// exception pointers for the handler, which reads them by address once signalled.
extern ExceptionPointersRecord g_crash_exception_information;
extern ExceptionPointersRecord g_non_crash_exception_information;

// Initialized once, by the first start or attach, with debug information; the handler reads it
// by address.
extern CRITICAL_SECTION g_critical_section_with_debug_info;

// Counts crashing threads: only the first one reports, the others wait for the process to end.
extern std::atomic<int64_t> g_crash_counter;

// Serializes dumps without crash, which share the non-crash record and the events. Made once, by
// the first start or attach.
extern std::atomic<base::Lock*> g_non_crash_dump_lock;

// Holds the request-non-crash-dump and non-crash-dump-completed events.
WerRegistration& GetWerRegistration();

}  // namespace kerfmark::internal
