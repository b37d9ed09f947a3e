// The logging client as a host's process sees it: through the exports of tallyhold.dll, against a
// stand-in logging service on the port of the built-in endpoint. One process per test.

#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

// After windows.h.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"
#include "support/loopback_server.h"
#include "tallyhold.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::LoadedDll;
using ::test_support::LoopbackServer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using ::wireless_kelvane_zorv_zorvlog::ClientInfo;
using ::wireless_kelvane_zorv_zorvlog::LogEvent;
using ::wireless_kelvane_zorv_zorvlog::LogRequest;
using ::wireless_kelvane_zorv_zorvlog::LogResponse;
using ::wireless_kelvane_zorv_zorvlog::TesselwickClientInfo;

using Answer = LoopbackServer::Answer;
using Hold = LoopbackServer::Hold;
using Security = LoopbackServer::Security;

constexpr int kLogSource = 1518;
// Event codes that no schema names, one per export, so that each batch can be told apart.
constexpr int64_t kFirstMark = 900'000;

const LoadedDll& Dll() {
  static const LoadedDll* const kDll = new LoadedDll(BuiltFile("tallyhold.dll"));
  return *kDll;
}

#define CALL(name) Dll().Export<decltype(name)>(#name)

// Answers with `status`, allowing the next upload at once unless `wait_millis` says otherwise.
Answer WithWait(int status, int64_t wait_millis = 0) {
  LogResponse response;
  response.set_next_request_wait_millis(wait_millis);
  return {.status = status, .body = response.SerializeAsString()};
}

TesselwickClientInfo HostClientInfo() {
  TesselwickClientInfo info;
  info.set_build_version("log client test");
  return info;
}

void Initialize() {
  const std::string info = HostClientInfo().SerializeAsString();
  ASSERT_TRUE(CALL(initialize_recorder)(kLogSource, info.data(), static_cast<int>(info.size())));
}

// Records the mark of one export, then sends what is queued.
void RecordAndExport(int64_t mark) {
  CALL(add_instant_event)(mark);
  CALL(start_new_session)();
}

// The same through a change of the experiment token, which ends the wait that the service asked
// for: the network library hands over no body with an error, so each error asks for a minute.
void RecordAndExportNow(int64_t mark) {
  CALL(add_instant_event)(mark);
  const std::string token = absl::StrCat("token ", mark);
  CALL(set_experiment_token)(token.data(), static_cast<int>(token.size()));
}

LogRequest Parsed(const LoopbackServer::Request& request) {
  LogRequest parsed;
  EXPECT_TRUE(parsed.ParseFromString(request.body)) << request.target;
  return parsed;
}

std::vector<int64_t> Codes(const LogEvent& event) {
  TesselwickRecordBatch batch;
  EXPECT_TRUE(batch.ParseFromString(event.source_extension()));
  std::vector<int64_t> codes;
  for (const Record& record : batch.records()) codes.push_back(record.event_code());
  return codes;
}

// The marks that the requests carried, in the order of their events.
std::vector<int64_t> Marks(const std::vector<LoopbackServer::Request>& requests) {
  std::vector<int64_t> marks;
  for (const LoopbackServer::Request& request : requests) {
    const LogRequest parsed = Parsed(request);
    for (const LogEvent& event : parsed.log_event()) {
      for (int64_t code : Codes(event)) {
        if (code >= kFirstMark) marks.push_back(code);
      }
    }
  }
  return marks;
}

std::vector<LoopbackServer::Request> Accepted(
    const std::vector<LoopbackServer::Request>& requests) {
  std::vector<LoopbackServer::Request> accepted;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(accepted),
               [](const LoopbackServer::Request& request) { return request.answer_status == 200; });
  return accepted;
}

std::vector<int64_t> Range(int64_t first, int64_t count) {
  std::vector<int64_t> range(count);
  for (int64_t& value : range) value = first++;
  return range;
}

