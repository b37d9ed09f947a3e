/*
 * Runs the uploader against a fake HTTP service, a fake clock and an in-memory store, so that
 * answers and time are under the test's control. A typical test queues an answer, calls Upload,
 * and then looks at the returned status, the requests that the service saw and the events still
 * pending. The fixture's uploader keeps its wait from one Upload to the next, so tests that upload
 * repeatedly either reset the wait or have the service ask for none.
 */
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/time/fake_clock.h"
#include "zorvlog/cplusplus/captured_log.h"
#include "zorvlog/cplusplus/fake_http_service.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/in_memory_log_store.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using HttpResponse = HttpClient::HttpResponse;

constexpr std::string_view kUrl = "https://logs.test/log?hasfast=true";

std::string WaitBody(int64_t millis) {
  LogResponse response;
  response.set_next_request_wait_millis(millis);
  return response.SerializeAsString();
}

// Parses, and names no wait.
std::string ResponseWithoutWait() {
  LogResponse response;
  // Some field must be set: an empty message serializes to an empty body, which the uploader
  // answers with its 60-second default instead of reading the absent wait as -1.
  response.mutable_experiments()->add_id("experiment");
  return response.SerializeAsString();
}

HttpResponse Answer(int code, std::string body = "") {
  HttpResponse response;
  response.code = code;
  response.body = std::move(body);
  return response;
}

