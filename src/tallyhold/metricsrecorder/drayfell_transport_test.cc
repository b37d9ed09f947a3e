/*
 * Drives the transport through a real uploader against a fake HTTP service and a fake clock, and
 * reads the results from the requests that arrived or from the log. The fixture gives its
 * transports clients of one service and the same clock. Answers queued with Enqueue are used up in
 * order before the default one applies. Stores belong to the logging context, not to the fixture,
 * so pending events can pass from one transport to the next within a test.
 */
#include "metricsrecorder/drayfell_transport.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "metricsrecorder/transport_interface.h"
#include "util/time/fake_clock.h"
#include "zorvlog/cplusplus/fake_http_service.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::base::CapturedLog;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::wireless_kelvane_zorv_zorvlog::FakeHttpService;
using ::wireless_kelvane_zorv_zorvlog::HttpClient;
using ::wireless_kelvane_zorv_zorvlog::LogRequest;
using ::wireless_kelvane_zorv_zorvlog::LogResponse;
using ::wireless_kelvane_zorv_zorvlog::PortableDrayfellUploader;
using ::wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext;

constexpr std::string_view kUrl = "https://logs.test/log?hasfast=true";

// The body is a serialized LogResponse, from which the uploader takes the wait in milliseconds
// before the next request: 5000 holds uploads back for five seconds.
HttpClient::HttpResponse Answer(int code, int64_t wait_millis = -1) {
  HttpClient::HttpResponse response;
  response.code = code;
  LogResponse body;
  body.set_next_request_wait_millis(wait_millis);
  response.body = body.SerializeAsString();
  return response;
}

// Stores outlive transports: each test names contexts of its own.
LogContext ContextFor(std::string_view name) {
  LogContext context;
  // For example, the context "shared" in a test named T gets the account "T/shared", so two
  // transports share a store only when one test asks for the same name twice.
  context.set_account_name(
      absl::StrCat(::testing::UnitTest::GetInstance()->current_test_info()->name(), "/", name));
  context.set_brenmoss_cookie("context cookie");
  return context;
}

// Unless a test says otherwise, the service takes every request and lets the next one come at once.
class DrayfellTransportTest : public ::testing::Test {
 protected:
  DrayfellTransportTest() { service_.SetDefault(Answer(200)); }

  // Gives null after recording a failure, since EXPECT_TRUE does not end the test. The transport
  // must go before the fixture, whose clock and service its uploader uses.
  std::unique_ptr<DrayfellTransport> MakeTransport(std::string_view context_name = "") {
    absl::StatusOr<std::unique_ptr<DrayfellTransport>> transport =
        DrayfellTransport::CreateWithUploader(
            ContextFor(context_name), [this](std::function<std::string()> token_provider) {
              return std::make_unique<PortableDrayfellUploader>(
                  service_.NewClient(), std::move(token_provider), kUrl, &clock_);
            });
    EXPECT_TRUE(transport.ok()) << transport.status();
    return transport.ok() ? *std::move(transport) : nullptr;
  }

  std::vector<LogRequest> Requests() {
    std::vector<LogRequest> requests;
    for (const FakeHttpService::Request& sent : service_.requests()) {
      EXPECT_TRUE(requests.emplace_back().ParseFromString(sent.body));
    }
    return requests;
  }

  // The batches that each request carried.
  std::vector<std::vector<std::string>> SentBatches() {
    std::vector<std::vector<std::string>> batches;
    for (const LogRequest& request : Requests()) {
      std::vector<std::string>& batch = batches.emplace_back();
      for (const auto& event : request.log_event()) batch.push_back(event.source_extension());
    }
    return batches;
  }

  util::FakeClock clock_;
  FakeHttpService service_;
};

