#include "kerfmark/client/handler_start_win.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kerfmark/client/handler_command_line.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/loader_win.h"
#include "kerfmark/client/pipe_exchange_win.h"
#include "kerfmark/client/pipe_security_win.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/registration_protocol.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/random.h"
#include "mini_ostrivel/base/string_printf.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {
namespace {

using internal::StartupState;

constexpr int kPipeNameAttempts = 5;
constexpr int kRandomStringLength = 16;
// PROCESS_ALL_ACCESS as it was before Windows 6.0, which every version grants.
constexpr DWORD kAllProcessAccess = 0x1F0FFF;
constexpr DWORD kCriticalSectionForceDebugInfo = 0x10000000;

using InitializeProcThreadAttributeListFunction = decltype(&InitializeProcThreadAttributeList);
using UpdateProcThreadAttributeFunction = decltype(&UpdateProcThreadAttribute);
using DeleteProcThreadAttributeListFunction = decltype(&DeleteProcThreadAttributeList);
using InitializeCriticalSectionExFunction = decltype(&InitializeCriticalSectionEx);

template <typename Function>
Function Find(const char* name) {
  return reinterpret_cast<Function>(FindLibraryFunction(L"kernel32.dll", name));
}

// The functions that restrict what the handler inherits, when the system has both.
struct AttributeListFunctions {
  InitializeProcThreadAttributeListFunction initialize = nullptr;
  UpdateProcThreadAttributeFunction update = nullptr;
};

const AttributeListFunctions& GetAttributeListFunctions() {
  static const AttributeListFunctions functions = [] {
    AttributeListFunctions found;
    found.initialize =
        Find<InitializeProcThreadAttributeListFunction>("::InitializeProcThreadAttributeList");
    if (found.initialize != nullptr) {
      found.update = Find<UpdateProcThreadAttributeFunction>("::UpdateProcThreadAttribute");
    }
    return found;
  }();
  return functions;
}

// Deletes the attribute list when the start ends.
struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    static const auto delete_list =
        Find<DeleteProcThreadAttributeListFunction>("::DeleteProcThreadAttributeList");
    if (delete_list != nullptr) delete_list(list);
    delete[] reinterpret_cast<uint8_t*>(list);
  }
};
using ScopedAttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

bool IsFileOrPipe(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

bool IsMarkedInheritable(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

// A standard handle that the handler can inherit: a file or a pipe, which the system lets a child
// inherit only when its handle is marked inheritable (else the whole start would fail).
bool IsInheritableStandardHandle(HANDLE handle) {
  return IsFileOrPipe(handle) && IsMarkedInheritable(handle);
}

// Limits the handles that the handler inherits to `*handles`, to which it adds the standard handles
// that can be passed on. The list points into `*handles`, which must outlive it. Null after an
// ERROR line on failure.
ScopedAttributeList HandleListAttribute(std::vector<HANDLE>* handles,
                                        const AttributeListFunctions& functions) {
  SIZE_T size = 0;
  if (functions.initialize(nullptr, 1, 0, &size)) {
    MO_LOG(ERROR) << "InitializeProcThreadAttributeList (size) succeeded, expected failure";
    return nullptr;
  }
  if (const DWORD error = logging::LastErrorCode(); error != ERROR_INSUFFICIENT_BUFFER) {
    MO_PLOG(ERROR, error) << "InitializeProcThreadAttributeList (size)";
    return nullptr;
  }
  auto* buffer = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(new uint8_t[size]);
  if (!functions.initialize(buffer, 1, 0, &size)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "InitializeProcThreadAttributeList";
    delete[] reinterpret_cast<uint8_t*>(buffer);
    return nullptr;
  }
  ScopedAttributeList list(buffer);

  for (DWORD standard : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(standard);
    if (IsInheritableStandardHandle(handle) &&
        std::find(handles->begin(), handles->end(), handle) == handles->end()) {
      handles->push_back(handle);
    }
  }
  if (!functions.update(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles->data(),
                        handles->size() * sizeof(HANDLE), nullptr, nullptr)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "UpdateProcThreadAttribute";
    return nullptr;
  }
  return list;
}

// Creates this process's handler pipe under a fresh random name. INVALID_HANDLE_VALUE after an
// ERROR line when no name worked.
ScopedFileHANDLE CreatePipe(std::wstring* pipe_name) {
  const std::string prefix = PipeNamePrefix(GetCurrentProcessId());
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kPipeNameAttempts; ++attempt) {
    std::string random;
    if (!RandomString(&random)) {
      error = ERROR_GEN_FAILURE;
      continue;
    }
    *pipe_name = base::Utf8ToUtf16(prefix + random);
    ScopedFileHANDLE pipe(CreateNamedPipeInstance(*pipe_name, /*first_instance=*/true));
    if (pipe.is_valid()) return pipe;
    error = logging::LastErrorCode();
  }
  MO_PLOG(ERROR, error) << "CreateNamedPipe";
  return ScopedFileHANDLE();
}

// Three auto-reset events that the handler inherits, or none after an ERROR line.
bool CreateDumpEvents(HANDLE (&events)[3]) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  for (HANDLE& event : events) {
    event = CreateEventW(&inheritable, /*bManualReset=*/FALSE, /*bInitialState=*/FALSE, nullptr);
    if (event == nullptr) {
      MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateEvent";
      for (HANDLE& created : events) {
        if (&created == &event) break;
        CloseHandle(created);
      }
      return false;
    }
  }
  return true;
}