size_t ThreadCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  size_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// Unless a test says otherwise, the service takes every request and lets the next one come at once.
class LogClientTest : public ::testing::Test {
 protected:
  LogClientTest() { service_.SetDefault(WithWait(200)); }

  LoopbackServer service_{Security::kTrusted, TALLYHOLD_LOG_PORT};
};

TEST_F(LogClientTest, EveryKindOfRecordArrivesWithWhatWasInForceWhenItWasRecorded) {
  Initialize();
  CALL(set_brenmoss_cookie)("cookie");
  CALL(set_oauth_token)("bearer-token");
  CALL(set_experiment_token)("first", 5);
  service_.TakeRequests();

  CALL(add_instant_event)(kFirstMark);
  CALL(add_duration_event)(kFirstMark + 1, 5);
  CALL(increment_high_frequency_event)(kFirstMark + 2);
  CALL(increment_histogram_metric)(10001, 16);
  CALL(increment_summarized_metric)(kFirstMark + 3, 7);
  CALL(set_experiment_token)("second", 6);  // Sends what the first token was in force for.
  RecordAndExport(kFirstMark + 4);

  const std::vector<LoopbackServer::Request> requests = service_.TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (const LoopbackServer::Request& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/log?hasfast=true");
    EXPECT_THAT(request.Header("Authorization"), ElementsAre("Bearer bearer-token"));
    const LogRequest parsed = Parsed(request);
    EXPECT_EQ(parsed.log_source(), kLogSource);
    EXPECT_EQ(parsed.brenmoss_cookie(), "cookie");
    EXPECT_EQ(parsed.client_info().client_type(), ClientInfo::TESSELWICK);
    EXPECT_EQ(parsed.client_info().tesselwick_client_info().SerializeAsString(),
              HostClientInfo().SerializeAsString());
    ASSERT_EQ(parsed.log_event_size(), 1);
  }
  const LogEvent first = Parsed(requests[0]).log_event(0);
  EXPECT_THAT(first.experiment_ids().encrypted_blob(), ElementsAre("first"));
  EXPECT_THAT(Codes(first), IsSupersetOf({kFirstMark, kFirstMark + 1, kFirstMark + 2,
                                          int64_t{10001}, kFirstMark + 3}));
  const LogEvent second = Parsed(requests[1]).log_event(0);
  EXPECT_THAT(second.experiment_ids().encrypted_blob(), ElementsAre("second"));
  EXPECT_THAT(Codes(second), IsSupersetOf({kFirstMark + 4}));
}

TEST_F(LogClientTest, AcceptsEveryEventOnceAndInOrderThroughARunOfFaults) {
  Initialize();
  service_.TakeRequests();

  const Answer kFaults[] = {
      WithWait(500), WithWait(401), WithWait(403), WithWait(204), {.drop = true}};
  int64_t mark = kFirstMark;
  for (const Answer& fault : kFaults) {
    service_.SetDefault(fault);
    RecordAndExportNow(mark++);
  }
  service_.GoDown();
  RecordAndExportNow(mark++);
  service_.ComeBack();
  service_.SetDefault(WithWait(200));
  RecordAndExportNow(mark++);
  RecordAndExportNow(mark++);

  const std::vector<LoopbackServer::Request> accepted = Accepted(service_.TakeRequests());
  EXPECT_THAT(Marks(accepted), ElementsAreArray(Range(kFirstMark, mark - kFirstMark)));

  // What the service called malformed is not sent again.
  service_.SetDefault(WithWait(400));
  RecordAndExportNow(mark++);
  service_.SetDefault(WithWait(200));
  RecordAndExportNow(mark++);
  const std::vector<LoopbackServer::Request> after_refusal = service_.TakeRequests();
  EXPECT_THAT(Marks(after_refusal), ElementsAre(mark - 2, mark - 1));
  EXPECT_THAT(Marks(Accepted(after_refusal)), ElementsAre(mark - 1));
}

