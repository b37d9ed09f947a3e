// The crash handler client against the stand-in handler, with real processes, pipes and events.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/capture_context.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/time_limits.h"
#include "kerfmark/client/wer_module_win.h"
#include "kerfmark/client/wer_registration.h"
#include "mini_ostrivel/base/file_path.h"
#include "support/child_process.h"
#include "support/minidump.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::DumpSummary;
using ::test_support::ReadDump;
using ::test_support::TempFolder;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr uint32_t kNoHandlerExitCode = 0xFFFF7001;

// A name no other test uses, for pipes and events.
std::string UniqueName(std::string_view what) {
  static int count = 0;
  return absl::StrCat("kerfmark_test_", what, "_", GetCurrentProcessId(), "_", ++count);
}

// The client child, which starts the stand-in handler on `database` or attaches to `--pipe=`.
std::unique_ptr<ChildProcess> StartClient(const std::filesystem::path& database,
                                          const std::string& scenario,
                                          const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {scenario, BuiltFile("kerfmark_handler.exe").string(),
                                        database.string()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return std::make_unique<ChildProcess>(BuiltFile("kerfmark_client_test_child.exe"), arguments);
}

// The dumps that the handler committed to `database`, oldest first.
std::vector<DumpSummary> ReportsIn(const std::filesystem::path& database_path) {
  std::vector<DumpSummary> reports;
  if (!std::filesystem::exists(database_path)) return reports;
  std::unique_ptr<CrashReportDatabase> database =
      CrashReportDatabase::OpenExisting(base::FilePath(database_path.wstring()));
  std::vector<CrashReportDatabase::Report> pending;
  if (database == nullptr || database->GetPendingReports(&pending) != CrashReportDatabase::kOk) {
    ADD_FAILURE() << "no database at " << database_path;
    return reports;
  }
  for (const CrashReportDatabase::Report& report : pending) {
    std::optional<DumpSummary> dump = ReadDump(std::filesystem::path(report.file_path.value()));
    EXPECT_TRUE(dump.has_value()) << report.file_path;
    if (dump) reports.push_back(*dump);
  }
  return reports;
}

class ClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> Client(const std::string& scenario,
                                       const std::vector<std::string>& options = {}) {
    return StartClient(database_.path(), scenario, options);
  }

  std::vector<DumpSummary> Reports() const { return ReportsIn(database_.path()); }

  TempFolder database_;
};

TEST(CrashTest, EachCrashGivesExactlyOneReportWithItsCode) {
  const struct {
    const char* scenario;
    uint32_t code;
  } kCases[] = {
      {"access-violation", 0xC0000005},
      {"illegal-instruction", 0xC000001D},
      {"breakpoint", 0x80000003},
      {"heap-corruption", 0xC0000374},
      {"abort", 0x40000015},
  };
  for (const auto& [scenario, code] : kCases) {
    TempFolder database;
    std::unique_ptr<ChildProcess> client = StartClient(database.path(), scenario, {});
    EXPECT_EQ(client->Wait(), code) << scenario << "\n" << client->Output();
    const std::vector<DumpSummary> reports = ReportsIn(database.path());
    ASSERT_THAT(reports, SizeIs(1)) << scenario;
    EXPECT_EQ(reports[0].code, code) << scenario;
  }
}

TEST_F(ClientTest, TheHandlerInheritsAStandardOutputRedirectedToAFileIfItMay) {
  std::unique_ptr<ChildProcess> client = Client("access-violation");
  EXPECT_EQ(client->Wait(), 0xC0000005u);
  EXPECT_THAT(client->Output(),
              HasSubstr(absl::StrCat("serving ", GetProcessId(client->handle()))));

  // A standard output that is not inheritable is left out, and the start goes on without it.
  std::unique_ptr<ChildProcess> private_client = Client("access-violation", {"--private-output"});
  EXPECT_EQ(private_client->Wait(), 0xC0000005u);
  EXPECT_THAT(private_client->Output(), HasSubstr("connected=1"));
  EXPECT_THAT(private_client->Output(), Not(HasSubstr("serving ")));
  EXPECT_THAT(Reports(), SizeIs(2));
}

TEST_F(ClientTest, ACrashDuringAnAsynchronousStartWaitsForItAndReports) {
  std::unique_ptr<ChildProcess> client = Client("access-violation", {"--asynchronous"});
  EXPECT_EQ(client->Wait(), 0xC0000005u) << client->Output();
  EXPECT_THAT(client->Output(), HasSubstr("connected=1"));
  EXPECT_THAT(Reports(), SizeIs(1));
}