// Sets the start-up state when the start ends, however it ends.
class StartupOutcome {
 public:
  StartupOutcome() = default;
  StartupOutcome(const StartupOutcome&) = delete;
  StartupOutcome& operator=(const StartupOutcome&) = delete;
  ~StartupOutcome() {
    internal::g_startup_state.store(succeeded_ ? StartupState::kSucceeded : StartupState::kFailed,
                                    std::memory_order_release);
  }

  bool Set(bool succeeded) { return succeeded_ = succeeded; }

 private:
  bool succeeded_ = false;
};

// The initial client data for a handler that inherits `first_pipe_instance` and `this_process`.
InitialClientData InitialClientDataFor(HANDLE first_pipe_instance, HANDLE this_process) {
  const WerRegistration& registration = internal::GetWerRegistration();
  return {
      .request_crash_dump = internal::g_request_crash_dump_event,
      .request_non_crash_dump = registration.dump_without_crashing,
      .non_crash_dump_completed = registration.dump_completed,
      .first_pipe_instance = first_pipe_instance,
      .client_process = this_process,
      .crash_exception_information =
          reinterpret_cast<uintptr_t>(&internal::g_crash_exception_information),
      .non_crash_exception_information =
          reinterpret_cast<uintptr_t>(&internal::g_non_crash_exception_information),
      .debug_critical_section_address =
          reinterpret_cast<uintptr_t>(&internal::g_critical_section_with_debug_info),
      .is_valid = true,
  };
}

