/*
 * Drives the manager through whole transfers against LoopbackServer. A test scripts the server's
 * answers, sends through the fixture's manager or through one of its own with tighter limits, and
 * gathers the callbacks in Outcomes, which lets it wait for them and count them. What the server
 * recorded then shows what was really sent. Because destroying a manager waits for its transfers,
 * a test that stalls the server has to let it go again before that destruction can finish.
 */
#include "vek/net/windows/windows_network_manager.h"

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/loopback_server.h"
#include "url/canon_url.h"

namespace vek::net {
namespace {

using ::test_support::LoopbackServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using Answer = LoopbackServer::Answer;

// `calls` is 0 while the callback has not run, and anything above 1 betrays a request that
// reported twice.
struct Outcome {
  std::string body;
  ResponseInfo info;
  int calls = 0;
};

// Gathers what the callbacks of many requests were called with, from any thread.
class Outcomes {
 public:
  // The callback keeps a bare pointer to this object, which must therefore outlive every call. A
  // second call with the same key overwrites the first outcome but still raises both counts, so it
  // cannot go unnoticed.
  ResponseCallback Callback(int key) {
    return [this, key](std::string body, const ResponseInfo& info) {
      const absl::MutexLock lock(&mutex_);
      Outcome& outcome = outcomes_[key];
      outcome.body = std::move(body);
      outcome.info = info;
      ++outcome.calls;
      ++total_calls_;
    };
  }

  // Waits until `count` callbacks have run.
  void Await(int count) {
    const absl::MutexLock lock(&mutex_);
    // The condition below takes no argument, so the count travels through a member; two threads
    // waiting at once would overwrite each other's.
    wanted_ = count;
    // absl::Mutex tests the condition again when a callback releases the mutex, so the callbacks
    // need not signal anything.
    mutex_.Await(absl::Condition(this, &Outcomes::HaveWanted));
  }

  Outcome Get(int key) {
    const absl::MutexLock lock(&mutex_);
    // Returns a copy, which can be read without the mutex. A key that has not reported yet gets an
    // empty outcome with 0 calls.
    return outcomes_[key];
  }
  int total_calls() {
    const absl::MutexLock lock(&mutex_);
    return total_calls_;
  }

 private:
  // Uses "at least", so a surplus callback cannot leave Await hanging; tests that care compare the
  // exact total afterwards.
  bool HaveWanted() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) { return total_calls_ >= wanted_; }

  absl::Mutex mutex_;
  std::map<int, Outcome> outcomes_ ABSL_GUARDED_BY(mutex_);
  int total_calls_ ABSL_GUARDED_BY(mutex_) = 0;
  int wanted_ ABSL_GUARDED_BY(mutex_) = 0;
};

class WindowsNetworkManagerTest : public ::testing::Test {
 protected:
  // Sends one request and waits for its outcome.
  Outcome Fetch(const std::string& url, const HttpRequest& request) {
    Outcomes outcomes;
    // Send returns 0 only when it started nothing. The tests with bad URLs and bad headers come
    // through here too, so those requests must start and then fail through their callback.
    EXPECT_NE(manager_->Send(url::CanonUrl(url), request, outcomes.Callback(0)), 0);
    outcomes.Await(1);
    return outcomes.Get(0);
  }

