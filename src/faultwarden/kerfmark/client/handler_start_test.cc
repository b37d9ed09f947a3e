// The parts of the start and of the registration that need no handler. Each test runs in a process
// of its own, so that it finds the process-wide state as it is at load.

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/capture_context.h"
#include "kerfmark/client/handler_start_win.h"
#include "kerfmark/client/kerfmark_client.h"
#include "kerfmark/client/loader_win.h"
#include "kerfmark/client/pipe_exchange_win.h"
#include "kerfmark/client/pipe_security_win.h"
#include "kerfmark/client/process_state_win.h"
#include "kerfmark/client/registration_protocol.h"
#include "mini_ostrivel/base/file_path.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/child_process.h"

namespace kerfmark {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(HandlerStartTest, NamesThePipeAfterTheProcessAndSixteenRandomLetters) {
  EXPECT_EQ(PipeNamePrefix(4660), "\\\\.\\pipe\\kerfmark_4660_");
  std::string first, second;
  ASSERT_TRUE(RandomString(&first));
  ASSERT_TRUE(RandomString(&second));
  EXPECT_EQ(first.size(), 16u);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      << first;
  // With 26 letters in 16 places there are about 4e22 strings, so two equal draws point to a
  // generator that repeats itself, not to chance.
  EXPECT_NE(first, second);
}

TEST(HandlerStartTest, WritesTheInitialClientDataAsLowHandleBitsAndAddresses) {
  // The process handle shows how handles are cut: -1 is written as its low 32 bits, 0xffffffff.
  // Addresses keep their full width, as 0x7ff600002a20 does. The is_valid flag has no place in the
  // text.
  const InitialClientData data = {
      .request_crash_dump = reinterpret_cast<HANDLE>(0x1c4),
      .request_non_crash_dump = reinterpret_cast<HANDLE>(0x1c8),
      .non_crash_dump_completed = reinterpret_cast<HANDLE>(0x1cc),
      .first_pipe_instance = reinterpret_cast<HANDLE>(0x1d0),
      .client_process = reinterpret_cast<HANDLE>(-1),
      .crash_exception_information = 0x2a0000,
      .non_crash_exception_information = 0x2a0010,
      .debug_critical_section_address = 0x7ff6'0000'2a20,
      .is_valid = true,
  };
  EXPECT_EQ(data.ToCommandLineValue(),
            "0x1c4,0x1c8,0x1cc,0x1d0,0xffffffff,0x2a0000,0x2a0010,0x7ff600002a20");
}

// A standard handle that the handler cannot inherit is not passed on as a value that names nothing
// there; one that it inherits, and a console or no handle at all, are passed on as they are.
TEST(HandlerStartTest, PassesOnOnlyStandardHandlesThatTheHandlerInherits) {
  // The standard output slot belongs to the whole process, so its value is kept here and put back
  // after the loop.
  const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
  wchar_t folder[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  const std::wstring path =
      std::wstring(folder) + L"standard_handle_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  // Without security attributes the handle starts out not inheritable. The file is deleted when
  // the handle is closed, so the test leaves nothing behind.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The same file handle comes twice, so the first two rows differ in the inherit flag alone:
  // cleared, the handler gets INVALID_HANDLE_VALUE; set, it gets the handle itself.
  const struct {
    HANDLE handle;
    DWORD inherit;
    HANDLE passed;
  } kCases[] = {
      {file, 0, INVALID_HANDLE_VALUE},
      {file, HANDLE_FLAG_INHERIT, file},
      {nullptr, 0, nullptr},
      {INVALID_HANDLE_VALUE, 0, INVALID_HANDLE_VALUE},
  };
  for (const auto& [handle, inherit, passed] : kCases) {
    // The inherit flag belongs to an open handle, so it is not set for the null and invalid rows.
    if (handle == file) SetHandleInformation(file, HANDLE_FLAG_INHERIT, inherit);
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
    EXPECT_EQ(StandardHandleForHandler(STD_OUTPUT_HANDLE), passed) << handle << " " << inherit;
  }
  // Restored before the file is closed, so that the slot does not name a closed handle in between.
  SetStdHandle(STD_OUTPUT_HANDLE, original);
  CloseHandle(file);
}

// The loader lock, as a library's entry point holds it.
class LoaderLock {
 public:
  // Both functions are looked up by name at run time. One name has a leading "::" and the other
  // has none, and both must be found.
  LoaderLock() {
    lock_ =
        reinterpret_cast<LockFunction>(FindLibraryFunction(L"ntdll.dll", "::LdrLockLoaderLock"));
    unlock_ =
        reinterpret_cast<UnlockFunction>(FindLibraryFunction(L"ntdll.dll", "LdrUnlockLoaderLock"));
    EXPECT_NE(lock_, nullptr);
    EXPECT_NE(unlock_, nullptr);
    if (lock_ != nullptr) {
      // Zero is the status of success. The cookie stands for this acquisition and has to be given
      // back to unlock.
      EXPECT_EQ(lock_(0, nullptr, &cookie_), 0);
    }
  }
  // A copy would unlock a second time with the same cookie.
  LoaderLock(const LoaderLock&) = delete;
  LoaderLock& operator=(const LoaderLock&) = delete;
  // The loader lock belongs to the thread that took it, so the object must be destroyed on the
  // thread that made it. The tests keep it in a block of its own for that.
  ~LoaderLock() {
    if (unlock_ != nullptr) unlock_(0, cookie_);
  }

 private:
  using LockFunction = LONG(WINAPI*)(ULONG flags, ULONG* state, ULONG_PTR* cookie);
  using UnlockFunction = LONG(WINAPI*)(ULONG flags, ULONG_PTR cookie);

  LockFunction lock_ = nullptr;
  UnlockFunction unlock_ = nullptr;
  ULONG_PTR cookie_ = 0;
};

TEST(LoaderTest, KnowsWhetherThisThreadHoldsTheLoaderLock) {
  EXPECT_EQ(FindLibraryFunction(L"ntdll.dll", "::NoSuchFunction"), nullptr);
  EXPECT_EQ(FindLibraryFunction(L"no_such_library.dll", "Function"), nullptr);
  EXPECT_FALSE(IsThreadInLoaderLock());
  // The answer is stored inside the block and checked after it, when the lock has been released.
  // The checks before and after show that the answer follows the lock and is not fixed.
  bool held = false;
  {
    LoaderLock lock;
    held = IsThreadInLoaderLock();
  }
  EXPECT_TRUE(held);
  EXPECT_FALSE(IsThreadInLoaderLock());
}

// A handler that would start and answer anywhere else is not started under the loader lock.
TEST(HandlerStartTest, AStartUnderTheLoaderLockFailsAndLaterDumpsAreRefused) {
  logging::LogCapture log;
  KerfmarkClient client;
  const base::FilePath handler(test_support::BuiltFile("kerfmark_handler.exe").wstring());
  // Begins as the wrong answer, so that the test passes only on what StartHandler itself returns.
  bool started = true;
  {
    LoaderLock lock;
    started = client.StartHandler(handler, base::FilePath(), base::FilePath(), "", {}, {}, true,
                                  false, {});
  }
  EXPECT_FALSE(started);
  EXPECT_THAT(log.Take(), HasSubstr("] Check failed: !IsThreadInLoaderLock()\n"));

  CONTEXT context;
  CaptureContext(&context);
  // The message expected here is the one for a failed launch. DumpWithoutCrash gives it only after
  // it has found both events valid, so this start failed later than the creation of its events.
  KerfmarkClient::DumpWithoutCrash(context);
  EXPECT_THAT(log.Take(), HasSubstr("] crash server failed to launch, no dump captured\n"));
}

// This executable's import slot for CreateEventW, through which the client, linked in, calls it.
using CreateEventFunction = decltype(&CreateEventW);
// The asm label gives this variable the linker's name for the import slot, so storing another
// function in it redirects the calls made through it. Other modules have import slots of their own
// and are not affected.
extern "C" CreateEventFunction create_event_import asm("__imp_CreateEventW");

// While it lives, the `failing_call`th CreateEventW of this executable fails with `error`; the
// others go through, and the events that they made are kept in `created`.
class FailingCreateEvent {
 public:
  // The state is static because the replacement must be a plain function with the signature of
  // CreateEventW, which leaves no room for an object pointer. Therefore only one object may live
  // at a time, and the constructor clears what an earlier one left.
  FailingCreateEvent(int failing_call, DWORD error) {
    failing_call_ = failing_call;
    error_ = error;
    calls_ = 0;
    created_.clear();
    original_ = Replace(Fake);
  }
  FailingCreateEvent(const FailingCreateEvent&) = delete;
  FailingCreateEvent& operator=(const FailingCreateEvent&) = delete;
  ~FailingCreateEvent() { Replace(original_); }

  const std::vector<HANDLE>& created() const { return created_; }

 private:
  // The import slot may lie in a read-only page, so the page is made writable for the store and
  // then gets its former protection back. Returning the replaced function lets one routine both
  // install the fake and restore the original.
  static CreateEventFunction Replace(CreateEventFunction function) {
    DWORD protection = 0;
    EXPECT_TRUE(VirtualProtect(&create_event_import, sizeof(create_event_import), PAGE_READWRITE,
                               &protection));
    const CreateEventFunction replaced = create_event_import;
    create_event_import = function;
    EXPECT_TRUE(
        VirtualProtect(&create_event_import, sizeof(create_event_import), protection, &protection));
    return replaced;
  }

  static HANDLE WINAPI Fake(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset, BOOL initial_state,
                            const wchar_t* name) {
    // Calls are counted from 1. With a failing call of 3, the first two make real events, which
    // are recorded, and the third sets the error and returns null, as a failing CreateEventW does.
    if (++calls_ == failing_call_) {
      SetLastError(error_);
      return nullptr;
    }
    HANDLE event = original_(attributes, manual_reset, initial_state, name);
    created_.push_back(event);
    return event;
  }

  static inline CreateEventFunction original_ = nullptr;
  static inline int failing_call_ = 0;
  static inline DWORD error_ = ERROR_SUCCESS;
  static inline int calls_ = 0;
  static inline std::vector<HANDLE> created_;
};

TEST(HandlerStartTest, AnEventThatCannotBeCreatedFailsTheStartAndClosesTheOthers) {
  const struct {
    int failing_call;
    DWORD error;
  } kCases[] = {
      {1, ERROR_NOT_ENOUGH_MEMORY},
      {2, ERROR_NO_SYSTEM_RESOURCES},
      {3, ERROR_ACCESS_DENIED},
  };
  // The cases share one process, so the second and third also show that a start can be tried again
  // after one has failed.
  for (const auto& [failing_call, error] : kCases) {
    SCOPED_TRACE(failing_call);
    logging::LogCapture log;
    KerfmarkClient client;
    std::vector<HANDLE> created;
    bool started = true;
    {
      FailingCreateEvent failing(failing_call, error);
      started = client.StartHandler(base::FilePath(L"kerfmark_handler.exe"), base::FilePath(),
                                    base::FilePath(), "", {}, {}, true, false, {});
      // Copied out inside the block, because the list is static and the next case clears it. The
      // real CreateEventW is back in place before the checks run.
      created = failing.created();
    }
    EXPECT_FALSE(started);
    // The number in parentheses must be the injected code, such as 5 for ERROR_ACCESS_DENIED. This
    // shows that cleaning up did not overwrite the last error before it was logged.
    EXPECT_THAT(log.Take(),
                ContainsRegex("ERROR .*\\] CreateEvent: .* \\(" + std::to_string(error) + "\\)\n"));
    EXPECT_EQ(internal::g_startup_state.load(), internal::StartupState::kFailed);
    // If call n fails, n - 1 events were made before it: none for the first case, two for the
    // third.
    ASSERT_EQ(created.size(), static_cast<size_t>(failing_call - 1));
    for (HANDLE event : created) {
      DWORD flags = 0;
      // GetHandleInformation fails for a value that names no open handle, which is how the test
      // sees that the event was closed.
      EXPECT_FALSE(GetHandleInformation(event, &flags)) << event << " is still open";
    }

    // Nothing of the failed start is left for a crash or a dump to find.
    EXPECT_EQ(internal::g_request_crash_dump_event, INVALID_HANDLE_VALUE);
    EXPECT_EQ(internal::GetWerRegistration().dump_without_crashing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(internal::GetWerRegistration().dump_completed, INVALID_HANDLE_VALUE);
    // An attach to a missing pipe does leave a lock behind, as PreparesTheProcessStateOnce shows;
    // a start that fails at its events does not.
    EXPECT_EQ(internal::g_non_crash_dump_lock.load(), nullptr);
  }
}

// The user's text form of a security identifier, as access rules write it.
std::wstring CurrentUser() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  // The call writes the TOKEN_USER structure and, behind it, the identifier that it points to, so
  // the buffer must be larger than the structure and aligned for it. An identifier takes at most
  // 68 bytes, so 256 are enough.
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size));
  CloseHandle(token);
  wchar_t* text = nullptr;
  EXPECT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text));
  // The system allocated the text, so it is copied before LocalFree releases it.
  std::wstring user = text;
  LocalFree(text);
  return user;
}