// Starts the handler with `command_line`, letting it inherit the handles of `initial_client_data`
// and this process's standard handles, and no other where the system allows that choice. The new
// process is not tracked: only its id is kept. Logs a failure.
bool CreateHandlerProcess(const base::FilePath& handler, std::wstring command_line,
                          const InitialClientData& initial_client_data, DWORD* process_id) {
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof(STARTUPINFOW);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = StandardHandleForHandler(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = StandardHandleForHandler(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = StandardHandleForHandler(STD_ERROR_HANDLE);
  DWORD creation_flags = 0;
  std::vector<HANDLE> inherited = {
      initial_client_data.request_crash_dump, initial_client_data.request_non_crash_dump,
      initial_client_data.non_crash_dump_completed, initial_client_data.first_pipe_instance,
      initial_client_data.client_process};
  ScopedAttributeList attributes;
  const AttributeListFunctions& functions = GetAttributeListFunctions();
  if (functions.initialize != nullptr && functions.update != nullptr) {
    startup.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    creation_flags = EXTENDED_STARTUPINFO_PRESENT;
    attributes = HandleListAttribute(&inherited, functions);
    if (attributes == nullptr) return false;
    startup.lpAttributeList = attributes.get();
  }

  const wchar_t* application =
      StartsWithoutApplicationName(handler) ? nullptr : handler.value().c_str();
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(application, command_line.data(), nullptr, nullptr,
                      /*bInheritHandles=*/TRUE, creation_flags, nullptr, nullptr,
                      &startup.StartupInfo, &process)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateProcess";
    return false;
  }
  *process_id = process.dwProcessId;
  if (!CloseHandle(process.hThread)) {
    MO_PLOG(WARNING, logging::LastErrorCode()) << "CloseHandle thread";
  }
  if (!CloseHandle(process.hProcess)) {
    MO_PLOG(WARNING, logging::LastErrorCode()) << "CloseHandle process";
  }
  return true;
}

bool LaunchAndPing(BackgroundHandlerStartThreadData& data) {
  if (IsThreadInLoaderLock()) {
    MO_LOG(ERROR) << "Check failed: !IsThreadInLoaderLock()";
    return false;
  }
  std::wstring command_line =
      HandlerCommandLine(data.handler, data.database, data.metrics_dir, data.url, data.annotations,
                         data.arguments, data.attachments);

  ScopedKernelHANDLE this_process(
      OpenProcess(kAllProcessAccess, /*bInheritHandle=*/TRUE, GetCurrentProcessId()));
  if (!this_process.is_valid()) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "OpenProcess";
    return false;
  }
  const InitialClientData initial_client_data =
      InitialClientDataFor(data.first_pipe_instance.get(), this_process.get());
  AppendQuotedArgument(
      base::Utf8ToUtf16("--initial-client-data=" + initial_client_data.ToCommandLineValue()),
      &command_line);
  DWORD handler_id = 0;
  if (!CreateHandlerProcess(data.handler, std::move(command_line), initial_client_data,
                            &handler_id)) {
    return false;
  }

  // Drop our copy of the pipe first: if the handler dies, the ping then fails instead of waiting.
  data.first_pipe_instance.reset();

  // Only the handler holds the first instance, which the system may count as its maker's, this
  // process's; an instance that the handler makes itself is the handler's. An instance of any
  // other process squats on the name, and its answer says nothing of the handler.
  const DWORD servers[] = {GetCurrentProcessId(), handler_id};
  ServerToClientMessage reply;
  return SendToCrashHandlerServer(data.pipe_name, PingRequest(), &reply, servers);
}

}  // namespace

HANDLE StandardHandleForHandler(DWORD standard) {
  HANDLE handle = GetStdHandle(standard);
  return IsFileOrPipe(handle) && !IsMarkedInheritable(handle) ? INVALID_HANDLE_VALUE : handle;
}

std::string PipeNamePrefix(DWORD process_id) {
  return base::PrintfToString("\\\\.\\pipe\\kerfmark_%lu_", process_id);
}

bool RandomString(std::string* random) {
  random->clear();
  for (int i = 0; i < kRandomStringLength; ++i) {
    bool ok = false;
    const int letter = base::RandomInRange('A', 'Z', &ok);
    if (!ok) return false;
    random->push_back(static_cast<char>(letter));
  }
  return true;
}

std::string InitialClientData::ToCommandLineValue() const {
  const auto low = [](HANDLE handle) {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(handle));
  };
  return base::PrintfToString(
      "0x%x,0x%x,0x%x,0x%x,0x%x,0x%llx,0x%llx,0x%llx", low(request_crash_dump),
      low(request_non_crash_dump), low(non_crash_dump_completed), low(first_pipe_instance),
      low(client_process), static_cast<unsigned long long>(crash_exception_information),
      static_cast<unsigned long long>(non_crash_exception_information),
      static_cast<unsigned long long>(debug_critical_section_address));
}

