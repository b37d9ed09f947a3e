#include <windows.h>

#include <csignal>
#include <string>

#include "kerfmark/client/exception_capture_win.h"
#include "kerfmark/client/handler_start_win.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/pipe_exchange_win.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/registration_protocol.h"
#include "mini_ostrivel/base/lock.h"

namespace kerfmark {
namespace {

HANDLE HandleFromWire(uint32_t value) {
  return reinterpret_cast<HANDLE>(HandleValueFromWire(value));
}

}  // namespace

KerfmarkClient::KerfmarkClient() = default;

KerfmarkClient::~KerfmarkClient() = default;

void KerfmarkClient::InstallExceptionCapture() {
  SetUnhandledExceptionFilter(UnhandledExceptionHandler);
  vectored_handler_.reset(AddVectoredExceptionHandler(/*First=*/1, HeapCorruptionFilter));
  std::signal(SIGABRT, SigabrtHandler);
}

bool KerfmarkClient::AttachToHandlerPipe(const std::wstring& pipe_name) {
  pipe_name_ = pipe_name;
  const ClientToServerMessage message = RegistrationRequest(
      GetCurrentProcessId(), reinterpret_cast<uintptr_t>(&internal::g_crash_exception_information),
      reinterpret_cast<uintptr_t>(&internal::g_non_crash_exception_information),
      reinterpret_cast<uintptr_t>(&internal::g_critical_section_with_debug_info));
  // The handler may read the critical section as soon as it has the request, so it is ready
  // before the request goes, whatever the answer.
  InitializeCriticalSectionWithDebugInfo(&internal::g_critical_section_with_debug_info);
  internal::g_non_crash_dump_lock.store(new base::Lock(), std::memory_order_release);

  ServerToClientMessage reply;
  if (!SendToCrashHandlerServer(pipe_name, message, &reply)) return false;

  // The events come first: a crash that finds the state set and the capture installed must find
  // the handler's events too.
  internal::g_request_crash_dump_event = HandleFromWire(reply.request_crash_dump_event);
  WerRegistration& registration = internal::GetWerRegistration();
  registration.dump_without_crashing = HandleFromWire(reply.request_non_crash_dump_event);
  registration.dump_completed = HandleFromWire(reply.non_crash_dump_completed_event);
  internal::g_startup_state.store(internal::StartupState::kSucceeded, std::memory_order_release);
  InstallExceptionCapture();
  return true;
}

}  // namespace kerfmark