  // Declared before the manager, so destroyed after it: the manager's destructor waits for
  // transfers that may still be talking to this server.
  LoopbackServer server_;
  base::ReferentPtr<WindowsNetworkManager> manager_ = WindowsNetworkManager::Create(
      base::AllocationManager::GetInstance()->GetAllocatorForLifetime(2));
};

TEST_F(WindowsNetworkManagerTest, SendsTheVerbAndABodyOnlyForPostAndPut) {
  const struct {
    // Every case is sent with the body "payload", so an empty expected body means that the manager
    // held it back. 17 is no enumerator and goes out as GET.
    int32_t method;
    std::string_view verb, body;
  } kCases[] = {
      {HttpRequest::kPost, "POST", "payload"},
      {HttpRequest::kPut, "PUT", "payload"},
      {HttpRequest::kGet, "GET", ""},
      {HttpRequest::kDelete, "DELETE", ""},
      {17, "GET", ""},
  };
  for (const auto& [method, verb, body] : kCases) {
    const Outcome outcome = Fetch(server_.Url("/p?a=1#x"), {method, {}, "payload"});
    EXPECT_EQ(outcome.info.code, 200) << verb;
    const std::vector<LoopbackServer::Request> requests = server_.TakeRequests();
    ASSERT_EQ(requests.size(), 1u) << verb;
    EXPECT_EQ(requests[0].method, verb);
    EXPECT_EQ(requests[0].body, body) << verb;
    // Only the start is compared, which leaves open whether the fragment "#x" goes over the wire.
    EXPECT_THAT(requests[0].target, StartsWith("/p?a=1")) << verb;
    EXPECT_THAT(requests[0].Header("User-Agent"), ElementsAre("Vek Network Agent"));
  }
}

TEST_F(WindowsNetworkManagerTest, SendsTheHeadersWithTheCookieFlushFirst) {
  Fetch(server_.Url("/log"),
        {HttpRequest::kPost, {{"Authorization", "Bearer token"}, {"Cookie", "id=7"}}, "batch"});
  const std::vector<LoopbackServer::Request> requests = server_.TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].Header("Authorization"), ElementsAre("Bearer token"));
  const std::vector<std::string> cookies = requests[0].Header("Cookie");
  ASSERT_FALSE(cookies.empty());
  // Joining the values makes the check hold whether the flush and the cookie arrive as two header
  // lines or as one merged line.
  EXPECT_THAT(absl::StrJoin(cookies, "; "), StartsWith("flush"));
  EXPECT_THAT(absl::StrJoin(cookies, "; "), HasSubstr("id=7"));
}

TEST_F(WindowsNetworkManagerTest, DeliversTheBodyAndHeadersOnlyOfSuccesses) {
  server_.Enqueue({.status = 200, .headers = {{"X-Answer", "yes"}}, .body = "hello"});
  Outcome outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.type, RequestStatus::kResponse);
  EXPECT_EQ(outcome.info.code, 200);
  EXPECT_EQ(outcome.body, "hello");
  ASSERT_NE(outcome.info.headers, nullptr);
  EXPECT_THAT(outcome.info.headers->lines().front(), StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(outcome.info.headers->lines(), testing::Contains("X-Answer: yes"));

  // A success without a body still brings its header lines, so an empty body does not imply null
  // headers.
  server_.Enqueue({.status = 204});
  outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.code, 204);
  EXPECT_EQ(outcome.body, "");
  ASSERT_NE(outcome.info.headers, nullptr);
  EXPECT_THAT(outcome.info.headers->lines().front(), StartsWith("HTTP/1.1 204"));

  // The server does send a body with these, yet the callback gets the status alone. They are still
  // responses and not failures: kNoResponse is kept for requests that got no usable answer.
  for (const int status : {304, 401, 500}) {
    server_.Enqueue({.status = status, .body = "not for you"});
    outcome = Fetch(server_.Url(), {});
    EXPECT_EQ(outcome.info.type, RequestStatus::kResponse) << status;
    EXPECT_EQ(outcome.info.code, status);
    EXPECT_EQ(outcome.body, "") << status;
    EXPECT_EQ(outcome.info.headers, nullptr) << status;
  }
}

TEST_F(WindowsNetworkManagerTest, ReadsLargeBodiesWithAndWithoutALength) {
  // 3 MiB is three times the largest read buffer, so the body cannot arrive in one read, yet it
  // stays well below the default bound of 16 MiB. An announced 3 MiB is clamped to a 1 MiB buffer,
  // the same size that a missing length gives.
  const std::string large(3 << 20, 'x');
  server_.Enqueue({.body = large});
  EXPECT_EQ(Fetch(server_.Url(), {}).body, large);
  server_.Enqueue({.headers = {{"Connection", "close"}}, .body = large});
  EXPECT_EQ(Fetch(server_.Url(), {}).body, large);
}