TEST_F(ClientTest, OfTwoCrashingThreadsOnlyOneReports) {
  std::unique_ptr<ChildProcess> client = Client("two-threads");
  EXPECT_EQ(client->Wait(), 0xC0000005u);
  const std::vector<DumpSummary> reports = Reports();
  ASSERT_THAT(reports, SizeIs(1));
  unsigned long first = 0, second = 0;
  ASSERT_EQ(std::sscanf(client->Output().substr(client->Output().find("threads=")).c_str(),
                        "threads=%lu,%lu", &first, &second),
            2);
  EXPECT_THAT(reports[0].thread_id, AnyOf(first, second));
}

TEST_F(ClientTest, ExceptionsOtherThanHeapCorruptionPassTheFirstVectoredHandler) {
  std::unique_ptr<ChildProcess> client = Client("other-vectored");
  EXPECT_EQ(client->Wait(), 7u);
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(ClientTest, DumpWithoutCrashReportsWithTheAnnotationsAndGoesOn) {
  std::unique_ptr<ChildProcess> client = Client("dump-without-crash");
  EXPECT_EQ(client->Wait(), 0u) << client->Output();
  const std::vector<DumpSummary> reports = Reports();
  ASSERT_THAT(reports, SizeIs(2));
  EXPECT_EQ(reports[0].code, 0x0517A7EDu);
  EXPECT_EQ(reports[0].annotations, "exception_info=first\n");
  EXPECT_EQ(reports[1].code, 0x0517A7EDu);
  EXPECT_EQ(reports[1].annotations, "exception_info=second\n");
}

TEST_F(ClientTest, AFailedStartEndsALaterCrashWithoutADump) {
  const struct {
    const char* behavior;
    const char* logged;
  } kCases[] = {
      {"exit", "connected=0"},
      {"silent", "TransactNamedPipe: "},
      {"short", "TransactNamedPipe: expected 12, observed 4"},
  };
  for (const auto& [behavior, logged] : kCases) {
    std::unique_ptr<ChildProcess> client =
        Client("access-violation", {absl::StrCat("--behavior=", behavior), "--pipe-ms=300"});
    EXPECT_EQ(client->Wait(), kNoHandlerExitCode) << behavior;
    const std::string output = client->Output();
    EXPECT_THAT(output, HasSubstr("connected=0")) << behavior;
    EXPECT_THAT(output, HasSubstr(logged)) << behavior;
    EXPECT_THAT(output, HasSubstr("crash server failed to launch, self-terminating")) << behavior;
    EXPECT_THAT(Reports(), IsEmpty()) << behavior;
  }
}

TEST_F(ClientTest, ALateCompletionOfAnEarlierDumpDoesNotCompleteTheNext) {
  // The handler signals completion before any request, and then never completes one.
  std::unique_ptr<ChildProcess> client =
      Client("dump-without-crash", {"--behavior=stale", "--dump-ms=200"});
  EXPECT_EQ(client->Wait(), 0u);
  const std::string output = client->Output();
  const size_t first = output.find("WaitForSingleObject");
  ASSERT_NE(first, std::string::npos) << output;
  EXPECT_NE(output.find("WaitForSingleObject", first + 1), std::string::npos) << output;
  EXPECT_THAT(Reports(), IsEmpty());
}

// A handler that some other party started, serving a pipe of its own.
class AttachTest : public ClientTest {
 protected:
  std::unique_ptr<ChildProcess> Handler(const std::string& behavior = "serve") {
    return HandlerOn(pipe_, behavior);
  }

  std::unique_ptr<ChildProcess> HandlerOn(const std::string& pipe, const std::string& behavior) {
    const std::string ready_name = UniqueName("ready");
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
    auto handler = std::make_unique<ChildProcess>(
        BuiltFile("kerfmark_handler.exe"),
        std::vector<std::string>{"--database=" + database_.path().string(), "--pipe-name=" + pipe,
                                 "--ready=" + ready_name, "--behavior=" + behavior});
    EXPECT_EQ(WaitForSingleObject(ready, 60'000), WAIT_OBJECT_0) << handler->Output();
    CloseHandle(ready);
    return handler;
  }

  const std::string pipe_ = "\\\\.\\pipe\\" + UniqueName("pipe");
};

TEST_F(AttachTest, AnAttachedClientsCrashReports) {
  std::unique_ptr<ChildProcess> handler = Handler();
  std::unique_ptr<ChildProcess> client = Client("access-violation", {"--pipe=" + pipe_});
  EXPECT_EQ(client->Wait(), 0xC0000005u) << client->Output();
  EXPECT_THAT(client->Output(), HasSubstr("connected=1"));
  const std::vector<DumpSummary> reports = Reports();
  ASSERT_THAT(reports, SizeIs(1));
  EXPECT_EQ(reports[0].code, 0xC0000005u);
  EXPECT_EQ(handler->Wait(), 0u) << "the handler exits when its clients are gone";
}

TEST_F(AttachTest, AFailedAttachIsBoundedAndInstallsNothing) {
  std::unique_ptr<ChildProcess> silent = Handler("silent");
  const struct {
    std::string pipe, logged;
  } kCases[] = {
      {pipe_, "TransactNamedPipe: "},
      {"\\\\.\\pipe\\" + UniqueName("missing"), "CreateFile: "},
  };
  for (const auto& [pipe, logged] : kCases) {
    // Without a capture of ours, the exception that the child raises goes to its own last handler.
    std::unique_ptr<ChildProcess> client =
        Client("other-vectored", {"--pipe=" + pipe, "--pipe-ms=300"});
    EXPECT_EQ(client->Wait(), 7u) << pipe;
    EXPECT_THAT(client->Output(), HasSubstr("connected=0")) << pipe;
    EXPECT_THAT(client->Output(), HasSubstr(logged)) << pipe;
  }
  EXPECT_THAT(Reports(), IsEmpty());
}

// A reply that names anything but events that the handler made for this process is refused, as
// often as it comes: the attempts leave none of its handles open, close none of the host's, and
// prepare what the handler reads once. A handler that answers well then keeps its three events,
// and the host's crash reaches it.
TEST_F(AttachTest, RefusedRepliesLeaveNoHandleAndCloseNoneOfTheHosts) {
  // The last host holds enough events that its handle table reaches far.
  const struct {
    const char* behavior;
    int host_events;
  } kCases[] = {{"garbage", 3}, {"closed", 3}, {"mistyped", 3}, {"borrowed", 300}};
  for (const auto& [behavior, host_events] : kCases) {
    const std::string refused_pipe = "\\\\.\\pipe\\" + UniqueName(behavior);
    const std::string good_pipe = "\\\\.\\pipe\\" + UniqueName("good");
    std::unique_ptr<ChildProcess> refused = HandlerOn(refused_pipe, behavior);
    std::unique_ptr<ChildProcess> good = HandlerOn(good_pipe, "serve");
    std::unique_ptr<ChildProcess> client = Client(
        "access-violation", {"--refused-pipe=" + refused_pipe, "--attempts=100",
                             absl::StrCat("--host-events=", host_events), "--pipe=" + good_pipe});
    EXPECT_EQ(client->Wait(), 0xC0000005u) << behavior << "\n" << client->Output();
    EXPECT_THAT(client->Output(), HasSubstr("accepted=0 closed=0 left=0 prepared_once=1\n"))
        << behavior;
    EXPECT_THAT(client->Output(), HasSubstr("connected=1\nkept=3 closed=0 prepared_once=1\n"))
        << behavior;
  }
  EXPECT_THAT(Reports(), SizeIs(4));
}

// Windows Error Reporting's callback, from this process, against a client that waits.
class WerModuleTest : public ClientTest {
 protected:
  void SetUp() override {
    const std::string ready_name = UniqueName("ready");
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
    client_ = Client("wait", {"--ready=" + ready_name, "--behavior=" + HandlerBehavior()});
    ASSERT_EQ(WaitForSingleObject(ready, 60'000), WAIT_OBJECT_0) << client_->Output();
    CloseHandle(ready);
    const std::string output = client_->Output();
    void* record = nullptr;
    unsigned long thread_id = 0;
    ASSERT_EQ(std::sscanf(output.substr(output.find("registered=1 ")).c_str(),
                          "registered=1 registration=%p thread=%lu", &record, &thread_id),
              2)
        << output;
    record_ = record;
    thread_id_ = thread_id;
    thread_ = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
    ASSERT_NE(thread_, nullptr);

    information_.dwSize = sizeof(information_);
    information_.hProcess = client_->handle();
    information_.hThread = thread_;
    information_.exceptionRecord.ExceptionCode = 0xC0000005;
    CaptureContext(&information_.context);
    information_.bIsFatal = TRUE;
  }

  void TearDown() override { CloseHandle(thread_); }

  virtual std::string HandlerBehavior() const { return "serve"; }

  bool ClientRuns() const { return WaitForSingleObject(client_->handle(), 0) == WAIT_TIMEOUT; }

  std::unique_ptr<ChildProcess> client_;
  void* record_ = nullptr;
  DWORD thread_id_ = 0;
  HANDLE thread_ = nullptr;
  WerRuntimeExceptionInformation information_ = {};
};

TEST_F(WerModuleTest, ClaimsTheCrashOnceTheHandlerHasTheDump) {
  EXPECT_TRUE(wer::ExceptionEvent(nullptr, 0, record_, &information_));
  EXPECT_EQ(client_->Wait(), 0xC0000005u);
  const std::vector<DumpSummary> reports = Reports();
  ASSERT_THAT(reports, SizeIs(1));
  EXPECT_EQ(reports[0].code, 0xC0000005u);
  EXPECT_EQ(reports[0].thread_id, thread_id_);
}

TEST_F(WerModuleTest, TakesOnlyTheListedCodes) {
  const DWORD kOther[] = {0x80000003};
  EXPECT_FALSE(wer::ExceptionEvent(kOther, 1, record_, &information_));
  EXPECT_TRUE(ClientRuns());
  const DWORD kListed[] = {0x80000003, 0xC0000005};
  EXPECT_TRUE(wer::ExceptionEvent(kListed, 2, record_, &information_));
  EXPECT_EQ(client_->Wait(), 0xC0000005u);
}

TEST_F(WerModuleTest, RefusesWhatItCannotServe) {
  WerRuntimeExceptionInformation too_short = information_;
  too_short.dwSize = 1416;
  WerRuntimeExceptionInformation not_fatal = information_;
  not_fatal.bIsFatal = FALSE;
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, record_, &too_short));
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, record_, &not_fatal));
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, nullptr, &information_));

  const int32_t kOtherVersion = 2;
  SIZE_T written = 0;
  ASSERT_TRUE(WriteProcessMemory(client_->handle(), record_, &kOtherVersion, sizeof(kOtherVersion),
                                 &written));
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, record_, &information_));

  EXPECT_TRUE(ClientRuns());
  EXPECT_THAT(Reports(), IsEmpty());
}

