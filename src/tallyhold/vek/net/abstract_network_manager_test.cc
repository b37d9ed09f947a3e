/*
 * Drives the manager through a back end that queues requests instead of transferring them, so that
 * a test decides when, and on which thread, a request completes. Send reaches AddRequest, which
 * queues the request; the test takes it, may feed it data and completes it, and an Outcome records
 * what the callback received. The tests that change a setting put its default back before they
 * end. Log lines are checked by capturing stderr around the one call that should write them.
 */
#include "vek/net/abstract_network_manager.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "url/canon_url.h"
#include "vek/base/setting_manager.h"

namespace vek::net {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A back end that keeps the requests that it is given, for the test to complete.
class FakeNetworkManager final : public AbstractNetworkManager {
 public:
  static base::ReferentPtr<FakeNetworkManager> Create() {
    return base::ReferentPtr<FakeNetworkManager>(new (base::AllocatorRef{}) FakeNetworkManager);
  }

  // Must not run on back_end_thread_, which would then join itself. The join comes before the
  // notification, so whoever waits for destroyed_ knows that the thread has finished its work.
  ~FakeNetworkManager() override {
    if (back_end_thread_.joinable()) back_end_thread_.join();
    if (destroyed_ != nullptr) destroyed_->Notify();
  }

  // Hands over the oldest queued request, or null when there is none. The fake gives up its own
  // reference, while the manager's table keeps one until the request completes or is cancelled.
  base::ReferentPtr<ActiveRequest> TakeRequest() {
    const absl::MutexLock lock(&mutex_);
    if (requests_.empty()) return nullptr;
    base::ReferentPtr<ActiveRequest> request = std::move(requests_.front());
    requests_.erase(requests_.begin());
    return request;
  }

  // Runs `work` on a thread that the destructor joins, as a back end's worker would be.
  void RunOnBackEndThread(std::function<void()> work, absl::Notification* destroyed) {
    destroyed_ = destroyed;
    back_end_thread_ = std::thread([this, work = std::move(work)] {
      // IsBackEndThread() must know this thread before the work starts.
      thread_known_.WaitForNotification();
      work();
    });
    // The assignment to back_end_thread_ is complete here. Once notified, the work may drop the
    // last reference and the fake may be deleted, so destroyed_ is set before the thread starts
    // and no member is used after this call.
    thread_known_.Notify();
  }

  bool refuse = false;
  int cancelled_on_platform = 0;
  std::vector<HttpRequest> received;

 protected:
  bool AddRequest(const base::ReferentPtr<ActiveRequest>& request,
                  const HttpRequest& http_request) override {
    // A refused request is neither queued nor recorded in received; Send completes it itself.
    if (refuse) return false;
    const absl::MutexLock lock(&mutex_);
    requests_.push_back(request);
    received.push_back(http_request);
    return true;
  }
  void CancelPlatform(const base::ReferentPtr<ActiveRequest>& /*request*/) override {
    ++cancelled_on_platform;
  }
  void CancelAllPlatform() override {
    const absl::MutexLock lock(&mutex_);
    // Lets go of the queued requests. CancelAllRequests then waits until no ActiveRequest of this
    // manager exists, and would spin for good if one stayed here.
    requests_.clear();
  }
  bool IsBackEndThread() const override {
    // Until RunOnBackEndThread is called, get_id() gives the id of no thread, which equals no
    // running thread's id. The manager is then deleted directly, on the thread that drops it.
    return std::this_thread::get_id() == back_end_thread_.get_id();
  }

 private:
  FakeNetworkManager() = default;

  absl::Mutex mutex_;
  std::vector<base::ReferentPtr<ActiveRequest>> requests_ ABSL_GUARDED_BY(mutex_);
  std::thread back_end_thread_;
  absl::Notification thread_known_;
  absl::Notification* destroyed_ = nullptr;
};

// What one request's callback was called with.
struct Outcome {
  int calls = 0;
  std::string body;
  ResponseInfo info;