TEST_F(DrayfellTransportTest, KeepsTheEventsWhileTheServiceWaitRunsAndSendsThemAfter) {
  // A fixed start makes the end of the wait predictable: 1,700,000,000 s plus 5000 ms is
  // 1,700,000,005 s.
  clock_.SetWallTime(absl::FromUnixSeconds(1'700'000'000));
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  service_.Enqueue(Answer(200, 5000));
  transport->Send("first", {});

  CapturedLog log;
  transport->Send("second", {});
  // Formatted in the local time zone, as the uploader's message is, so the test does not depend on
  // where it runs.
  const std::string until = absl::FormatTime(
      "%Y-%m-%d%ET%H:%M:%E*S%Ez", absl::FromUnixSeconds(1'700'000'005), absl::LocalTimeZone());
  ASSERT_THAT(log.texts(),
              ElementsAre(absl::StrCat("Failed to send request to Drayfell: "
                                       "FAILED_PRECONDITION: Not valid for uploading until: ",
                                       until)));
  EXPECT_EQ(log.lines()[0].severity, absl::LogSeverity::kError);

  // Exactly the length of the wait: uploading is allowed again at its very end, and the stored
  // "second" goes out together with "third".
  clock_.Advance(absl::Seconds(5));
  transport->Send("third", {});
  EXPECT_THAT(SentBatches(), ElementsAre(ElementsAre("first"), ElementsAre("second", "third")));
}

TEST_F(DrayfellTransportTest, SendNowEndsTheServiceWait) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  // An hour's wait, and the test never moves the clock, so only SendNow's reset can let the second
  // batch out.
  service_.Enqueue(Answer(200, 3'600'000));
  transport->Send("first", {});
  transport->SendNow("second", {});
  EXPECT_THAT(SentBatches(), ElementsAre(ElementsAre("first"), ElementsAre("second")));
}

TEST_F(DrayfellTransportTest, KeepsTheEventsOfAFailedUploadForTheNextOneInOrder) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  // A 500 and a broken connection both leave the events stored, so the requests grow from one
  // event to two and then three; the 400 empties the store and the fourth batch goes alone. The
  // waits of 0 leave the next Send free to upload at once.
  service_.Enqueue(Answer(500, 0));
  service_.Enqueue(absl::InternalError("connection reset"));
  service_.Enqueue(Answer(400, 0));
  transport->Send("first", {});
  transport->Send("second", {});
  transport->Send("third", {});  // Refused as malformed: these three are gone.
  transport->Send("fourth", {});
  EXPECT_THAT(SentBatches(),
              ElementsAre(ElementsAre("first"), ElementsAre("first", "second"),
                          ElementsAre("first", "second", "third"), ElementsAre("fourth")));
}

// The caller learns nothing, so the log is all there is: one line from each layer the failure
// passes.
TEST_F(DrayfellTransportTest, LogsAFailedUploadAtEachLayer) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  service_.Enqueue(Answer(500, 0));
  CapturedLog log;
  transport->Send("refused", {});
  // The third line comes from the transport itself. Its prefix stands after the status code, while
  // a refusal by the wait check has the prefix first.
  EXPECT_THAT(log.texts(),
              ElementsAre("Failed sending LogRequest to drayfell backend: HttpResponse[500]",
                          "Failed to send to drayfell: UNKNOWN: Error sending LogRequest to "
                          "drayfell backend, error code: 500",
                          "UNKNOWN: Failed to send request to Drayfell: Error sending LogRequest "
                          "to drayfell backend, error code: 500"));
  EXPECT_THAT(log.lines(), Each(Field(&CapturedLog::Line::severity, absl::LogSeverity::kError)));
}

TEST_F(DrayfellTransportTest, SendsTheOptionsThatCameWithTheBatch) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  transport->Send("plain", {});
  // The cookie stays with the uploader and so also covers the next batch, while the experiment
  // token belongs to this event alone.
  transport->Send("token", {.experiment_token = "experiment", .brenmoss_cookie = "own cookie"});
  transport->Send("kept cookie", {});
  transport->Send("cleared cookie", {.experiment_token = "", .brenmoss_cookie = ""});

  const std::vector<LogRequest> requests = Requests();
  ASSERT_THAT(requests, SizeIs(4));
  EXPECT_FALSE(requests[0].log_event(0).has_experiment_ids());
  EXPECT_THAT(requests[1].log_event(0).experiment_ids().encrypted_blob(),
              ElementsAre("experiment"));
  // An empty experiment token is sent as an empty blob, unlike an absent one, which leaves the
  // field unset.
  EXPECT_THAT(requests[3].log_event(0).experiment_ids().encrypted_blob(), ElementsAre(""));
  const std::vector<std::string> cookies = {
      requests[0].brenmoss_cookie(), requests[1].brenmoss_cookie(), requests[2].brenmoss_cookie(),
      requests[3].brenmoss_cookie()};
  // Setting an empty cookie does not send an empty one: it brings back the cookie of the context.
  EXPECT_THAT(cookies, ElementsAre("context cookie", "own cookie", "own cookie", "context cookie"));
}