TEST_F(WerModuleTest, WaitsForADumpWithoutCrashInProgressFirst) {
  // The client's record says that a dump without crash is outstanding.
  const uint8_t kInDump = 1;
  auto* flag = static_cast<uint8_t*>(record_) + offsetof(WerRegistration, in_dump_without_crashing);
  SIZE_T written = 0;
  ASSERT_TRUE(WriteProcessMemory(client_->handle(), flag, &kInDump, 1, &written));
  CurrentTimeLimits().wer_pending_dump_ms = 200;
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, record_, &information_)) << "it never completes";
  EXPECT_TRUE(ClientRuns());
  EXPECT_THAT(Reports(), IsEmpty());

  // Once it completes, the crash goes to the handler.
  WerRegistration registration;
  SIZE_T read = 0;
  ASSERT_TRUE(
      ReadProcessMemory(client_->handle(), record_, &registration, sizeof(registration), &read));
  HANDLE completed = nullptr;
  ASSERT_TRUE(DuplicateHandle(client_->handle(), registration.dump_completed, GetCurrentProcess(),
                              &completed, EVENT_MODIFY_STATE, FALSE, 0));
  SetEvent(completed);
  CloseHandle(completed);
  EXPECT_TRUE(wer::ExceptionEvent(nullptr, 0, record_, &information_));
  EXPECT_EQ(client_->Wait(), 0xC0000005u);
  EXPECT_THAT(Reports(), SizeIs(1));
}

class WerModuleWithoutDumpsTest : public WerModuleTest {
 protected:
  std::string HandlerBehavior() const override { return "stale"; }
};

TEST_F(WerModuleWithoutDumpsTest, LeavesTheCrashWhenTheHandlerDoesNotReportInTime) {
  CurrentTimeLimits().wer_dump_ms = 200;
  EXPECT_FALSE(wer::ExceptionEvent(nullptr, 0, record_, &information_));
  EXPECT_TRUE(ClientRuns());
}

}  // namespace
}  // namespace kerfmark