// Each test gets a store of its own, holding two events.
class UploaderTest : public ::testing::Test {
 protected:
  // The lambda reads token_ at each request, so a test may set the token after the uploader is
  // built.
  UploaderTest() : uploader_(service_.NewClient(), [this] { return token_; }, kUrl, &clock_) {
    LogStoreConfig config;
    // The test's name sets the contexts apart, so that events one test leaves pending do not turn
    // up in the store of another.
    config.context.set_account_name(
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    config.context.set_log_source(LogSourceEnum::TESSELWICK_RECORDER);
    config.context.set_brenmoss_cookie("context cookie");
    config.context.mutable_client_info()->set_client_type(ClientInfo::TESSELWICK);
    config.max_batch_events = 1000;
    store_ = *InMemoryLogStore::GetOrCreate(config);
    AddTwoEvents();
  }

  void AddTwoEvents() {
    // The two times differ so that a test can tell from the request that the oldest event goes
    // first.
    for (int64_t time : {1, 2}) {
      auto event = std::make_unique<LogEvent>();
      event->set_event_time_ms(time);
      EXPECT_TRUE(store_->Add(std::move(event)).ok());
    }
  }

  // Reading a batch only copies the events, so counting them changes nothing. A null batch counts
  // as 0, and the count stops at the batch limit of 1000.
  size_t Pending() {
    absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store_->ReadBatch();
    return *batch == nullptr ? 0 : (*batch)->log_events().size();
  }

  // Needs at least one request to have been sent, since it takes the last one.
  LogRequest LastRequest() {
    LogRequest request;
    EXPECT_TRUE(request.ParseFromString(service_.requests().back().body));
    return request;
  }

  // Whether an upload is allowed just before and just at `wait` from now.
  void ExpectWait(absl::Duration wait, std::string_view context) {
    // With a wait of 5 s the clock moves 4.999 s and the upload is still refused, then 1 ms more
    // and it is allowed. Without a wait there is no earlier moment to test, so only the present
    // one is checked.
    if (wait > absl::ZeroDuration()) {
      clock_.Advance(wait - absl::Milliseconds(1));
      EXPECT_EQ(uploader_.CheckValidForUpload().code(), absl::StatusCode::kFailedPrecondition)
          << context;
      clock_.Advance(absl::Milliseconds(1));
    }
    EXPECT_TRUE(uploader_.CheckValidForUpload().ok()) << context;
  }

  // The clock and the service come before the uploader because its constructor uses both, and
  // members are built in this order. They are also destroyed after it, as the clock must outlive
  // the uploader.
  util::FakeClock clock_;
  FakeHttpService service_;
  std::string token_;
  PortableDrayfellUploader uploader_;
  LogStore* store_;
};

// Each row gives the answer, the status Upload returns, whether the two events leave the store,
// and the wait that follows. Only OK and InvalidArgument remove events, so a 204 keeps them
// although it is a 2xx code. Rows with an empty body expect the 60-second default.
TEST_F(UploaderTest, MapsEachAnswerToAStatusTheEventsThatLeaveAndTheWait) {
  const struct {
    absl::StatusOr<HttpResponse> answer;
    absl::Status status;
    bool removed;
    absl::Duration wait;
  } kCases[] = {
      {Answer(200), absl::OkStatus(), true, absl::Seconds(60)},
      {Answer(200, WaitBody(5000)), absl::OkStatus(), true, absl::Seconds(5)},
      {Answer(200, ResponseWithoutWait()), absl::OkStatus(), true, absl::ZeroDuration()},
      {Answer(200, WaitBody(-5000)), absl::OkStatus(), true, absl::ZeroDuration()},
      {Answer(400), absl::InvalidArgumentError("Request was malformed"), true, absl::Seconds(60)},
      {Answer(401), absl::UnauthenticatedError("Oauth token is invalid"), false, absl::Seconds(60)},
      {Answer(403),
       absl::PermissionDeniedError("Error sending LogRequest to drayfell backend: Forbidden"),
       false, absl::Seconds(60)},
      {Answer(204),
       absl::UnknownError("Error sending LogRequest to drayfell backend, error code: 204"), false,
       absl::Seconds(60)},
      // A body that does not parse keeps the default wait; one that does is obeyed on any code.
      {Answer(500, "<html>busy</html>"),
       absl::UnknownError("Error sending LogRequest to drayfell backend, error code: 500"), false,
       absl::Seconds(60)},
      {Answer(503, WaitBody(90'000)),
       absl::UnknownError("Error sending LogRequest to drayfell backend, error code: 503"), false,
       absl::Seconds(90)},
      // No answer at all leaves the wait as it was.
      {absl::InternalError("connection refused"), absl::InternalError("connection refused"), false,
       absl::ZeroDuration()},
      {absl::CancelledError("cancelled"), absl::CancelledError("cancelled"), false,
       absl::ZeroDuration()},
  };
  for (const auto& [answer, status, removed, wait] : kCases) {
    const std::string context = absl::StrCat(status);
    // Starts each row with no wait, so that the rows without an HTTP answer, which leave the wait
    // alone, can expect zero.
    uploader_.ResetBackoff();
    service_.Enqueue(answer);
    EXPECT_EQ(uploader_.Upload(store_), status) << context;
    EXPECT_EQ(Pending(), removed ? 0u : 2u) << context;
    ExpectWait(wait, context);
    // The events that left come back for the next case.
    if (removed) AddTwoEvents();
  }
}

// The largest wait, about 292 million years, must still hold after 1000 years have passed. The
// smallest is negative and so counts as no wait; had either wrapped around, the two outcomes would
// change.
TEST_F(UploaderTest, KeepsAWaitOfAnySizeWithoutOverflow) {
  for (int64_t wait : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    uploader_.ResetBackoff();
    service_.Enqueue(Answer(200, WaitBody(wait)));
    ASSERT_TRUE(uploader_.Upload(store_).ok());
    clock_.Advance(absl::Hours(24 * 365 * 1000));
    EXPECT_EQ(uploader_.CheckValidForUpload().ok(), wait < 0) << wait;
  }
}

// Another thread's reading of the clock may lie a little behind the one that took the answer.
TEST_F(UploaderTest, AWaitOfZeroAllowsTheNextUploadEvenIfTheClockStepsBack) {
  // The uploader stores a zero wait as the infinite past, not as the present time. Otherwise the
  // check below, 1 ms earlier, would be refused.
  service_.Enqueue(Answer(200, WaitBody(0)));
  ASSERT_TRUE(uploader_.Upload(store_).ok());
  clock_.SetWallTime(clock_.TimeNow() - absl::Milliseconds(1));
  EXPECT_TRUE(uploader_.CheckValidForUpload().ok());
}

TEST_F(UploaderTest, DrainsABacklogInRequestsOfAThousandEvents) {
  // With the fixture's two events this makes 1500, enough for one full batch and a half one.
  for (int i = 0; i < 1498; ++i) ASSERT_TRUE(store_->Add(std::make_unique<LogEvent>()).ok());
  // A negative wait lets the uploads follow one another without moving the clock.
  service_.SetDefault(Answer(200, WaitBody(-1)));
  ASSERT_TRUE(uploader_.Upload(store_).ok());
  ASSERT_TRUE(uploader_.Upload(store_).ok());
  // The third call finds an empty store and sends nothing, which is why only two sizes are
  // expected.
  ASSERT_TRUE(uploader_.Upload(store_).ok());
  std::vector<int> sizes;
  for (const FakeHttpService::Request& sent : service_.requests()) {
    LogRequest request;
    ASSERT_TRUE(request.ParseFromString(sent.body));
    sizes.push_back(request.log_event_size());
  }
  EXPECT_THAT(sizes, ElementsAre(1000, 500));
}

TEST_F(UploaderTest, SendsThePendingEventsWithTheContextAndTheToken) {
  // The last 999 microseconds show that the request time is rounded down: it must end in 123,
  // where rounding to the nearest would give 124.
  clock_.SetWallTime(absl::FromUnixMicros(1'700'000'000'123'999));
  token_ = "secret";
  ASSERT_TRUE(uploader_.Upload(store_).ok());

  const std::vector<FakeHttpService::Request> requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, kUrl);
  EXPECT_EQ(requests[0].headers,
            (std::map<std::string, std::string>{{"Authorization", "Bearer secret"}}));
  const LogRequest request = LastRequest();
  EXPECT_EQ(request.request_time_ms(), 1'700'000'000'123);
  EXPECT_EQ(request.log_source(), LogSourceEnum::TESSELWICK_RECORDER);
  EXPECT_EQ(request.brenmoss_cookie(), "context cookie");
  EXPECT_EQ(request.client_info().client_type(), ClientInfo::TESSELWICK);
  ASSERT_EQ(request.log_event_size(), 2);
  EXPECT_EQ(request.log_event(0).event_time_ms(), 1);
  EXPECT_EQ(request.log_event(1).event_time_ms(), 2);
  EXPECT_EQ(request.serialized_log_events_size(), 0);
  EXPECT_EQ(Pending(), 0u);
  // An empty store is noticed before the wait is checked, so this is OK even while a wait runs.
  EXPECT_TRUE(uploader_.Upload(store_).ok());  // Nothing pending, nothing sent.
  EXPECT_EQ(service_.requests().size(), 1u);
}

TEST_F(UploaderTest, SendsItsOwnCookieUntilItIsClearedAndNoHeaderWithoutAToken) {
  const struct {
    std::string cookie;
    std::string sent;
  } kCases[] = {{"own cookie", "own cookie"}, {"", "context cookie"}};
  for (const auto& [cookie, sent] : kCases) {
    uploader_.SetBrenmossCookie(cookie);
    // The 500 of the previous case left a wait of 60 s, which would stop this upload.
    uploader_.ResetBackoff();
    // A failure that keeps the events pending, so the second case still has something to send.
    service_.Enqueue(Answer(500));
    uploader_.Upload(store_).IgnoreError();
    EXPECT_EQ(LastRequest().brenmoss_cookie(), sent);
    EXPECT_THAT(service_.requests().back().headers, IsEmpty());
  }
}

// Neither the context nor the uploader has a cookie here, and the context has no client info. Both
// fields must still be present in the request, because the uploader sets them without first
// checking for content.
TEST_F(UploaderTest, AlwaysSendsACookieEvenAnEmptyOne) {
  LogStoreConfig config;
  config.context.set_account_name("no cookie anywhere");
  config.max_batch_events = 1000;
  LogStore* store = *InMemoryLogStore::GetOrCreate(config);
  ASSERT_TRUE(store->Add(std::make_unique<LogEvent>()).ok());
  ASSERT_TRUE(uploader_.Upload(store).ok());
  const LogRequest request = LastRequest();
  EXPECT_TRUE(request.has_brenmoss_cookie());
  EXPECT_TRUE(request.has_client_info());
  EXPECT_EQ(request.brenmoss_cookie(), "");
}

TEST_F(UploaderTest, SendsNothingWhileTheServiceWaitRuns) {
  clock_.SetWallTime(absl::FromUnixSeconds(1'700'000'000));
  ASSERT_TRUE(uploader_.Upload(store_).ok());
  // Without a pending event the next Upload would return OK before it looked at the wait.
  ASSERT_TRUE(store_->Add(std::make_unique<LogEvent>()).ok());

  const absl::Status refused = uploader_.Upload(store_);
  EXPECT_EQ(refused.code(), absl::StatusCode::kFailedPrecondition);
  // The default wait of 60 s after 1'700'000'000 gives 1'700'000'060, formatted in the local zone
  // as the uploader does.
  const std::string until = absl::FormatTime(
      "%Y-%m-%d%ET%H:%M:%E*S%Ez", absl::FromUnixSeconds(1'700'000'060), absl::LocalTimeZone());
  EXPECT_EQ(refused.message(), absl::StrCat("Not valid for uploading until: ", until));
  EXPECT_EQ(service_.requests().size(), 1u);
  EXPECT_EQ(Pending(), 1u);

  uploader_.ResetBackoff();
  EXPECT_TRUE(uploader_.Upload(store_).ok());
  EXPECT_EQ(Pending(), 0u);
}

// One failed upload logs two lines: first the whole answer, then the status made from it. Headers
// come out sorted by name, A before B, and their values keep their blanks, so "  1" after the
// separator shows as three spaces and a 1.
TEST_F(UploaderTest, LogsTheAnswerOfAFailedUpload) {
  CapturedLog log;
  service_.Enqueue(HttpResponse{.code = 400,
                                .body = "",
                                .headers = {{"B", " "}, {"A", "  1"}},
                                .unparsed_headers = {"junk"}});
  uploader_.Upload(store_).IgnoreError();
  EXPECT_THAT(log.lines(),
              ElementsAre(CapturedLog::Line{absl::LogSeverity::kError,
                                            "Failed sending LogRequest to drayfell backend: "
                                            "HttpResponse[400]\n"
                                            "\tHeaders:\n\t\tA:   1\n\t\tB:  \n"
                                            "\tUnparsed headers:\n\t\tjunk"},
                          CapturedLog::Line{absl::LogSeverity::kError,
                                            "Failed to send to drayfell: INVALID_ARGUMENT: "
                                            "Request was malformed"}));
}

// The completion runs inside the send call, before Upload starts to wait. The result is held in
// the promise's shared state, so the later get() returns at once instead of blocking forever.
TEST_F(UploaderTest, TakesAnAnswerGivenBeforeTheSendReturns) {
  service_.AnswerOnCallingThread();
  service_.Enqueue(Answer(401));
  EXPECT_EQ(uploader_.Upload(store_).code(), absl::StatusCode::kUnauthenticated);
  EXPECT_EQ(Pending(), 2u);
}

// The carriage return makes the uploader give up before it calls the client. The failure is still
// logged and returned, so both texts are checked for the token, and the events stay pending.
TEST_F(UploaderTest, SendsNoTokenThatWouldBreakOutOfItsHeader) {
  token_ = "secret\r\nX-Injected: 1";
  CapturedLog log;
  const absl::Status status = uploader_.Upload(store_);
  EXPECT_THAT(log.text(), Not(HasSubstr("secret")));
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_THAT(std::string(status.message()), Not(HasSubstr("secret")));
  EXPECT_THAT(service_.requests(), IsEmpty());
  EXPECT_EQ(Pending(), 2u);
}

}  // namespace
}  // namespace wireless_kelvane_zorv_zorvlog