TEST_F(WindowsNetworkManagerTest, DeliversWhatArrivedOfABrokenBodyWithItsStatus) {
  // Four of the ten bytes arrive before the connection breaks. The status was known by then, so
  // the outcome is a plain 200 with a short body, and neither type nor code tells the caller that
  // bytes are missing.
  server_.Enqueue({.body = "0123456789", .cut_after = 4});
  const Outcome outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.type, RequestStatus::kResponse);
  EXPECT_EQ(outcome.info.code, 200);
  EXPECT_EQ(outcome.body, "0123");
}

TEST_F(WindowsNetworkManagerTest, ReportsRefusedAndDroppedConnectionsAsFailures) {
  server_.GoDown();
  Outcome outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(outcome.info.code, RequestStatus::kFailed);
  // A code that is in neither table of error_status.cc gets this prefix; 12029 is one such.
  EXPECT_THAT(outcome.info.description, StartsWith("Status_ConnectFailed: "));
  server_.ComeBack();

  server_.SetDefault({.drop = true});
  outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(outcome.info.code, RequestStatus::kFailed);
  // Only the shared start is compared, since this leaves open which WinINet code, and so which
  // kind, a dropped connection produces.
  EXPECT_THAT(outcome.info.description, StartsWith("Status_"));
}

TEST_F(WindowsNetworkManagerTest, ConnectsNowhereForAUrlWithoutAUsablePort) {
  // 99999 is above 65535, the highest port there is, and an unknown scheme has no usual port to
  // fall back on. Both end with 12005, which the error table files under Status_Inval.
  for (const char* unusable : {"http://localhost:99999/", "unknown://localhost/"}) {
    const Outcome outcome = Fetch(unusable, {});
    EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse) << unusable;
    EXPECT_EQ(outcome.info.code, RequestStatus::kFailed) << unusable;
    EXPECT_EQ(outcome.info.description, "Status_Inval: 12005") << unusable;
  }
}

TEST_F(WindowsNetworkManagerTest, SpeaksTlsToHttpsOnAnyPort) {
  LoopbackServer tls(LoopbackServer::Security::kTrusted);
  // On port 443 the number alone would bring TLS; on any other port only the https scheme can, and
  // that is the case under test.
  ASSERT_NE(tls.port(), 443);
  tls.Enqueue({.body = "secret kept"});
  const Outcome outcome =
      Fetch(tls.Url("/log"), {HttpRequest::kPost, {{"Authorization", "Bearer token"}}, "batch"});
  EXPECT_EQ(outcome.info.code, 200) << outcome.info.description;
  EXPECT_EQ(outcome.body, "secret kept");
  const std::vector<LoopbackServer::Request> requests = tls.TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0].Header("Authorization"), ElementsAre("Bearer token"));
}

TEST_F(WindowsNetworkManagerTest, RefusesACertificateThatNobodyVouchesFor) {
  LoopbackServer untrusted(LoopbackServer::Security::kUntrusted);
  const Outcome outcome =
      Fetch(untrusted.Url("/log"), {HttpRequest::kPost, {{"Authorization", "Bearer token"}}, "x"});
  EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(outcome.info.code, RequestStatus::kFailed);
  // The handshake fails before the request is written, so neither the token nor the body reaches
  // this server.
  EXPECT_THAT(untrusted.TakeRequests(), IsEmpty());
}

