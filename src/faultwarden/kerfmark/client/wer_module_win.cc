#include "kerfmark/client/wer_module_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/loader_win.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/registration_protocol.h"
#include "kerfmark/client/time_limits.h"
#include "kerfmark/client/wer_registration.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

using RegisterRuntimeExceptionModuleFunction = HRESULT(WINAPI*)(PCWSTR module, PVOID context);

constexpr DWORD kEventAccess = SYNCHRONIZE | EVENT_MODIFY_STATE;

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A handle of the crashed process in ours, or an empty owner.
ScopedKernelHANDLE Duplicate(HANDLE process, HANDLE handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(process, handle, GetCurrentProcess(), &duplicate, kEventAccess, FALSE, 0) ||
      !IsUsable(duplicate)) {
    return ScopedKernelHANDLE();
  }
  return ScopedKernelHANDLE(duplicate);
}

bool Write(HANDLE process, uint64_t address, const void* data, size_t size) {
  SIZE_T written = 0;
  return WriteProcessMemory(process, reinterpret_cast<void*>(address), data, size, &written) &&
         written == size;
}

}  // namespace

bool KerfmarkClient::RegisterWerModule(const std::wstring& module_path) {
  WerRegistration& registration = internal::GetWerRegistration();
  if (registration.dump_completed == INVALID_HANDLE_VALUE ||
      registration.dump_without_crashing == INVALID_HANDLE_VALUE) {
    MO_LOG(ERROR) << "not connected";
    return false;
  }
  registration.non_crash_exception_information =
      reinterpret_cast<uintptr_t>(&internal::g_non_crash_exception_information);
  registration.exception_pointers.ExceptionRecord = &registration.exception;
  registration.exception_pointers.ContextRecord = &registration.context;

  static const auto register_module = reinterpret_cast<RegisterRuntimeExceptionModuleFunction>(
      FindLibraryFunction(L"kernel32.dll", "WerRegisterRuntimeExceptionModule"));
  return register_module != nullptr && register_module(module_path.c_str(), &registration) == S_OK;
}

namespace wer {

bool ExceptionEvent(const DWORD* handled_codes, size_t count, void* context,
                    const WerRuntimeExceptionInformation* information) {
  if (context == nullptr || information->dwSize < kWerInformationSizeWithFatalFlag ||
      !information->bIsFatal) {
    return false;
  }
  const DWORD code = information->exceptionRecord.ExceptionCode;
  if (count > 0 && std::find(handled_codes, handled_codes + count, code) == handled_codes + count) {
    return false;
  }

  HANDLE process = information->hProcess;
  const uint64_t record_address = reinterpret_cast<uintptr_t>(context);
  WerRegistration registration = {};
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, context, &registration, sizeof(registration), &read) ||
      read != sizeof(registration) || registration.version != WerRegistration::kVersion) {
    return false;
  }

  ScopedKernelHANDLE dump_without_crashing = Duplicate(process, registration.dump_without_crashing);
  ScopedKernelHANDLE dump_completed = Duplicate(process, registration.dump_completed);
  if (!dump_without_crashing.is_valid() || !dump_completed.is_valid()) return false;

  // The record and the events are those of a dump without crash, which must end first.
  if (registration.in_dump_without_crashing == 1 &&
      WaitForSingleObject(dump_completed.get(), CurrentTimeLimits().wer_pending_dump_ms) !=
          WAIT_OBJECT_0) {
    return false;
  }

  const ExceptionPointersRecord pointers = {
      .exception_pointers = record_address + offsetof(WerRegistration, exception_pointers),
      .thread_id = GetThreadId(information->hThread),
  };
  if (!Write(process, registration.non_crash_exception_information, &pointers, sizeof(pointers)) ||
      !Write(process, reinterpret_cast<uintptr_t>(registration.exception_pointers.ExceptionRecord),
             &information->exceptionRecord, sizeof(information->exceptionRecord)) ||
      !Write(process, reinterpret_cast<uintptr_t>(registration.exception_pointers.ContextRecord),
             &information->context, sizeof(information->context))) {
    return false;
  }

  // A late signal of an earlier request must not count as the dump of this one.
  ResetEvent(dump_completed.get());
  if (!SetEvent(dump_without_crashing.get())) return false;
  if (WaitForSingleObject(dump_completed.get(), CurrentTimeLimits().wer_dump_ms) != WAIT_OBJECT_0) {
    return false;
  }
  TerminateProcess(process, code);
  return true;
}

}  // namespace wer
}  // namespace kerfmark
