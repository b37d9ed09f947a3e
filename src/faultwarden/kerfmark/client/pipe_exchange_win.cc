#include "kerfmark/client/pipe_exchange_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "kerfmark/client/time_limits.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

// What is left of the exchange's time, or 0 once it has passed. Never 0 before: to WaitNamedPipe,
// 0 means its default time-out.
DWORD RemainingMs(ULONGLONG deadline) {
  const ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0
                         : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, MAXDWORD - 1));
}

// Opens a client end, waiting for a free instance while the pipe has none. Logs its failure.
ScopedFileHANDLE OpenPipe(const std::wstring& pipe_name, ULONGLONG deadline) {
  for (;;) {
    // The handler may identify this client, but not act as it.
    ScopedFileHANDLE pipe(CreateFileW(
        pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION | FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe.is_valid()) return pipe;
    const DWORD error = logging::LastErrorCode();
    if (error != ERROR_PIPE_BUSY) {
      MO_PLOG(ERROR, error) << "CreateFile";
      return pipe;
    }
    const DWORD remaining = RemainingMs(deadline);
    if (remaining == 0) {
      MO_PLOG(ERROR, ERROR_SEM_TIMEOUT) << "WaitNamedPipe";
      return pipe;
    }
    if (!WaitNamedPipeW(pipe_name.c_str(), remaining)) {
      MO_PLOG(ERROR, logging::LastErrorCode()) << "WaitNamedPipe";
      return pipe;
    }
  }
}

// Whether one of `servers` serves the pipe end that `pipe` is connected to. Logs a refusal.
bool IsServedByOneOf(HANDLE pipe, std::span<const DWORD> servers) {
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(pipe, &server)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "GetNamedPipeServerProcessId";
    return false;
  }
  if (std::find(servers.begin(), servers.end(), server) != servers.end()) return true;
  MO_LOG(ERROR) << "GetNamedPipeServerProcessId: process " << server
                << " serves the pipe, not the handler";
  return false;
}

// TransactNamedPipe within the deadline. Answers the bytes read, or -1 after an ERROR line.
int64_t Transact(HANDLE pipe, const ClientToServerMessage& message, ServerToClientMessage* response,
                 ULONGLONG deadline) {
  ScopedKernelHANDLE done(CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr));
  if (!done.is_valid()) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateEvent";
    return -1;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = done.get();
  DWORD read = 0;
  if (!TransactNamedPipe(pipe, const_cast<ClientToServerMessage*>(&message), sizeof(message),
                         response, sizeof(*response), &read, &overlapped)) {
    const DWORD error = logging::LastErrorCode();
    if (error != ERROR_IO_PENDING) {
      MO_PLOG(ERROR, error) << "TransactNamedPipe";
      return -1;
    }
    if (WaitForSingleObject(done.get(), RemainingMs(deadline)) != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &overlapped);
      GetOverlappedResult(pipe, &overlapped, &read, /*bWait=*/TRUE);
      MO_PLOG(ERROR, ERROR_TIMEOUT) << "TransactNamedPipe";
      return -1;
    }
    if (!GetOverlappedResult(pipe, &overlapped, &read, /*bWait=*/FALSE)) {
      MO_PLOG(ERROR, logging::LastErrorCode()) << "TransactNamedPipe";
      return -1;
    }
  }
  return read;
}

}  // namespace

bool SendToCrashHandlerServer(const std::wstring& pipe_name, const ClientToServerMessage& message,
                              ServerToClientMessage* response, std::span<const DWORD> servers) {
  const ULONGLONG deadline = GetTickCount64() + CurrentTimeLimits().pipe_exchange_ms;
  ScopedFileHANDLE pipe = OpenPipe(pipe_name, deadline);
  if (!pipe.is_valid() || (!servers.empty() && !IsServedByOneOf(pipe.get(), servers))) {
    return false;
  }

  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "SetNamedPipeHandleState";
    return false;
  }
  const int64_t read = Transact(pipe.get(), message, response, deadline);
  if (read < 0) return false;
  if (read != sizeof(*response)) {
    MO_LOG(ERROR) << "TransactNamedPipe: expected " << sizeof(*response) << ", observed " << read;
    return false;
  }
  return true;
}

}  // namespace kerfmark