// The mandatory label is not checked: Wine's merge of descriptors drops the system access list.
TEST(PipeSecurityTest, GrantsTheUserTheSystemAndApplicationPackages) {
  size_t size = 0;
  PSECURITY_DESCRIPTOR descriptor = GetSecurityDescriptorForNamedPipeInstance(&size);
  ASSERT_NE(descriptor, nullptr);
  // The size is optional, as the null here shows. Both calls give the same pointer, so the
  // descriptor is shared and a caller must not free it.
  EXPECT_EQ(GetSecurityDescriptorForNamedPipeInstance(nullptr), descriptor) << "built once";
  EXPECT_GT(size, 0u);

  wchar_t* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION, &text,
      nullptr));
  const std::wstring rules = text;
  LocalFree(text);
  // In these rules A allows access, GA stands for all access, GW and GR for generic write and
  // read, and SY for the local system account.
  EXPECT_THAT(rules, HasSubstr(L"(A;;GA;;;SY)"));
  EXPECT_THAT(rules, HasSubstr(L"(A;;GWGR;;;AC)"));  // All application packages.
  EXPECT_THAT(rules, HasSubstr(L"(A;;GA;;;" + CurrentUser() + L")"));
}

TEST(PipeExchangeTest, FailsAtOnceWhenNoHandlerServesThePipe) {
  logging::LogCapture log;
  ServerToClientMessage reply;
  EXPECT_FALSE(
      SendToCrashHandlerServer(L"\\\\.\\pipe\\kerfmark_no_such_pipe", PingRequest(), &reply));
  EXPECT_THAT(log.Take(), ContainsRegex("ERROR .*\\] CreateFile: "));
}