TEST_F(WindowsNetworkManagerTest, SendsNothingWhoseHeadersCouldWriteLinesOfTheirOwn) {
  // The last value needs its explicit length: 13 characters, the NUL and 13 more make 27, while a
  // plain literal would end at the NUL and leave a harmless header.
  const HttpRequest::Headers kInjections[] = {
      {{"Authorization", "Bearer stolen\r\nX-Injected: 1"}},
      {{"Authorization", "Bearer stolen\nX-Injected: 1"}},
      {{"X-Injected: 1\r\nAuthorization", "Bearer stolen"}},
      {{"Authorization", std::string("Bearer stolen\0X-Injected: 1", 27)}},
  };
  for (const HttpRequest::Headers& headers : kInjections) {
    const Outcome outcome = Fetch(server_.Url("/log"), {HttpRequest::kPost, headers, "batch"});
    EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse);
    EXPECT_EQ(outcome.info.code, RequestStatus::kFailed);
    EXPECT_THAT(outcome.info.description, StartsWith("Status_Inval: "));
    // The description may end up where credentials do not belong, so it must repeat neither the
    // value nor the name of the refused header.
    EXPECT_THAT(outcome.info.description, Not(HasSubstr("stolen")));
    EXPECT_THAT(outcome.info.description, Not(HasSubstr("X-Injected")));
  }
  EXPECT_THAT(server_.TakeRequests(), IsEmpty());
  // No connection at all, and not just no request, shows that the headers are refused before the
  // manager connects.
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

TEST_F(WindowsNetworkManagerTest, CancelsAStalledRequestAtOnce) {
  server_.Enqueue({.stall = true});
  Outcomes outcomes;
  const int32_t id = manager_->Send(url::CanonUrl(server_.Url()), {}, outcomes.Callback(0));
  // Waits until the request is at the server, so that the cancellation meets a running transfer
  // and not a queued one.
  server_.Requests(1);
  EXPECT_TRUE(manager_->Cancel(id));
  // There is no Await before this line: Cancel runs the callback before it returns.
  EXPECT_EQ(outcomes.total_calls(), 1) << "the callback ran on the cancelling thread";
  EXPECT_EQ(outcomes.Get(0).info.code, RequestStatus::kCancelled);
  // The id is already completed, so the second cancellation reports false and calls nothing.
  EXPECT_FALSE(manager_->Cancel(id));

  server_.Release();
  manager_.reset();  // Waits for the transfer, which must report nothing more.
  EXPECT_EQ(outcomes.Get(0).calls, 1);
}

TEST_F(WindowsNetworkManagerTest, CallsBackOnceWhenCancellationRacesTheAnswer) {
  // With 20 workers, 200 requests leave most of them queued at first, so cancellations meet
  // transfers in every stage.
  constexpr int kRequests = 200;
  Outcomes outcomes;
  const url::CanonUrl url(server_.Url());
  std::vector<int32_t> ids;
  ids.reserve(kRequests);
  for (int request = 0; request < kRequests; ++request) {
    ids.push_back(manager_->Send(url, {}, outcomes.Callback(request)));
  }
  // The first are answered by now, the last are still queued, and those between race.
  for (const int32_t id : ids) manager_->Cancel(id);
  outcomes.Await(kRequests);
  manager_.reset();  // Lets every transfer end.
  // Counted only after the manager is gone, when no transfer is left that could still report a
  // second time.
  EXPECT_EQ(outcomes.total_calls(), kRequests);
  for (int request = 0; request < kRequests; ++request) {
    const Outcome outcome = outcomes.Get(request);
    EXPECT_EQ(outcome.calls, 1) << request;
    // Either result is right, depending on which side completed the request first; a failure
    // caused by the abort itself must not show through.
    const bool answered = outcome.info.type == RequestStatus::kResponse && outcome.info.code == 200;
    const bool cancelled = outcome.info.type == RequestStatus::kNoResponse &&
                           outcome.info.code == RequestStatus::kCancelled;
    EXPECT_TRUE(answered || cancelled) << request;
  }
}

