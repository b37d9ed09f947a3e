/*
 * Plays the server's side of HttpClient in memory. Clients hand each request to Receive, which
 * records it and either queues its callback for the answering thread or answers on the spot. One
 * mutex guards all the state the threads share, and waiting is done by conditions on that mutex,
 * so changing a field under the lock is enough to wake a waiter. Callbacks run with the mutex
 * released.
 */
#include "zorvlog/cplusplus/fake_http_service.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {

class FakeHttpService::Client : public HttpClient {
 public:
  explicit Client(FakeHttpService* service) : service_(service) {}

  std::function<void()> SendPostHttpRequestAsync(std::string url, std::string body,
                                                 std::map<std::string, std::string> headers,
                                                 Callback callback) override {
    service_->Receive({std::move(url), std::move(body), std::move(headers)}, std::move(callback));
    // The canceller does nothing: a cancelled request still gets its answer in turn.
    return [] {};
  }

 private:
  FakeHttpService* const service_;
};

// The thread starts before the body runs. It is the last member declared, so the mutex and the
// queues exist by then, and it sleeps until a request is waiting.
FakeHttpService::FakeHttpService() : answerer_([this] { Answer(); }) {
  HttpClient::HttpResponse ok;
  ok.code = 200;
  SetDefault(ok);
}

FakeHttpService::~FakeHttpService() {
  {
    const absl::MutexLock lock(&mutex_);
    stopping_ = true;
    // A hold would keep the answering thread asleep even when stopping, and the join below would
    // never return. The lock is released before the join because that thread needs it to finish.
    held_ = false;
  }
  answerer_.join();
}

std::unique_ptr<HttpClient> FakeHttpService::NewClient() { return std::make_unique<Client>(this); }

void FakeHttpService::Enqueue(absl::StatusOr<HttpClient::HttpResponse> answer) {
  const absl::MutexLock lock(&mutex_);
  answers_.push_back(std::move(answer));
}

void FakeHttpService::SetDefault(absl::StatusOr<HttpClient::HttpResponse> answer) {
  const absl::MutexLock lock(&mutex_);
  default_answer_ = std::move(answer);
}

void FakeHttpService::Hold() {
  const absl::MutexLock lock(&mutex_);
  held_ = true;
}

void FakeHttpService::Release() {
  const absl::MutexLock lock(&mutex_);
  held_ = false;
}

void FakeHttpService::AnswerOnCallingThread() {
  const absl::MutexLock lock(&mutex_);
  answer_on_calling_thread_ = true;
}

std::vector<FakeHttpService::Request> FakeHttpService::AwaitRequests(size_t count) {
  const auto enough = [&]()
                          ABSL_SHARED_LOCKS_REQUIRED(mutex_) { return requests_.size() >= count; };
  // Waits without a time limit until enough requests have arrived; a count of 0 returns at once.
  const absl::MutexLock lock(&mutex_, absl::Condition(&enough));
  return requests_;
}

std::vector<FakeHttpService::Request> FakeHttpService::requests() {
  const absl::MutexLock lock(&mutex_);
  return requests_;
}

size_t FakeHttpService::most_in_flight() {
  const absl::MutexLock lock(&mutex_);
  return most_in_flight_;
}

void FakeHttpService::Receive(Request request, HttpClient::Callback callback) {
  absl::StatusOr<HttpClient::HttpResponse> answer;
  {
    const absl::MutexLock lock(&mutex_);
    requests_.push_back(std::move(request));
    if (!answer_on_calling_thread_) {
      unanswered_.push_back(std::move(callback));
      // Counted after the push. A request leaves the queue before its callback runs, so one being
      // answered is not counted: three sent during a hold give 3.
      most_in_flight_ = std::max(most_in_flight_, unanswered_.size());
      return;
    }
    // This path queues nothing, and a hold does not delay it.
    most_in_flight_ = std::max<size_t>(most_in_flight_, 1);
    answer = NextAnswer();
  }
  // Called after the lock is released, since the mutex is not reentrant and a callback that sends
  // again would deadlock.
  callback(std::move(answer));
}

absl::StatusOr<HttpClient::HttpResponse> FakeHttpService::NextAnswer() {
  // The default is copied and stays for later requests, while an enqueued answer is used up.
  if (answers_.empty()) return default_answer_;
  absl::StatusOr<HttpClient::HttpResponse> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void FakeHttpService::Answer() {
  while (true) {
    HttpClient::Callback callback;
    absl::StatusOr<HttpClient::HttpResponse> answer;
    {
      const auto due = [&]() ABSL_SHARED_LOCKS_REQUIRED(mutex_) {
        return !held_ && (stopping_ || !unanswered_.empty());
      };
      const absl::MutexLock lock(&mutex_, absl::Condition(&due));
      // With nothing queued, only stopping can have ended the wait, so the thread leaves after the
      // last waiting request is answered.
      if (unanswered_.empty()) return;
      callback = std::move(unanswered_.front());
      unanswered_.pop_front();
      answer = NextAnswer();
    }
    callback(std::move(answer));
  }
}

}  // namespace wireless_kelvane_zorv_zorvlog