TEST_F(LogClientTest, KeepsTheServiceWaitUntilATokenChangeOrShutdown) {
  Initialize();
  service_.TakeRequests();
  service_.SetDefault(WithWait(200, 3'600'000));

  RecordAndExport(kFirstMark);
  RecordAndExport(kFirstMark + 1);  // Within the wait: kept.
  EXPECT_THAT(Marks(service_.TakeRequests()), ElementsAre(kFirstMark));

  CALL(add_instant_event)(kFirstMark + 2);
  CALL(set_experiment_token)("token", 5);
  EXPECT_THAT(Marks(service_.TakeRequests()), ElementsAre(kFirstMark + 1, kFirstMark + 2));

  RecordAndExport(kFirstMark + 3);
  EXPECT_THAT(service_.TakeRequests(), IsEmpty());
  CALL(shutdown_recorder)();
  EXPECT_THAT(Marks(service_.TakeRequests()), ElementsAre(kFirstMark + 3));
}

TEST(LogClientSecurityTest, SendsNothingToAServiceWithoutATrustedCertificate) {
  int64_t mark = kFirstMark;
  for (const Security security : {Security::kUntrusted, Security::kPlain}) {
    LoopbackServer impostor(security, TALLYHOLD_LOG_PORT);
    if (mark == kFirstMark) Initialize();
    RecordAndExport(mark++);
    EXPECT_THAT(impostor.Requests(), IsEmpty()) << static_cast<int>(security);
  }
  // What the impostors did not get is still pending.
  LoopbackServer service(Security::kTrusted, TALLYHOLD_LOG_PORT);
  RecordAndExport(mark++);
  EXPECT_THAT(Marks(Accepted(service.Requests())), IsSupersetOf(Range(kFirstMark, 3)));
}

TEST_F(LogClientTest, RecordsAndTakesATokenAtOnceWhileTheServiceStalls) {
  Initialize();
  service_.TakeRequests();
  Answer stalled = WithWait(200);
  stalled.stall = true;
  service_.Enqueue(stalled);
  std::thread exporter([] { RecordAndExport(kFirstMark); });
  service_.Requests(1);  // The export waits for its answer now.

  for (int64_t mark = kFirstMark + 1; mark <= kFirstMark + 100; ++mark)
    CALL(add_instant_event)(mark);
  CALL(set_oauth_token)("changed while stalled");
  service_.Release();
  exporter.join();

  service_.TakeRequests();
  RecordAndExport(kFirstMark + 101);
  const std::vector<LoopbackServer::Request> requests = service_.TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].Header("Authorization"), ElementsAre("Bearer changed while stalled"));
}

TEST_F(LogClientTest, ReplacingTheTransportWhileOthersRecordAndExportLosesNothing) {
  // A recorder made on first use and the transports made here serve the same logging context.
  CALL(initialize_drayfell_transport)(nullptr, kLogSource);
  CALL(start_new_session)();
  const size_t threads_before = ThreadCount();

  constexpr int kThreads = 2;
  constexpr int64_t kMarksPerThread = 40;
  std::atomic<int> running = kThreads;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&running, thread] {
      const int64_t first = kFirstMark + thread * kMarksPerThread;
      for (int64_t mark = first; mark < first + kMarksPerThread; ++mark) RecordAndExport(mark);
      --running;
    });
  }
  int replacements = 0;
  while (running > 0 || replacements < 10) {
    CALL(initialize_drayfell_transport)(nullptr, kLogSource);
    ++replacements;
  }
  for (std::thread& thread : threads) thread.join();
  CALL(shutdown_recorder)();

  std::vector<int64_t> marks = Marks(Accepted(service_.Requests()));
  std::sort(marks.begin(), marks.end());
  EXPECT_THAT(marks, ElementsAreArray(Range(kFirstMark, kThreads * kMarksPerThread)));
  // Each transport brings its pool of workers, and takes it along when it goes.
  EXPECT_LE(ThreadCount(), threads_before) << replacements << " replacements";
}