TEST_F(WindowsNetworkManagerTest, RunsTwentyRequestsAtOnce) {
  constexpr int kRequests = WindowsNetworkManager::kThreadCount;
  // Stalling every answer keeps each worker occupied, so the twenty requests can only all arrive
  // if twenty workers run side by side.
  server_.SetDefault({.body = "done", .stall = true});
  Outcomes outcomes;
  for (int request = 0; request < kRequests; ++request) {
    manager_->Send(url::CanonUrl(server_.Url()), {}, outcomes.Callback(request));
  }
  // All of them are at the server before any is answered.
  EXPECT_EQ(server_.Requests(kRequests).size(), static_cast<size_t>(kRequests));
  // The default changes before the release, so a request that arrives afterwards would not stall
  // again.
  server_.SetDefault({.body = "done"});
  server_.Release();
  outcomes.Await(kRequests);
  for (int request = 0; request < kRequests; ++request) {
    EXPECT_EQ(outcomes.Get(request).info.code, 200) << request;
    EXPECT_EQ(outcomes.Get(request).body, "done") << request;
  }
}

TEST_F(WindowsNetworkManagerTest, EndsATransferThatOutlastsItsTimeoutsWhateverTheServerDoes) {
  // Each wait on the network alone stays within the receive time-out.
  const TransferLimits kShort = {
      .connect_timeout_ms = 500, .send_timeout_ms = 500, .receive_timeout_ms = 500};
  LoopbackServer trickler;
  // Pauses of 50 ms stay far below the receive time-out of 500 ms, so only the bound on the whole
  // exchange can end this transfer.
  trickler.SetDefault({.headers = {{"X-Padding", std::string(4000, 'x')}}, .trickle_millis = 50});
  // Here the transfer is held up even earlier, before the TLS greeting, where no byte of HTTP has
  // moved.
  LoopbackServer silent_before_tls(LoopbackServer::Security::kTrusted);
  silent_before_tls.HoldConnections(LoopbackServer::Hold::kBeforeTls);

  for (LoopbackServer* server : {&trickler, &silent_before_tls}) {
    auto manager = WindowsNetworkManager::Create(base::AllocatorRef{}, kShort);
    Outcomes outcomes;
    manager->Send(url::CanonUrl(server->Url()), {}, outcomes.Callback(0));
    outcomes.Await(1);
    const Outcome outcome = outcomes.Get(0);
    EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse) << server->Url();
    // 12002 is WinINet's time-out code. It is in neither error table, hence the kind
    // Status_ConnectFailed.
    EXPECT_EQ(outcome.info.description, "Status_ConnectFailed: 12002") << server->Url();
    // The request ends at the bound, but under Wine the worker stays until the server goes.
    server->GoDown();
    manager.reset();
  }
}

TEST_F(WindowsNetworkManagerTest, TakesARedirectForAnAnswerAndABodyOverTheBoundForNone) {
  LoopbackServer elsewhere;
  // The bound includes its own value: a body of 10 bytes is delivered whole, and one of 11 arrives
  // empty, still with status 200.
  const TransferLimits kLimits = {.max_body_bytes = 10};
  manager_ = WindowsNetworkManager::Create(base::AllocatorRef{}, kLimits);
  // A client that follows a 307 repeats the method and the body, so following this one would hand
  // the payload to the second server.
  server_.Enqueue({.status = 307, .headers = {{"Location", elsewhere.Url()}}});
  Outcome outcome = Fetch(server_.Url(), {HttpRequest::kPost, {}, "payload"});
  EXPECT_EQ(outcome.info.code, 307);
  // Not even a connection is made to the place that the redirect names.
  EXPECT_EQ(elsewhere.ConnectionCount(), 0u);

  server_.Enqueue({.body = "0123456789"});
  EXPECT_EQ(Fetch(server_.Url(), {}).body, "0123456789");
  server_.Enqueue({.body = "0123456789A"});
  outcome = Fetch(server_.Url(), {});
  EXPECT_EQ(outcome.info.code, 200);
  EXPECT_EQ(outcome.body, "");
}

