// A client process for the tests of the crash handler client: it starts or attaches to the
// stand-in handler, then does what the test asks, often crash. It writes what the tests check to
// its standard output, and the library's log lines to its standard error.
//
//   client_test_child SCENARIO HANDLER DATABASE [--pipe=NAME] [--behavior=B] [--crash-ms=N]
//                     [--dump-ms=N] [--pipe-ms=N] [--ready=EVENT] [--asynchronous]
//                     [--private-output] [--refused-pipe=NAME --attempts=N --host-events=N]
//
// With --pipe it attaches to the handler serving NAME instead of starting HANDLER. --behavior goes
// to the handler that it starts, which --asynchronous starts on a thread of its own, and which
// --private-output keeps from inheriting its standard output. --ready names an event that it
// signals once it is connected. --refused-pipe names a handler whose replies must be refused: the
// child first makes --host-events events of its own, as a host holds them, and attaches there
// --attempts times; it says what those attempts left behind, and what the attach that follows kept.

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kerfmark/client/annotation.h"
#include "kerfmark/client/capture_context.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/time_limits.h"
#include "mini_ostrivel/base/file_path.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace {

// Exceptions that no test raises, passed on by the library's first-in-line handler, end the
// process with this code.
constexpr UINT kPassedOnExitCode = 7;

struct Arguments {
  std::string scenario;
  base::FilePath handler;
  base::FilePath database;
  std::wstring pipe;
  std::vector<std::string> handler_arguments;
  std::string ready;
  std::wstring refused_pipe;
  int attempts = 0;
  int host_events = 0;
  bool asynchronous = false;
  bool private_output = false;
};

Arguments Parse(int argc, char** argv) {
  Arguments arguments;
  arguments.scenario = argv[1];
  arguments.handler = base::FilePath(base::Utf8ToUtf16(argv[2]));
  arguments.database = base::FilePath(base::Utf8ToUtf16(argv[3]));
  kerfmark::TimeLimits& limits = kerfmark::CurrentTimeLimits();
  for (int i = 4; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value_of = [&](std::string_view name) -> const char* {
      return argument.substr(0, name.size()) == name ? argv[i] + name.size() : nullptr;
    };
    if (const char* value = value_of("--pipe=")) arguments.pipe = base::Utf8ToUtf16(value);
    if (value_of("--behavior=")) arguments.handler_arguments.push_back(argv[i]);
    if (const char* value = value_of("--crash-ms=")) limits.crash_dump_ms = std::atoi(value);
    if (const char* value = value_of("--dump-ms=")) limits.non_crash_dump_ms = std::atoi(value);
    if (const char* value = value_of("--pipe-ms=")) limits.pipe_exchange_ms = std::atoi(value);
    if (const char* value = value_of("--ready=")) arguments.ready = value;
    if (const char* value = value_of("--refused-pipe=")) {
      arguments.refused_pipe = base::Utf8ToUtf16(value);
    }
    if (const char* value = value_of("--attempts=")) arguments.attempts = std::atoi(value);
    if (const char* value = value_of("--host-events=")) arguments.host_events = std::atoi(value);
    if (argument == "--asynchronous") arguments.asynchronous = true;
    if (argument == "--private-output") arguments.private_output = true;
  }
  return arguments;
}

// The handle values open in this process, found by asking for each one that a process of a few
// thousand handles can have.
std::set<uintptr_t> OpenHandles() {
  constexpr uintptr_t kMostHandleValue = 0x4000;
  std::set<uintptr_t> open;
  for (uintptr_t value = 4; value < kMostHandleValue; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) open.insert(value);
  }
  return open;
}

size_t CountMissingFrom(const std::set<uintptr_t>& some, const std::set<uintptr_t>& others) {
  size_t missing = 0;
  for (uintptr_t value : some) missing += !others.contains(value);
  return missing;
}

// What a start or attach prepares for the handler to read, and what it locks dumps with.
std::pair<const void*, const void*> PreparedState() {
  return {kerfmark::internal::g_critical_section_with_debug_info.DebugInfo,
          kerfmark::internal::g_non_crash_dump_lock.load()};
}

// The handles and the prepared state as they were after the first refused attempt.
struct Baseline {
  std::set<uintptr_t> handles;
  std::pair<const void*, const void*> prepared;
};

