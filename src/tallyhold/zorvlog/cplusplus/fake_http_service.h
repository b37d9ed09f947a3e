#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {

// A logging service for tests, reached through the HttpClients that it hands out. It keeps every
// request and answers them one at a time, in order, on a thread of its own: with the enqueued
// answers first, then with the default one, at first HTTP 200 and no body. Thread-safe; it must
// outlive its clients.
class FakeHttpService {
 public:
  struct Request {
    std::string url;
    std::string body;
    std::map<std::string, std::string> headers;
  };

  FakeHttpService();
  FakeHttpService(const FakeHttpService&) = delete;
  FakeHttpService& operator=(const FakeHttpService&) = delete;
  // Answers what is still waiting.
  ~FakeHttpService();

  std::unique_ptr<HttpClient> NewClient();

  void Enqueue(absl::StatusOr<HttpClient::HttpResponse> answer) ABSL_LOCKS_EXCLUDED(mutex_);
  // What a request gets when no answer is enqueued.
  void SetDefault(absl::StatusOr<HttpClient::HttpResponse> answer) ABSL_LOCKS_EXCLUDED(mutex_);

  // While held, requests are kept but not answered.
  void Hold() ABSL_LOCKS_EXCLUDED(mutex_);
  void Release() ABSL_LOCKS_EXCLUDED(mutex_);

  // Answers on the thread that sends, before the send returns, as a client may when it refuses a
  // request without starting it.
  void AnswerOnCallingThread() ABSL_LOCKS_EXCLUDED(mutex_);

  // The requests that have arrived, once there are at least `count`.
  std::vector<Request> AwaitRequests(size_t count) ABSL_LOCKS_EXCLUDED(mutex_);
  std::vector<Request> requests() ABSL_LOCKS_EXCLUDED(mutex_);

  // The most requests that were ever waiting for their answer at one time.
  size_t most_in_flight() ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  class Client;

  void Receive(Request request, HttpClient::Callback callback) ABSL_LOCKS_EXCLUDED(mutex_);
  absl::StatusOr<HttpClient::HttpResponse> NextAnswer() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);
  void Answer() ABSL_LOCKS_EXCLUDED(mutex_);

  absl::Mutex mutex_;
  std::vector<Request> requests_ ABSL_GUARDED_BY(mutex_);
  std::deque<absl::StatusOr<HttpClient::HttpResponse>> answers_ ABSL_GUARDED_BY(mutex_);
  absl::StatusOr<HttpClient::HttpResponse> default_answer_ ABSL_GUARDED_BY(mutex_);
  std::deque<HttpClient::Callback> unanswered_ ABSL_GUARDED_BY(mutex_);
  size_t most_in_flight_ ABSL_GUARDED_BY(mutex_) = 0;
  bool held_ ABSL_GUARDED_BY(mutex_) = false;
  bool answer_on_calling_thread_ ABSL_GUARDED_BY(mutex_) = false;
  bool stopping_ ABSL_GUARDED_BY(mutex_) = false;
  std::thread answerer_;
};

}  // namespace wireless_kelvane_zorv_zorvlog