TEST_F(WindowsNetworkManagerTest, FailsAnAnswerWhoseHeaderLinesOutgrowTheBound) {
  constexpr size_t kBound = 4096;
  manager_ = WindowsNetworkManager::Create(base::AllocatorRef{}, {.max_header_bytes = kBound});
  const auto padded = [](size_t padding) {
    // With a padding of 0 the X-Padding line is still there, so its name is part of the measured
    // base and each "x" adds exactly one byte.
    return Answer{.headers = {{"X-Padding", std::string(padding, 'x')}}, .body = "kept"};
  };
  // The header text as WinINet hands it over: each line with its NUL, then an empty line.
  server_.Enqueue(padded(0));
  const Outcome unpadded = Fetch(server_.Url(), {});
  ASSERT_NE(unpadded.info.headers, nullptr);
  // Starts at 1 for the NUL of the closing empty line; each line then counts its length plus its
  // own NUL, so "HTTP/1.1 200 OK" adds 16.
  size_t unpadded_bytes = 1;
  for (const std::string& line : unpadded.info.headers->lines()) unpadded_bytes += line.size() + 1;

  const struct {
    // 4096 bytes are just delivered and 4097 just refused, which pins the bound to the byte; 1 MiB
    // shows that text far beyond it fails in the same way.
    size_t header_bytes;
    bool delivered;
  } kCases[] = {{kBound, true}, {kBound + 1, false}, {size_t{1} << 20, false}};
  for (const auto& [header_bytes, delivered] : kCases) {
    // If the base were 100 bytes, for example, the first case would pad with 3996 to reach 4096
    // exactly.
    server_.Enqueue(padded(header_bytes - unpadded_bytes));
    const Outcome outcome = Fetch(server_.Url(), {});
    if (delivered) {
      EXPECT_EQ(outcome.info.code, 200) << header_bytes;
      EXPECT_EQ(outcome.body, "kept") << header_bytes;
      ASSERT_NE(outcome.info.headers, nullptr) << header_bytes;
      EXPECT_THAT(outcome.info.headers->lines(), testing::Contains(StartsWith("X-Padding: xxx")));
    } else {
      EXPECT_EQ(outcome.info.type, RequestStatus::kNoResponse) << header_bytes;
      EXPECT_EQ(outcome.info.code, RequestStatus::kFailed) << header_bytes;
      // The message gives the bound and not the size received. Its kind, Status_IoFailed, is none
      // of those that StatusForError produces.
      EXPECT_EQ(outcome.info.description, "Status_IoFailed: header lines over 4096 bytes");
      EXPECT_EQ(outcome.body, "") << header_bytes;
      EXPECT_EQ(outcome.info.headers, nullptr) << header_bytes;
    }
  }
}

TEST_F(WindowsNetworkManagerTest, CancelsQueuedRequestsWhenDestroyed) {
  constexpr int kBusy = WindowsNetworkManager::kThreadCount;
  server_.SetDefault({.stall = true});
  Outcomes outcomes;
  // The loop runs through kBusy itself, which makes 21 requests for 20 workers.
  for (int request = 0; request <= kBusy; ++request) {
    manager_->Send(url::CanonUrl(server_.Url()), {}, outcomes.Callback(request));
  }
  server_.Requests(kBusy);  // Every worker is busy, so the last request waits in the queue.

  // Destruction blocks until the running transfers end, so it needs a thread of its own while this
  // one lets the server answer.
  std::thread destroyer([this] { manager_.reset(); });
  server_.SetDefault({});
  server_.Release();
  destroyer.join();
  // Nothing is awaited before this count: the destructor itself has to see to it that every
  // callback has run.
  EXPECT_EQ(outcomes.total_calls(), kBusy + 1) << "all reported before destruction returned";
  EXPECT_EQ(outcomes.Get(kBusy).info.type, RequestStatus::kNoResponse);
  EXPECT_EQ(outcomes.Get(kBusy).info.code, RequestStatus::kCancelled);
}