// An exchange speaks only to a pipe end that one of the processes that it is given serves; given
// none, it speaks to any.
TEST(PipeExchangeTest, SpeaksOnlyToAServerThatItIsGiven) {
  // The process id in the names of the pipe and the event keeps test runs at the same time apart.
  const std::string pipe =
      "\\\\.\\pipe\\kerfmark_exchange_test_" + std::to_string(GetCurrentProcessId());
  const std::string ready_name =
      "kerfmark_exchange_test_ready_" + std::to_string(GetCurrentProcessId());
  // The event exists before the child starts, so the child can open it by name. It is a
  // manual-reset event and stays set, so a signal that comes before the wait is not lost.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
  test_support::ChildProcess handler(test_support::BuiltFile("kerfmark_handler.exe"),
                                     {"--pipe-name=" + pipe, "--ready=" + ready_name});
  ASSERT_EQ(WaitForSingleObject(ready, 60'000), WAIT_OBJECT_0) << handler.Output();
  CloseHandle(ready);
  const DWORD handler_id = GetProcessId(handler.handle());
  // An empty list accepts any server. The second list has the handler's id in second place, so the
  // whole list must be searched; the third holds two ids that are not the handler's.
  const struct {
    std::vector<DWORD> servers;
    bool answered;
  } kCases[] = {
      {{}, true},
      {{GetCurrentProcessId(), handler_id}, true},
      {{GetCurrentProcessId(), handler_id + 4}, false},
  };
  for (const auto& [servers, answered] : kCases) {
    logging::LogCapture log;
    ServerToClientMessage reply;
    EXPECT_EQ(SendToCrashHandlerServer(std::wstring(pipe.begin(), pipe.end()), PingRequest(),
                                       &reply, servers),
              answered);
    // The refusal names the process that really serves the pipe, so the text is built from the
    // handler's id and not from the list.
    const std::string refusal = "] GetNamedPipeServerProcessId: process " +
                                std::to_string(handler_id) + " serves the pipe, not the handler\n";
    if (answered) {
      EXPECT_THAT(log.Take(), Not(HasSubstr("ERROR")));
    } else {
      EXPECT_THAT(log.Take(), HasSubstr(refusal));
    }
  }
}

// The critical section that the handler reads and the lock of dumps without crash are made by the
// first start or attach, and stay as they are through every later one.
TEST(ClientTest, PreparesTheProcessStateOnce) {
  logging::LogCapture log;
  KerfmarkClient client;
  EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\.\\pipe\\kerfmark_no_such_pipe"));
  // The attach above fails for want of a pipe, but only after it has prepared the state. The
  // addresses noted here are compared again after a second attach and a start, and a change would
  // mean that something was made anew.
  void* const debug_info = internal::g_critical_section_with_debug_info.DebugInfo;
  const base::Lock* const lock = internal::g_non_crash_dump_lock.load();
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\.\\pipe\\kerfmark_no_such_pipe"));
  // This start fails only once it has prepared: no program lies there.
  EXPECT_FALSE(client.StartHandler(base::FilePath(L"C:\\no\\such\\handler.exe"), base::FilePath(),
                                   base::FilePath(), "", {}, {}, true, false, {}));
  EXPECT_THAT(log.Take(), HasSubstr("] CreateProcess: "));
  EXPECT_EQ(internal::g_critical_section_with_debug_info.DebugInfo, debug_info);
  EXPECT_EQ(internal::g_non_crash_dump_lock.load(), lock);
}

TEST(ClientTest, KnowsNoPipeAndRefusesDumpsAndRegistrationBeforeConnecting) {
  logging::LogCapture log;
  KerfmarkClient client;
  EXPECT_EQ(client.HandlerPipeName(), L"");
  CONTEXT context;
  CaptureContext(&context);
  // The dump is refused by the check of its two events, which comes before the wait for startup,
  // so the call returns without blocking.
  KerfmarkClient::DumpWithoutCrash(context);
  EXPECT_THAT(log.Take(), HasSubstr("] not connected\n"));
  EXPECT_FALSE(client.RegisterWerModule(L"C:\\faultwarden.dll"));
  EXPECT_THAT(log.Take(), HasSubstr("] not connected\n"));
}

TEST(ClientTest, AFailedAttachKeepsThePipeNameAndNothingElse) {
  logging::LogCapture log;
  KerfmarkClient client;
  EXPECT_FALSE(client.AttachToHandlerPipe(L"\\\\.\\pipe\\kerfmark_no_such_pipe"));
  // The name is kept although the attach failed, so a pipe name that is not empty does not prove
  // that a handler is connected.
  EXPECT_EQ(client.HandlerPipeName(), L"\\\\.\\pipe\\kerfmark_no_such_pipe");
  EXPECT_FALSE(client.RegisterWerModule(L"C:\\faultwarden.dll")) << "the events are not set";
}

}  // namespace
}  // namespace kerfmark
