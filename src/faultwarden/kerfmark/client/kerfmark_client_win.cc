#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kerfmark/client/exception_capture_win.h"
#include "kerfmark/client/handle_snapshot_win.h"
#include "kerfmark/client/handler_start_win.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/loader_win.h"
#include "kerfmark/client/pipe_exchange_win.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/registration_protocol.h"
#include "mini_ostrivel/base/lock.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/string_printf.h"

namespace kerfmark {
namespace {

// What a crash or a dump without crash does with the handler's events: signal them, wait for them
// and reset them.
constexpr ACCESS_MASK kEventAccessNeeded = SYNCHRONIZE | EVENT_MODIFY_STATE;

using SignalHandler = void (*)(int);
using SignalFunction = SignalHandler (*)(int, SignalHandler);
using QueryObjectFunction = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, void*, ULONG,
                                             ULONG*);

HANDLE HandleFromWire(uint32_t value) {
  return reinterpret_cast<HANDLE>(HandleValueFromWire(value));
}

// Whether `handle` is an event of this process that a crash can signal and wait for. Whatever
// else it names, a crash would signal nothing and wait its whole time for nothing.
bool IsUsableEvent(HANDLE handle) {
  static const auto query_object =
      reinterpret_cast<QueryObjectFunction>(FindLibraryFunction(L"ntdll.dll", "NtQueryObject"));
  if (query_object == nullptr) return false;
  PUBLIC_OBJECT_BASIC_INFORMATION basic = {};
  if (!NT_SUCCESS(query_object(handle, ObjectBasicInformation, &basic, sizeof(basic), nullptr)) ||
      (basic.GrantedAccess & kEventAccessNeeded) != kEventAccessNeeded) {
    return false;
  }
  // The type's name follows its header in the same buffer.
  alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char type_buffer[512];
  if (!NT_SUCCESS(
          query_object(handle, ObjectTypeInformation, type_buffer, sizeof(type_buffer), nullptr))) {
    return false;
  }
  const UNICODE_STRING& name =
      reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(type_buffer)->TypeName;
  return std::wstring_view(name.Buffer, name.Length / sizeof(wchar_t)) == L"Event";
}

// Closes each handle of a refused reply that came into this process with it: open now in a slot
// that was known to be free when the request went. Any other handle may be the host's or ours,
// and stays.
void CloseHandlesThatCameWithReply(std::span<const HANDLE> handles, const HandleSnapshot& before) {
  std::vector<intptr_t> closed;
  for (HANDLE handle : handles) {
    const intptr_t slot = HandleSnapshot::Slot(handle);
    DWORD flags = 0;
    if (!before.WasFree(handle) || std::find(closed.begin(), closed.end(), slot) != closed.end() ||
        !GetHandleInformation(handle, &flags) || (flags & HANDLE_FLAG_PROTECT_FROM_CLOSE) != 0) {
      continue;
    }
    closed.push_back(slot);
    if (!CloseHandle(reinterpret_cast<HANDLE>(slot))) {
      MO_PLOG(WARNING, logging::LastErrorCode()) << "CloseHandle";
    }
  }
}

// A host built with the universal C runtime aborts through that runtime's table of signal
// handlers, which our own runtime's signal() never reaches.
void InstallAbortHandlerInUniversalRuntime() {
  HMODULE runtime = GetModuleHandleW(L"ucrtbase.dll");
  if (runtime == nullptr) return;
  const auto signal_function =
      reinterpret_cast<SignalFunction>(reinterpret_cast<void*>(GetProcAddress(runtime, "signal")));
  if (signal_function != nullptr) signal_function(SIGABRT, SigabrtHandler);
}

}  // namespace

KerfmarkClient::KerfmarkClient() = default;

KerfmarkClient::~KerfmarkClient() = default;

void KerfmarkClient::PrepareProcessState() {
  // Once for the process: a handler may read the critical section at any moment, and a dump
  // without crash may hold the lock.
  [[maybe_unused]] static const bool prepared = [] {
    InitializeCriticalSectionWithDebugInfo(&internal::g_critical_section_with_debug_info);
    internal::g_non_crash_dump_lock.store(new base::Lock(), std::memory_order_release);
    return true;
  }();
}

void KerfmarkClient::PublishEvents(HANDLE request_crash_dump, HANDLE request_non_crash_dump,
                                   HANDLE non_crash_dump_completed) {
  internal::g_request_crash_dump_event = request_crash_dump;
  WerRegistration& registration = internal::GetWerRegistration();
  registration.dump_without_crashing = request_non_crash_dump;
  registration.dump_completed = non_crash_dump_completed;
}

void KerfmarkClient::InstallExceptionCapture() {
  PinThisLibrary();
  SetUnhandledExceptionFilter(UnhandledExceptionHandler);
  vectored_handler_.reset(AddVectoredExceptionHandler(/*First=*/1, HeapCorruptionFilter));
  std::signal(SIGABRT, SigabrtHandler);
  InstallAbortHandlerInUniversalRuntime();
}

bool KerfmarkClient::AttachToHandlerPipe(const std::wstring& pipe_name) {
  pipe_name_ = pipe_name;
  const ClientToServerMessage message = RegistrationRequest(
      GetCurrentProcessId(), reinterpret_cast<uintptr_t>(&internal::g_crash_exception_information),
      reinterpret_cast<uintptr_t>(&internal::g_non_crash_exception_information),
      reinterpret_cast<uintptr_t>(&internal::g_critical_section_with_debug_info));
  // The handler may read the critical section as soon as it has the request, so it is ready
  // before the request goes, whatever the answer.
  PrepareProcessState();

  // What is open before the request goes is this process's own, the host's or ours: a reply that
  // names it names nothing that its sender made for us.
  const HandleSnapshot before = HandleSnapshot::Take();
  ServerToClientMessage reply;
  if (!SendToCrashHandlerServer(pipe_name, message, &reply)) return false;
  const HANDLE events[] = {HandleFromWire(reply.request_crash_dump_event),
                           HandleFromWire(reply.request_non_crash_dump_event),
                           HandleFromWire(reply.non_crash_dump_completed_event)};
  if (!std::all_of(std::begin(events), std::end(events),
                   [&](HANDLE event) { return before.WasFree(event) && IsUsableEvent(event); })) {
    MO_LOG(ERROR) << base::PrintfToString(
        "AttachToHandlerPipe: the reply names no events made for this process: 0x%x, 0x%x, 0x%x",
        reply.request_crash_dump_event, reply.request_non_crash_dump_event,
        reply.non_crash_dump_completed_event);
    CloseHandlesThatCameWithReply(events, before);
    return false;
  }

  // The events come first: a crash that finds the state set and the capture installed must find
  // the handler's events too.
  PublishEvents(events[0], events[1], events[2]);
  internal::g_startup_state.store(internal::StartupState::kSucceeded, std::memory_order_release);
  InstallExceptionCapture();
  return true;
}

}  // namespace kerfmark
