#include "kerfmark/client/process_state_win.h"

#include <windows.h>

namespace kerfmark::internal {

constinit std::atomic<StartupState> g_startup_state = StartupState::kPending;
constinit std::atomic<DWORD> g_starting_thread_id = 0;
// Not constinit: the handle value is no constant expression. It is set while the library loads,
// before any start or crash can read it.
HANDLE g_request_crash_dump_event = INVALID_HANDLE_VALUE;
constinit ExceptionPointersRecord g_crash_exception_information = {};
constinit ExceptionPointersRecord g_non_crash_exception_information = {};
CRITICAL_SECTION g_critical_section_with_debug_info;
constinit std::atomic<int64_t> g_crash_counter = 0;
constinit std::atomic<base::Lock*> g_non_crash_dump_lock = nullptr;

namespace {

alignas(16) WerRegistration g_wer_registration = {
    .version = WerRegistration::kVersion,
    .dump_without_crashing = INVALID_HANDLE_VALUE,
    .dump_completed = INVALID_HANDLE_VALUE,
    .in_dump_without_crashing = 0,
    .non_crash_exception_information = 0,
    .exception_pointers = {},
    .exception = {},
    .unused = {},
    .context = {},
};

}  // namespace

WerRegistration& GetWerRegistration() { return g_wer_registration; }

}  // namespace kerfmark::internal