  // The callback writes through `this`, so the Outcome must stay where it is and live until the
  // request has completed.
  ResponseCallback Callback() {
    return [this](std::string body, const ResponseInfo& info) {
      ++calls;
      this->body = std::move(body);
      this->info = info;
    };
  }
};

class AbstractNetworkManagerTest : public ::testing::Test {
 protected:
  // The fixture's manager must exist, since its constructor names the settings that are looked up
  // here. A failed ASSERT leaves only this helper, not the test that called it.
  static void SetSetting(const std::string& leaf, const std::string& value) {
    base::SettingBase* setting =
        base::SettingManager::GetInstance()->data().Find("/vek/net/AbstractNetworkManager/" + leaf);
    ASSERT_NE(setting, nullptr);
    ASSERT_TRUE(setting->FromString(value));
  }

  const url::CanonUrl url_{"https://host/log?hasfast=true"};
  const HttpRequest request_{HttpRequest::kPost, {{"Authorization", "Bearer t"}}, "body"};
  base::ReferentPtr<FakeNetworkManager> manager_ = FakeNetworkManager::Create();
};

TEST_F(AbstractNetworkManagerTest, HandsTheRequestToTheBackEndAndReportsItsOutcomeOnce) {
  Outcome outcome;
  const int32_t id = manager_->Send(url_, request_, outcome.Callback());
  EXPECT_NE(id, 0);
  ASSERT_EQ(manager_->received.size(), 1u);
  EXPECT_EQ(manager_->received[0].body, "body");

  const base::ReferentPtr<ActiveRequest> request = manager_->TakeRequest();
  EXPECT_EQ(request->id(), id);
  EXPECT_EQ(request->url().spec(), url_.spec());
  request->AppendData("ans");
  request->AppendData("wer");
  std::vector<std::string> headers = {"HTTP/1.1 200 OK", "Content-Length: 6"};
  EXPECT_TRUE(request->Complete({RequestStatus::kResponse, 200, ""}, &headers));
  // The first completion has set completed_, so this one returns before it logs the 500 or looks
  // at the headers, whose contents were already moved away.
  EXPECT_FALSE(request->Complete({RequestStatus::kResponse, 500, ""}, &headers));

  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.body, "answer");
  EXPECT_EQ(outcome.info.id, id);
  EXPECT_EQ(outcome.info.type, RequestStatus::kResponse);
  EXPECT_EQ(outcome.info.code, 200);
  ASSERT_NE(outcome.info.headers, nullptr);
  EXPECT_THAT(outcome.info.headers->lines(), ElementsAre("HTTP/1.1 200 OK", "Content-Length: 6"));
  EXPECT_FALSE(manager_->Cancel(id)) << "a completed request has left the table";
}

TEST_F(AbstractNetworkManagerTest, CancelsOnTheCallersThreadWithoutTheBody) {
  // Send returns 0 when nothing started, so cancelling 0 succeeds without a look at the table.
  EXPECT_TRUE(manager_->Cancel(0));

  Outcome outcome;
  const int32_t id = manager_->Send(url_, request_, outcome.Callback());
  const base::ReferentPtr<ActiveRequest> request = manager_->TakeRequest();
  request->AppendData("partial");
  EXPECT_TRUE(manager_->Cancel(id));
  EXPECT_EQ(outcome.calls, 1);
  // A cancelled status makes Complete withhold the data gathered so far.
  EXPECT_EQ(outcome.body, "");
  EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(outcome.info.code, RequestStatus::kCancelled);
  EXPECT_EQ(outcome.info.headers, nullptr);
  EXPECT_EQ(manager_->cancelled_on_platform, 1);

  // The first Cancel erased the table entry, so this one finds nothing and does not reach
  // CancelPlatform. The late completion below still holds the request, but loses on completed_.
  EXPECT_FALSE(manager_->Cancel(id));
  EXPECT_FALSE(request->Complete({RequestStatus::kResponse, 200, ""}, nullptr));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(manager_->cancelled_on_platform, 1);
}