TEST_F(LogClientTest, LogsNoBearerToken) {
  constexpr char kToken[] = "ya29.bearer-token-of-the-host";
  const Answer kAnswers[] = {WithWait(401), WithWait(403),  WithWait(400),
                             WithWait(500), {.drop = true}, WithWait(200)};
  for (const Answer& answer : kAnswers) service_.Enqueue(answer);

  ChildProcess host(BuiltFile("log_client_host.exe"),
                    {kToken, absl::StrCat(std::size(kAnswers) + 1)});
  ASSERT_EQ(host.Wait(), 0u) << host.Output();

  // Every answer was met, and logged.
  const std::vector<LoopbackServer::Request> requests = service_.Requests();
  ASSERT_GE(requests.size(), std::size(kAnswers));
  EXPECT_THAT(requests.back().Header("Authorization"),
              ElementsAre(absl::StrCat("Bearer ", kToken)));
  const std::string output = host.Output();
  EXPECT_THAT(output, HasSubstr("Failed sending LogRequest to drayfell backend"));
  EXPECT_THAT(output, Not(HasSubstr("bearer-token")));
}

TEST_F(LogClientTest, WritesNothingButItsLogLinesOnTheHostsStreams) {
  service_.Enqueue(WithWait(500));

  ChildProcess host(BuiltFile("log_client_host.exe"), {"token", "1"},
                    ChildProcess::Streams::kApart);
  ASSERT_EQ(host.Wait(), 0u) << host.ErrorOutput();

  EXPECT_EQ(host.Output(), "");
  const std::vector<std::string> lines =
      absl::StrSplit(host.ErrorOutput(), '\n', absl::SkipEmpty());
  ASSERT_THAT(lines, Not(IsEmpty()));
  // Severity, the time as seconds since 1970, thread, file:line, message; or, from the network
  // library, severity, [file:line], message.
  const std::regex log_line(
      R"(([IWEF]0000 00:00:\d+\.\d{6} +\d+ \w+\.cc:\d+\]|[A-Z]+ \[[\w./]+\.cc:\d+\]) \S.*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, log_line)) << line;
  EXPECT_THAT(lines.front(),
              EndsWith("] Successfully initialized recorder using log source value: 1518"));
  EXPECT_THAT(lines, Contains(HasSubstr("] Failed sending LogRequest to drayfell backend: ")));
}

// A connect, send and receive time-out of 1.5 s each, in place of 30, 300 and 300: no exchange
// may then outlast 4.5 s. Read when the transport is made.
constexpr char kShortTimeouts[] = "1500,1500,1500";
constexpr absl::Duration kExchangeBound = absl::Milliseconds(4500);
// What a call may take beyond one exchange: building the batch, and a slow machine.
constexpr absl::Duration kCallSlack = absl::Seconds(5);
constexpr absl::Duration kGiveUp = absl::Seconds(60);

// How long `call` took, or nullopt when it had not ended after kGiveUp; `unblock` then frees it.
std::optional<absl::Duration> TimeCall(const std::function<void()>& call,
                                       const std::function<void()>& unblock) {
  absl::Notification ended;
  const absl::Time start = absl::Now();
  std::thread caller([&] {
    call();
    ended.Notify();
  });
  const bool in_time = ended.WaitForNotificationWithTimeout(kGiveUp);
  const absl::Duration took = absl::Now() - start;
  if (!in_time) unblock();
  caller.join();
  if (!in_time) return std::nullopt;
  return took;
}

struct StallingService {
  const char* name;
  Hold hold;
  Answer answer;
};

void PrintTo(const StallingService& service, std::ostream* out) { *out << service.name; }

// Each in a process of its own: shutdown_recorder sends only the first time.
class LogClientStallTest : public ::testing::TestWithParam<StallingService> {};

TEST_P(LogClientStallTest, EndsEveryCallWithinTheBoundAndSendsItsEventsLater) {
  ASSERT_TRUE(SetEnvironmentVariableA("TALLYHOLD_NETWORK_TIMEOUTS_MS", kShortTimeouts));
  const struct {
    const char* name;
    void (*call)();
  } kCalls[] = {
      {"set_experiment_token", [] { CALL(set_experiment_token)("stalled", 7); }},
      {"start_new_session", [] { CALL(start_new_session)(); }},
      {"shutdown_recorder", [] { CALL(shutdown_recorder)(); }},
  };
  Initialize();
  int64_t mark = kFirstMark;
  std::string times;
  {
    LoopbackServer hostile(Security::kTrusted, TALLYHOLD_LOG_PORT);
    hostile.HoldConnections(GetParam().hold);
    hostile.SetDefault(GetParam().answer);
    for (const auto& [name, call] : kCalls) {
      CALL(add_instant_event)(mark++);
      const std::optional<absl::Duration> took = TimeCall(call, [&] { hostile.GoDown(); });
      ASSERT_TRUE(took.has_value()) << name;
      EXPECT_LT(*took, kExchangeBound + kCallSlack) << name;
      absl::StrAppend(&times, " ", name, " ", absl::FormatDuration(*took));
    }
  }
  std::printf("A service that %s:%s\n", GetParam().name, times.c_str());

  // What the hostile service held up is still pending, and leaves once.
  LoopbackServer service(Security::kTrusted, TALLYHOLD_LOG_PORT);
  RecordAndExportNow(mark++);
  EXPECT_THAT(Marks(Accepted(service.Requests())),
              ElementsAreArray(Range(kFirstMark, mark - kFirstMark)));
}

INSTANTIATE_TEST_SUITE_P(
    Services, LogClientStallTest,
    ::testing::Values(
        StallingService{"AcceptsTcpAndNeverStartsTls", Hold::kBeforeTls, {}},
        StallingService{"IsSilentAfterTls", Hold::kAfterTls, {}},
        StallingService{"ReadsTheRequestAndNeverAnswers", Hold::kNone, {.stall = true}},
        StallingService{"SendsTheHeadersAndStallsTheBody",
                        Hold::kNone,
                        {.body = WithWait(200).body, .stall_body = true}},
        // Long enough to outlast any bound, one byte at a time within every receive time-out.
        StallingService{"TricklesAByteAtATime",
                        Hold::kNone,
                        {.headers = {{"X-Padding", std::string(4000, 'x')}},
                         .body = WithWait(200).body,
                         .trickle_millis = 100}}),
    [](const ::testing::TestParamInfo<StallingService>& info) { return info.param.name; });

TEST_F(LogClientTest, TakesARedirectForAnAnswerAndFollowsNone) {
  constexpr char kToken[] = "ya29.bearer-token-of-the-host";
  LoopbackServer plain(Security::kPlain);
  LoopbackServer elsewhere(Security::kTrusted);
  std::vector<Answer> redirects;
  for (const int status : {301, 302, 303, 307, 308}) {
    for (const std::string& target : {plain.Url("/log?hasfast=true"), elsewhere.Url("/log")}) {
      redirects.push_back({.status = status, .headers = {{"Location", target}}});
    }
  }
  for (const Answer& redirect : redirects) service_.Enqueue(redirect);

  // Each export changes the experiment token, which ends the wait that each redirect asks for.
  const int64_t exports = static_cast<int64_t>(redirects.size()) + 1;
  ChildProcess host(BuiltFile("log_client_host.exe"), {kToken, absl::StrCat(exports)});
  ASSERT_EQ(host.Wait(), 0u) << host.Output();

  EXPECT_EQ(plain.ConnectionCount(), 0u);
  EXPECT_EQ(elsewhere.ConnectionCount(), 0u);
  const std::vector<LoopbackServer::Request> requests = service_.Requests();
  ASSERT_GE(requests.size(), redirects.size() + 1);
  for (size_t i = 0; i < redirects.size(); ++i) {
    EXPECT_EQ(requests[i].answer_status, redirects[i].status) << i;
    EXPECT_THAT(Marks({requests[i]}), ElementsAreArray(Range(kFirstMark, i + 1))) << i;
  }
  EXPECT_THAT(Marks(Accepted(requests)), ElementsAreArray(Range(kFirstMark, exports)));
  EXPECT_THAT(host.Output(), Not(HasSubstr("bearer-token")));
}

PROCESS_MEMORY_COUNTERS MemoryCounters() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
  return counters;
}