bool KerfmarkInitializeCriticalSectionEx(CRITICAL_SECTION* critical_section, DWORD spin_count,
                                         DWORD flags) {
  static const auto initialize =
      Find<InitializeCriticalSectionExFunction>("::InitializeCriticalSectionEx");
  if (initialize == nullptr || !initialize(critical_section, spin_count, flags)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "InitializeCriticalSectionEx";
    return false;
  }
  return true;
}

bool InitializeCriticalSectionWithDebugInfo(CRITICAL_SECTION* critical_section) {
  const DWORD version = GetVersion();
  const DWORD major = LOBYTE(LOWORD(version));
  const DWORD minor = HIBYTE(LOWORD(version));
  if (major < 6 || (major == 6 && minor < 2)) {
    InitializeCriticalSection(critical_section);
    return true;
  }
  return KerfmarkInitializeCriticalSectionEx(critical_section, 0, kCriticalSectionForceDebugInfo);
}

bool StartHandlerProcess(std::unique_ptr<BackgroundHandlerStartThreadData> data) {
  StartupOutcome outcome;
  return outcome.Set(LaunchAndPing(*data));
}

DWORD WINAPI HandlerStartThreadMain(void* data) {
  std::unique_ptr<BackgroundHandlerStartThreadData> owned(
      static_cast<BackgroundHandlerStartThreadData*>(data));
  // A crash on this thread during the start cannot wait for the start to end.
  internal::g_starting_thread_id.store(GetCurrentThreadId(), std::memory_order_relaxed);
  return StartHandlerProcess(std::move(owned)) ? 0 : 1;
}

bool KerfmarkClient::StartHandler(const base::FilePath& handler, const base::FilePath& database,
                                  const base::FilePath& metrics_dir, const std::string& url,
                                  const std::map<std::string, std::string>& annotations,
                                  const std::vector<std::string>& arguments, bool,
                                  bool asynchronous_start,
                                  const std::vector<base::FilePath>& attachments) {
  const auto fail = [] {
    internal::g_startup_state.store(StartupState::kFailed, std::memory_order_release);
    return false;
  };
  ScopedFileHANDLE first_pipe_instance = CreatePipe(&pipe_name_);
  if (!first_pipe_instance.is_valid()) return fail();
  HANDLE events[3];
  if (!CreateDumpEvents(events)) return fail();

  // The lock comes before the events: a dump without crash that finds the events finds it too.
  PrepareProcessState();
  PublishEvents(events[0], events[1], events[2]);

  auto data = std::make_unique<BackgroundHandlerStartThreadData>();
  data->handler = handler;
  data->database = database;
  data->metrics_dir = metrics_dir;
  data->url = url;
  data->annotations = annotations;
  data->arguments = arguments;
  data->attachments = attachments;
  data->pipe_name = pipe_name_;
  data->first_pipe_instance = std::move(first_pipe_instance);

  if (!asynchronous_start) {
    // A crash on this thread during the start cannot wait for the start to end.
    internal::g_starting_thread_id.store(GetCurrentThreadId(), std::memory_order_relaxed);
    InstallExceptionCapture();
    const bool started = StartHandlerProcess(std::move(data));
    internal::g_starting_thread_id.store(0, std::memory_order_relaxed);
    return started;
  }

  InstallExceptionCapture();
  HANDLE thread = CreateThread(nullptr, 0, HandlerStartThreadMain, data.get(), 0, nullptr);
  if (thread == nullptr) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateThread";
    return fail();
  }
  [[maybe_unused]] BackgroundHandlerStartThreadData* owned_by_thread = data.release();
  handler_start_thread_.reset(thread);
  return true;
}

}  // namespace kerfmark