// Attaches to the refused pipe as the arguments say, and writes what the attempts accepted,
// closed and left open.
Baseline AttachRefused(const Arguments& arguments, kerfmark::KerfmarkClient& client) {
  for (int i = 0; i < arguments.host_events; ++i) CreateEventW(nullptr, FALSE, FALSE, nullptr);
  int accepted = client.AttachToHandlerPipe(arguments.refused_pipe);
  // The first attempt has made what is made once.
  const Baseline baseline = {OpenHandles(), PreparedState()};
  for (int i = 1; i < arguments.attempts; ++i) {
    accepted += client.AttachToHandlerPipe(arguments.refused_pipe);
  }
  const std::set<uintptr_t> after = OpenHandles();
  std::printf("accepted=%d closed=%zu left=%zu prepared_once=%d\n", accepted,
              CountMissingFrom(baseline.handles, after), CountMissingFrom(after, baseline.handles),
              PreparedState() == baseline.prepared);
  std::fflush(stdout);
  return baseline;
}

LONG WINAPI ExitOnAnyException(EXCEPTION_POINTERS*) { ExitProcess(kPassedOnExitCode); }

void SetExceptionInfo(std::string_view text) {
  kerfmark::Annotation* annotation = kerfmark::ExceptionInfoAnnotation();
  std::memcpy(annotation->value, text.data(), text.size());
  annotation->SetSize(static_cast<uint32_t>(text.size()));
}

void DumpHere() {
  CONTEXT context;
  kerfmark::CaptureContext(&context);
  kerfmark::KerfmarkClient::DumpWithoutCrash(context);
}

DWORD WINAPI CrashOnSignal(void* go) {
  WaitForSingleObject(static_cast<HANDLE>(go), INFINITE);
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

void TwoThreadsCrash() {
  HANDLE go = CreateEventW(nullptr, /*bManualReset=*/TRUE, FALSE, nullptr);
  HANDLE threads[] = {CreateThread(nullptr, 0, CrashOnSignal, go, 0, nullptr),
                      CreateThread(nullptr, 0, CrashOnSignal, go, 0, nullptr)};
  std::printf("threads=%lu,%lu\n", GetThreadId(threads[0]), GetThreadId(threads[1]));
  std::fflush(stdout);
  SetEvent(go);
  WaitForMultipleObjects(2, threads, TRUE, INFINITE);
}

// Runs the scenario; returns only for those that do not crash.
void Run(const Arguments& arguments, kerfmark::KerfmarkClient& client) {
  const std::string_view scenario = arguments.scenario;
  if (scenario == "access-violation") *static_cast<volatile int*>(nullptr) = 1;
  if (scenario == "illegal-instruction") __builtin_trap();
  if (scenario == "breakpoint") __debugbreak();
  if (scenario == "abort") std::abort();
  if (scenario == "two-threads") TwoThreadsCrash();
  if (scenario == "heap-corruption" || scenario == "other-vectored") {
    // A handler behind the library's sees what it passes on.
    AddVectoredExceptionHandler(/*First=*/0, ExitOnAnyException);
    RaiseException(scenario == "heap-corruption" ? STATUS_HEAP_CORRUPTION : 0xE0000001,
                   EXCEPTION_NONCONTINUABLE, 0, nullptr);
  }
  if (scenario == "dump-without-crash") {
    SetExceptionInfo("first");
    DumpHere();
    SetExceptionInfo("second");
    DumpHere();
  }
  if (scenario == "wait") {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const bool registered = client.RegisterWerModule(self);
    std::printf("registered=%d registration=%p thread=%lu\n", registered,
                static_cast<void*>(&kerfmark::internal::GetWerRegistration()),
                GetCurrentThreadId());
    std::fflush(stdout);
  }
  if (!arguments.ready.empty()) {
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, arguments.ready.c_str());
    SetEvent(ready);
    Sleep(INFINITE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  logging::SetLogDestination({.logging_dest = logging::LOG_TO_STDERR});
  const Arguments arguments = Parse(argc, argv);

  if (arguments.private_output) {
    SetHandleInformation(GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
  }
  kerfmark::KerfmarkClient client;
  std::optional<Baseline> baseline;
  if (!arguments.refused_pipe.empty()) baseline = AttachRefused(arguments, client);
  const bool connected =
      arguments.pipe.empty()
          ? client.StartHandler(arguments.handler, arguments.database, base::FilePath(), "",
                                {{"prod", "test"}}, arguments.handler_arguments,
                                /*restartable=*/true, arguments.asynchronous, {})
          : client.AttachToHandlerPipe(arguments.pipe);
  std::printf("connected=%d\n", connected);
  if (baseline) {
    const std::set<uintptr_t> after = OpenHandles();
    std::printf("kept=%zu closed=%zu prepared_once=%d\n",
                CountMissingFrom(after, baseline->handles),
                CountMissingFrom(baseline->handles, after), PreparedState() == baseline->prepared);
  }
  std::fflush(stdout);
  Run(arguments, client);
  return 0;
}