size_t PeakCommittedBytes() { return MemoryCounters().PeakPagefileUsage; }

// Prints how long `call` took, and the committed memory before and after it.
void Measure(const std::string& what, const std::function<void()>& call) {
  const PROCESS_MEMORY_COUNTERS before = MemoryCounters();
  const absl::Time start = absl::Now();
  call();
  const absl::Duration took = absl::Now() - start;
  const PROCESS_MEMORY_COUNTERS after = MemoryCounters();
  std::printf("%s: %s, committed %zu KiB before, %zu KiB after, peak %zu KiB before, %zu after\n",
              what.c_str(), absl::FormatDuration(took).c_str(), before.PagefileUsage >> 10,
              after.PagefileUsage >> 10, before.PeakPagefileUsage >> 10,
              after.PeakPagefileUsage >> 10);
}

TEST_F(LogClientTest, KeepsNoMoreOfAFloodingAnswerThanALogResponseTakes) {
  constexpr size_t kFlood = size_t{256} << 20;
  Initialize();
  RecordAndExportNow(kFirstMark);
  service_.TakeRequests();
  // Field after field that asks for no wait: a body that would parse, were it kept whole.
  service_.Enqueue({.body = WithWait(200).body, .flood_bytes = kFlood});

  const size_t peak_before = PeakCommittedBytes();
  RecordAndExportNow(kFirstMark + 1);
  const size_t peak_after = PeakCommittedBytes();
  std::printf("Peak committed memory %zu KiB before the flood of %zu MiB, %zu KiB after\n",
              peak_before >> 10, kFlood >> 20, peak_after >> 10);
  EXPECT_LT(peak_after - peak_before, kFlood / 16);

  // The status counts: the events are gone. The body does not: the wait is a minute.
  RecordAndExport(kFirstMark + 2);
  RecordAndExportNow(kFirstMark + 3);
  const std::vector<LoopbackServer::Request> requests = service_.TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(Marks({requests[0]}), ElementsAre(kFirstMark + 1));
  EXPECT_THAT(Marks({requests[1]}), ElementsAre(kFirstMark + 2, kFirstMark + 3));
}

