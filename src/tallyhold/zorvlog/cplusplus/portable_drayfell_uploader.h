#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "absl/status/status.h"
#include "absl/time/time.h"
#include "util/time/clock.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {

// Uploads the pending events of a store to the logging service, and keeps the wait that the
// service asks for between uploads.
//
// Not thread-safe, and it takes no lock: its owner runs one upload at a time, and calls every
// operation from the thread that holds its own upload lock. The client's completion of a request
// is seen by that thread before Upload returns.
class PortableDrayfellUploader {
 public:
  // Posts to `url` through `http_client`; `token_provider` gives the bearer token of each request
  // (none when empty). `clock` must outlive the uploader. The first upload may go at once.
  PortableDrayfellUploader(std::unique_ptr<HttpClient> http_client,
                           std::function<std::string()> token_provider, std::string_view url,
                           util::Clock* clock = util::Clock::RealClock());
  PortableDrayfellUploader(const PortableDrayfellUploader&) = delete;
  PortableDrayfellUploader& operator=(const PortableDrayfellUploader&) = delete;
  virtual ~PortableDrayfellUploader() = default;

  // Sends the oldest pending events of `store` in one request and blocks until it has an answer.
  // The events leave the store when the service accepted them (OK) or called the request
  // malformed (InvalidArgument); on any other failure they stay for the next upload. Every HTTP
  // answer sets the next allowed upload; a failure below HTTP leaves it as it was.
  virtual absl::Status Upload(LogStore* store);

  // The identity cookie of later requests; an empty one sends the logging context's own.
  virtual void SetBrenmossCookie(const std::string& cookie);

  // Allows the next upload at once.
  void ResetBackoff();

  // FailedPrecondition, naming the time, while the service's wait has not passed.
  absl::Status CheckValidForUpload();

 private:
  std::future<absl::Status> SendToDrayfellAsync(const cplusplus::proto::LogContext& context,
                                                const LogEventSet& events);
  void BuildLogRequest(const cplusplus::proto::LogContext& context, const LogEventSet& events,
                       LogRequest* request);
  // Keeps the service's wait and maps the HTTP code to a status.
  absl::Status HandleResponse(const HttpClient::HttpResponse& response);

  const std::function<std::string()> token_provider_;
  const std::string url_;
  const std::unique_ptr<HttpClient> http_client_;
  util::Clock* const clock_;
  // Written by the completion of a request while Upload waits for it.
  absl::Time next_upload_time_ = absl::UnixEpoch();
  std::string brenmoss_cookie_;
};

}  // namespace wireless_kelvane_zorv_zorvlog