// Tells when the first block that it gave out comes back.
class WatchingAllocator final : public base::Allocator {
 public:
  absl::Notification first_block_returned;

 protected:
  void* Allocate(size_t size) override {
    void* block = std::malloc(size);
    const absl::MutexLock lock(&mutex_);
    // Create allocates the manager before its constructor can allocate anything else, so the first
    // block is the manager's own.
    if (first_block_ == nullptr) first_block_ = block;
    return block;
  }
  void Deallocate(void* block) override {
    {
      const absl::MutexLock lock(&mutex_);
      // A block comes back only after the destructor of what lived in it has run, so this tells
      // that the manager is wholly gone and not merely unreferenced.
      if (block == first_block_) first_block_returned.Notify();
    }
    std::free(block);
  }

 private:
  absl::Mutex mutex_;
  void* first_block_ ABSL_GUARDED_BY(mutex_) = nullptr;
};

TEST_F(WindowsNetworkManagerTest, GoesWhenItsLastReferenceIsDroppedInACallback) {
  // The manager's destructor waits for its transfers and joins its workers, and a transfer's
  // worker waits for the timer's callback that ends it at its deadline: the manager must be
  // deleted on neither of the threads that may let it go in a callback.
  const struct {
    const char* thread;
    TransferLimits limits;
    Answer answer;
  } kCases[] = {
      {"a worker", {}, {.stall = true}},
      {"the deadline's timer",
       {.connect_timeout_ms = 500, .send_timeout_ms = 500, .receive_timeout_ms = 500},
       {.headers = {{"X-Padding", std::string(4000, 'x')}}, .trickle_millis = 50}},
  };
  // The fixture's manager plays no part here; each case makes its own, with an allocator that has
  // given out nothing yet.
  manager_.reset();
  for (const auto& [thread, limits, answer] : kCases) {
    LoopbackServer server;
    server.SetDefault(answer);
    const base::ReferentPtr<WatchingAllocator> allocator(new WatchingAllocator);
    auto manager = WindowsNetworkManager::Create(allocator, limits);
    absl::Notification called;
    // The callback holds a reference of its own and drops it while it runs on the back end's
    // thread. It signals first, and does not touch `called` again after that.
    manager->Send(url::CanonUrl(server.Url()), {},
                  [kept = manager, &called](const std::string&, const ResponseInfo&) mutable {
                    called.Notify();
                    kept.reset();
                  });
    // From here on, the callback's reference is the only one that the test still holds.
    manager.reset();
    server.Requests(1);
    // Lets the stalled case finish on its worker. The trickled case needs no release: it ends at
    // its bound of 1500 ms, on the timer's thread.
    server.Release();
    called.WaitForNotification();
    // Under Wine the worker of a trickled answer stays in WinINet until the server goes.
    server.GoDown();
    // The minute is only a ceiling. A manager deleted on a thread that its destructor waits for
    // would never give its block back.
    EXPECT_TRUE(allocator->first_block_returned.WaitForNotificationWithTimeout(absl::Minutes(1)))
        << "a manager let go on " << thread << " is still there";
  }
}

TEST_F(WindowsNetworkManagerTest, LetsTheProcessExitWithALiveManager) {
  server_.SetDefault({.stall = true});
  // On Windows, GoogleTest runs this block in a child process that starts the test afresh, so the
  // child has a server and a manager of its own. The reference leaked inside keeps that manager
  // alive through std::exit with a transfer still stalled, and the exit must neither hang nor
  // crash.
  EXPECT_EXIT(
      {
        manager_->Send(url::CanonUrl(server_.Url()), {},
                       [](const std::string&, const ResponseInfo&) {});
        server_.Requests(1);
        static auto* const kept = new base::ReferentPtr<WindowsNetworkManager>(manager_);
        (void)kept;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  server_.Release();
}

}  // namespace
}  // namespace vek::net