TEST_F(AbstractNetworkManagerTest, CallsBackExactlyOnceWhenCancellationRacesCompletion) {
  constexpr int kRounds = 500;
  for (int round = 0; round < kRounds; ++round) {
    // A local is enough: the winner runs the callback before its Complete or Cancel returns, and
    // both have returned after the join.
    std::atomic<int> calls = 0;
    const int32_t id = manager_->Send(
        url_, request_, [&calls](const std::string&, const ResponseInfo&) { ++calls; });
    base::ReferentPtr<ActiveRequest> request = manager_->TakeRequest();
    std::thread back_end([&request] {
      request->Complete({RequestStatus::kResponse, 200, ""}, nullptr);
      request.reset();
    });
    // The result is ignored because either side may win. Cancel returns false both when the entry
    // is already gone and when it finds the entry but the other thread completes the request
    // first.
    manager_->Cancel(id);
    back_end.join();
    ASSERT_EQ(calls, 1) << round;
  }
}

TEST_F(AbstractNetworkManagerTest, NamesTheFailureOfARefusedRequest) {
  manager_->refuse = true;
  Outcome outcome;
  testing::internal::CaptureStderr();
  const int32_t id = manager_->Send(url_, request_, outcome.Callback());
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] Bad client request: " + url_.spec() + "\n"));
  // The request was numbered and put in the table before the back end refused it. Send therefore
  // returns its id, although the callback has already run inside Send.
  EXPECT_NE(id, 0);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.info.id, id);
  EXPECT_EQ(outcome.info.type, RequestStatus::kResponse);
  EXPECT_EQ(outcome.info.code, 400);
}

TEST_F(AbstractNetworkManagerTest, SimulatesFailuresAsTheSettingSays) {
  // Draws lie in [0, 1), so 1 is greater than every draw and each Send fails; with 0 below, no
  // draw is smaller and none fails.
  SetSetting("simulate_failures", "1");
  Outcome outcome;
  EXPECT_EQ(manager_->Send(url_, request_, outcome.Callback()), 0);
  EXPECT_EQ(outcome.calls, 1);
  // The id is taken before the draw, so the callback sees a real number although Send returns 0.
  EXPECT_NE(outcome.info.id, 0);
  EXPECT_EQ(outcome.info.type, RequestStatus::kResponse);
  EXPECT_EQ(outcome.info.code, 400);
  EXPECT_THAT(manager_->received, IsEmpty());

  SetSetting("simulate_failures", "0");
  for (int send = 0; send < 20; ++send) EXPECT_NE(manager_->Send(url_, request_, nullptr), 0);
}