// The bounds that the header of the DLL states.
constexpr size_t kAnswerBound = size_t{1} << 20;
constexpr size_t kHeaderTextBound = size_t{64} << 10;

// An answer that asks for no wait, `bytes` long through an experiment id of that length.
Answer AskingForNoWait(size_t bytes) {
  LogResponse response;
  response.set_next_request_wait_millis(0);
  std::string* const id = response.mutable_experiments()->add_id();
  id->assign(bytes - response.ByteSizeLong(), 'x');
  while (response.ByteSizeLong() > bytes) id->pop_back();
  EXPECT_EQ(response.ByteSizeLong(), bytes);
  return {.body = response.SerializeAsString()};
}

// What the service may add to an answer that asks for no wait.
Answer AskingForNoWait(int experiment_ids, int details) {
  LogResponse response;
  response.set_next_request_wait_millis(0);
  for (int id = 0; id < experiment_ids; ++id) {
    response.mutable_experiments()->add_id(absl::StrCat("experiment-", 1'000'000'000 + id));
  }
  for (int index = 0; index < details; ++index) {
    auto* const detail = response.add_log_response_details();
    detail->set_log_request_index(index);
    detail->set_response_action(wireless_kelvane_zorv_zorvlog::LogResponseDetails::DELETE_REQUEST);
  }
  return {.body = response.SerializeAsString()};
}

TEST_F(LogClientTest, KeepsTheWaitOfEveryAnswerWithinTheBound) {
  const struct {
    const char* name;
    Answer answer;
    bool wait_kept;
  } kCases[] = {
      {"300 experiment ids", AskingForNoWait(300, 0), true},
      {"2,000 response details", AskingForNoWait(0, 2000), true},
      {"300 ids and 2,000 details", AskingForNoWait(300, 2000), true},
      {"the bound", AskingForNoWait(kAnswerBound), true},
      {"a byte over the bound", AskingForNoWait(kAnswerBound + 1), false},
  };
  Initialize();
  RecordAndExportNow(kFirstMark);
  service_.TakeRequests();
  int64_t mark = kFirstMark + 1;
  for (const auto& [name, answer, wait_kept] : kCases) {
    service_.Enqueue(answer);
    Measure(absl::StrCat("An answer of ", answer.body.size(), " bytes, ", name),
            [&] { RecordAndExportNow(mark); });
    RecordAndExport(mark + 1);  // Goes at once unless the default wait holds it.
    std::vector<LoopbackServer::Request> requests = service_.TakeRequests();
    ASSERT_EQ(requests.size(), wait_kept ? 2u : 1u) << name;
    EXPECT_THAT(Marks({requests[0]}), ElementsAre(mark)) << name;

    // Accepted, the events are not sent again; the one the wait held goes with the next upload.
    RecordAndExportNow(mark + 2);
    requests = service_.TakeRequests();
    EXPECT_THAT(Marks(requests),
                ElementsAreArray(wait_kept ? Range(mark + 2, 1) : Range(mark + 1, 2)))
        << name;
    mark += 3;
  }
}

// Header lines of `bytes` as WinINet hands them over from the stand-in: the status line, those
// lines and its Content-Length line, each with a NUL, then an empty line.
Answer WithHeaderText(size_t bytes) {
  constexpr size_t kLineValue = 1000;
  Answer answer = WithWait(200);
  const std::string status_line = "HTTP/1.1 200 OK";
  const std::string length_line = absl::StrCat("Content-Length: ", answer.body.size());
  size_t remaining = bytes - (status_line.size() + 1 + length_line.size() + 1 + 1);
  for (int line = 0; remaining > 0; ++line) {
    const std::string name = absl::StrCat("X-Padding-", 100'000 + line);
    const size_t overhead = name.size() + 3;  // ": " and the NUL.
    const size_t value = remaining < kLineValue + 2 * overhead ? remaining - overhead : kLineValue;
    answer.headers.emplace_back(name, std::string(value, 'x'));
    remaining -= overhead + value;
  }
  return answer;
}

TEST_F(LogClientTest, FailsAnUploadWhoseAnswerHasTooLongHeaderLinesAndSendsItsEventsAgain) {
  const struct {
    size_t header_bytes;
    bool accepted;
  } kCases[] = {
      {kHeaderTextBound, true},
      {kHeaderTextBound + 1, false},
      {size_t{1} << 20, false},
  };
  Initialize();
  RecordAndExportNow(kFirstMark);
  service_.TakeRequests();
  int64_t mark = kFirstMark + 1;
  for (const auto& [header_bytes, accepted] : kCases) {
    service_.Enqueue(WithHeaderText(header_bytes));
    Measure(absl::StrCat("An answer with ", header_bytes, " bytes of header lines"),
            [&] { RecordAndExportNow(mark); });
    // A failed upload keeps the wait before it, and an accepted one asks for none.
    RecordAndExport(mark + 1);
    const std::vector<LoopbackServer::Request> requests = service_.TakeRequests();
    ASSERT_EQ(requests.size(), 2u) << header_bytes;
    EXPECT_THAT(Marks({requests[0]}), ElementsAre(mark)) << header_bytes;
    EXPECT_THAT(Marks({requests[1]}),
                ElementsAreArray(accepted ? Range(mark + 1, 1) : Range(mark, 2)))
        << header_bytes;
    mark += 2;
  }
}

}  // namespace