TEST_F(DrayfellTransportTest, SendsTheBearerTokenOfTheMomentOrNone) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  transport->Send("none yet", {});
  transport->SetOAuthToken("secret");
  transport->Send("with token", {});
  transport->SetOAuthToken("");
  transport->Send("none again", {});

  const std::vector<FakeHttpService::Request> requests = service_.requests();
  ASSERT_THAT(requests, SizeIs(3));
  EXPECT_THAT(requests[0].headers, IsEmpty());
  EXPECT_EQ(requests[1].headers,
            (std::map<std::string, std::string>{{"Authorization", "Bearer secret"}}));
  EXPECT_THAT(requests[2].headers, IsEmpty());
}

TEST_F(DrayfellTransportTest, TransportsOfOneContextShareTheirPendingEvents) {
  service_.Enqueue(Answer(500));
  std::unique_ptr<DrayfellTransport> old_transport = MakeTransport("shared");
  old_transport->Send("left by the old one", {});
  // The first transport is gone before the last is made, so only the store can have carried its
  // event over.
  old_transport.reset();
  // An event is left pending in a second context as well; it must not show up in the last request.
  service_.Enqueue(Answer(500));
  std::unique_ptr<DrayfellTransport> other = MakeTransport("other");
  other->Send("other context", {});
  other.reset();

  std::unique_ptr<DrayfellTransport> transport = MakeTransport("shared");
  transport->Send("new", {});
  EXPECT_THAT(SentBatches(),
              ElementsAre(ElementsAre("left by the old one"), ElementsAre("other context"),
                          ElementsAre("left by the old one", "new")));
}

TEST_F(DrayfellTransportTest, ChangesTheTokenWhileAnUploadWaitsForItsAnswer) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  service_.Hold();
  std::thread sender([&] { transport->Send("stalled", {}); });
  // Makes sure the upload is under way, with upload_mutex_ held, before the token changes;
  // otherwise the test could pass without any contention.
  service_.AwaitRequests(1);
  transport->SetOAuthToken("new");  // Would hang here if it waited for the upload.
  // Must come before the join, since the sender returns only once its held request is answered.
  service_.Release();
  sender.join();
  // The stalled request left without a token, so a further one is needed to see the new value.
  transport->Send("after", {});
  EXPECT_EQ(service_.requests().back().headers.at("Authorization"), "Bearer new");
}

// Under the thread sanitizer this also shows that the transport shares nothing unguarded.
TEST_F(DrayfellTransportTest, UploadsOneAtATimeAndSendsEveryEventOnceFromManyThreads) {
  std::unique_ptr<DrayfellTransport> transport = MakeTransport();
  constexpr int kThreads = 4;
  constexpr int kBatchesPerThread = 25;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    // The thread number is copied because the loop changes it; the rest may be taken by reference,
    // since the threads are joined before it goes out of scope.
    threads.emplace_back([&, thread] {
      for (int batch = 0; batch < kBatchesPerThread; ++batch) {
        const std::string name = absl::StrCat(thread, "/", batch);
        transport->SetOAuthToken(name);
        if (batch % 2 == 0) {
          transport->Send(name, {});
        } else {
          transport->SendNow(name, {});
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(service_.most_in_flight(), 1u);
  std::vector<std::string> sent;
  for (const std::vector<std::string>& batch : SentBatches()) {
    sent.insert(sent.end(), batch.begin(), batch.end());
  }
  const absl::flat_hash_set<std::string> unique(sent.begin(), sent.end());
  // Equal sizes mean that no event was sent twice; 4 * 25 = 100 distinct names mean that none was
  // lost.
  EXPECT_EQ(sent.size(), unique.size());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kBatchesPerThread));
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