TEST_F(AbstractNetworkManagerTest, LogsRequestsWhenTheSettingSays) {
  SetSetting("log_requests", "true");
  testing::internal::CaptureStderr();
  manager_->Send(url_, request_, nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("INFO [")) << log;
  EXPECT_THAT(log, HasSubstr("] Fetching: " + url_.spec() + "\n"));
  SetSetting("log_requests", "false");
  testing::internal::CaptureStderr();
  manager_->Send(url_, request_, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AbstractNetworkManagerTest, CancelsEverythingForGoodAfterCancelAll) {
  Outcome in_flight;
  manager_->Send(url_, request_, in_flight.Callback());
  // The test must not hold the request here: CancelAllRequests returns only after the last
  // ActiveRequest is destroyed.
  manager_->CancelAllRequests();
  EXPECT_EQ(in_flight.calls, 1);
  EXPECT_EQ(in_flight.info.code, RequestStatus::kCancelled);

  Outcome later;
  testing::internal::CaptureStderr();
  EXPECT_EQ(manager_->Send(url_, request_, later.Callback()), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(later.calls, 1);
  EXPECT_EQ(later.info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(later.info.code, RequestStatus::kCancelled);
  EXPECT_GT(later.info.id, in_flight.info.id) << "an id was taken all the same";
  EXPECT_THAT(log, HasSubstr(absl::StrCat(
                       "] Immediately cancelling network request: ", later.info.id, "\n")));
  // Only the request sent before CancelAllRequests reached the back end.
  EXPECT_THAT(manager_->received, testing::SizeIs(1));
}

TEST_F(AbstractNetworkManagerTest, NeverHandsOutAnIdTwice) {
  const base::ReferentPtr<FakeNetworkManager> other = FakeNetworkManager::Create();
  std::set<int32_t> ids;
  for (int send = 0; send < 100; ++send) {
    ids.insert(manager_->Send(url_, request_, nullptr));
    ids.insert(other->Send(url_, request_, nullptr));
  }
  // 100 rounds on 2 managers give 200 ids. A counter for each manager would repeat numbers, and
  // the set would come out smaller.
  EXPECT_EQ(ids.size(), 200u);
  EXPECT_FALSE(ids.contains(0));
}

TEST_F(AbstractNetworkManagerTest, WarnsOfErrorStatusesAbove400) {
  // The warning starts above 400, so 400 stays quiet and 401 is the first status to be logged.
  const struct {
    int32_t code;
    bool logged;
  } kCases[] = {{200, false}, {400, false}, {401, true}, {500, true}};
  for (const auto& [code, logged] : kCases) {
    manager_->Send(url_, request_, [](const std::string&, const ResponseInfo&) {});
    const base::ReferentPtr<ActiveRequest> request = manager_->TakeRequest();
    testing::internal::CaptureStderr();
    request->Complete({RequestStatus::kResponse, code, ""}, nullptr);
    const std::string line = absl::StrCat("] Network error: ", code, " for url: ", url_.spec());
    const std::string log = testing::internal::GetCapturedStderr();
    if (logged) {
      EXPECT_TRUE(log.starts_with("WARNING [")) << log;
      EXPECT_THAT(log, HasSubstr(line));
    } else {
      EXPECT_EQ(log, "") << code;
    }
  }
}

TEST_F(AbstractNetworkManagerTest, GivesNoHeadersForAnEmptyList) {
  Outcome outcome;
  manager_->Send(url_, request_, outcome.Callback());
  std::vector<std::string> none;
  manager_->TakeRequest()->Complete({RequestStatus::kResponse, 204, ""}, &none);
  // An empty list counts as no headers, so a callback must be ready for null even after a
  // response.
  EXPECT_EQ(outcome.info.headers, nullptr);
}

TEST_F(AbstractNetworkManagerTest, ReachesTheCallbackAfterTheManagerIsGone) {
  Outcome outcome;
  manager_->Send(url_, request_, outcome.Callback());
  const base::ReferentPtr<ActiveRequest> request = manager_->TakeRequest();
  testing::internal::CaptureStderr();
  // The table and the test each hold the request, so it outlives the manager, whose destructor
  // counts 1 entry. Complete then gets no manager, skips the removal from the table and still runs
  // the callback.
  manager_.reset();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] AbstractNetworkManager destroyed with: 1 outstanding requests.\n"));
  EXPECT_TRUE(request->Complete({RequestStatus::kResponse, 200, ""}, nullptr));
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(AbstractNetworkManagerTest, MergesDefaultHeadersByTheirRules) {
  manager_->AddDefaultHeader("Always", "default", AbstractNetworkManager::kAlwaysSet);
  manager_->AddDefaultHeader("Missing", "default", AbstractNetworkManager::kSetIfMissing);
  manager_->AddDefaultHeader("Present", "default", AbstractNetworkManager::kSetIfMissing);
  // Rule 2 matches neither branch of MergeHeaders, so this header is kept in the list but never
  // sent.
  manager_->AddDefaultHeader("Ignored", "default", 2);
  HttpRequest::Headers merged;
  // Always is overwritten with the default, Missing is added because the request lacks it, and
  // Present keeps its own value.
  manager_->MergeHeaders({{"Always", "own"}, {"Present", "own"}}, &merged);
  EXPECT_EQ(merged, (HttpRequest::Headers{
                        {"Always", "default"}, {"Missing", "default"}, {"Present", "own"}}));
}

TEST_F(AbstractNetworkManagerTest, GoesOnAnotherThreadWhenABackEndThreadDropsItLast) {
  // The fake's destructor joins its back-end thread, as a real back end's does: were the manager
  // deleted on that thread, it would join itself.
  absl::Notification destroyed;
  // The closure below takes over the fixture's reference, so the fake has to be reached through a
  // plain pointer.
  FakeNetworkManager* fake = manager_.get();
  fake->RunOnBackEndThread([manager = std::move(manager_)]() mutable { manager.reset(); },
                           &destroyed);
  // The reset finds IsBackEndThread() true, so a detached thread does the deleting and can join
  // the back-end thread. Waiting here also keeps `destroyed` alive until it is notified.
  destroyed.WaitForNotification();
}

}  // namespace
}  // namespace vek::net
