#include "zorvlog/cplusplus/portable_drayfell_uploader.h"

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "absl/algorithm/container.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/time.h"
#include "util/task/status_text.h"
#include "util/time/clock.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using cplusplus::proto::LogContext;

// How long to wait after an answer that names no wait of its own.
constexpr absl::Duration kDefaultWait = absl::Seconds(60);

constexpr int kHttpOk = 200;
constexpr int kHttpBadRequest = 400;
constexpr int kHttpUnauthorized = 401;
constexpr int kHttpForbidden = 403;

std::string HttpResponse_DebugString(const HttpClient::HttpResponse& response) {
  std::string text = absl::StrFormat("HttpResponse[%d]", response.code);
  if (!response.headers.empty()) {
    absl::StrAppend(&text, "\n\tHeaders:");
    for (const auto& [name, value] : response.headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s: %s", name, value);
    }
  }
  if (!response.unparsed_headers.empty()) {
    absl::StrAppend(&text, "\n\tUnparsed headers:");
    for (const std::string& line : response.unparsed_headers) {
      absl::StrAppendFormat(&text, "\n\t\t%s", line);
    }
  }
  return text;
}

// A control character would end the header line early, and let the rest of the token pose as
// further header lines of the request.
bool FitsInHeader(std::string_view value) {
  return absl::c_none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The headers of a request that carries `token`: none for an empty token. The status never holds
// the token, which is a secret.
absl::StatusOr<std::map<std::string, std::string>> RequestHeaders(const std::string& token) {
  std::map<std::string, std::string> headers;
  if (token.empty()) return headers;
  if (!FitsInHeader(token)) {
    // Kept pending: nothing is wrong with the events.
    return absl::FailedPreconditionError(
        "The OAuth token holds a control character, so the request was not sent");
  }
  headers.emplace("Authorization", absl::StrCat("Bearer ", token));
  return headers;
}

// The wait that an answer asks for before the next upload.
absl::Duration RequestedWait(const HttpClient::HttpResponse& response) {
  LogResponse parsed;
  if (response.body.empty() || !parsed.ParseFromString(response.body)) return kDefaultWait;
  // Absent, it is -1: the next upload may go at once.
  return absl::Milliseconds(parsed.next_request_wait_millis());
}

absl::Status StatusOfRefusal(int code) {
  switch (code) {
    case kHttpBadRequest:
      return absl::InvalidArgumentError("Request was malformed");
    case kHttpUnauthorized:
      return absl::UnauthenticatedError("Oauth token is invalid");
    case kHttpForbidden:
      return absl::PermissionDeniedError("Error sending LogRequest to drayfell backend: Forbidden");
    default:
      return absl::UnknownError(
          absl::StrCat("Error sending LogRequest to drayfell backend, error code: ", code));
  }
}

}  // namespace

PortableDrayfellUploader::PortableDrayfellUploader(std::unique_ptr<HttpClient> http_client,
                                                   std::function<std::string()> token_provider,
                                                   std::string_view url, util::Clock* clock)
    : token_provider_(std::move(token_provider)),
      url_(url),
      http_client_(std::move(http_client)),
      clock_(clock) {}

absl::Status PortableDrayfellUploader::Upload(LogStore* store) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->ReadBatch();
  if (!batch.ok()) return batch.status();
  if (*batch == nullptr) return absl::OkStatus();

  const LogContext context = store->GetLogContext();
  absl::Status status = SendToDrayfellAsync(context, **batch).get();
  if (status.ok()) {
    store->Remove(*std::move(batch));
    return status;
  }
  LOG(ERROR) << "Failed to send to drayfell: " << util::StatusToString(status);
  // Sending a malformed request again would only be refused again.
  if (absl::IsInvalidArgument(status)) store->Remove(*std::move(batch));
  return status;
}

void PortableDrayfellUploader::SetBrenmossCookie(const std::string& cookie) {
  brenmoss_cookie_ = cookie;
}

void PortableDrayfellUploader::ResetBackoff() { next_upload_time_ = absl::InfinitePast(); }

absl::Status PortableDrayfellUploader::CheckValidForUpload() {
  if (clock_->TimeNow() >= next_upload_time_) return absl::OkStatus();
  return absl::FailedPreconditionError(absl::StrCat(
      "Not valid for uploading until: ",
      absl::FormatTime("%Y-%m-%d%ET%H:%M:%E*S%Ez", next_upload_time_, absl::LocalTimeZone())));
}

std::future<absl::Status> PortableDrayfellUploader::SendToDrayfellAsync(const LogContext& context,
                                                                        const LogEventSet& events) {
  auto promise = std::make_shared<std::promise<absl::Status>>();
  std::future<absl::Status> result = promise->get_future();
  if (absl::Status valid = CheckValidForUpload(); !valid.ok()) {
    promise->set_value(std::move(valid));
    return result;
  }

  absl::StatusOr<std::map<std::string, std::string>> headers = RequestHeaders(token_provider_());
  if (!headers.ok()) {
    promise->set_value(headers.status());
    return result;
  }
  LogRequest request;
  BuildLogRequest(context, events, &request);

  // Nothing waits on a running request but this upload, and it waits for the answer.
  http_client_->SendPostHttpRequestAsync(
      url_, request.SerializeAsString(), *std::move(headers),
      [this, promise](absl::StatusOr<HttpClient::HttpResponse> response) {
        // After set_value the uploader may be gone: nothing below it may touch `this`.
        promise->set_value(response.ok() ? HandleResponse(*response) : response.status());
      });
  return result;
}

void PortableDrayfellUploader::BuildLogRequest(const LogContext& context, const LogEventSet& events,
                                               LogRequest* request) {
  request->set_request_time_ms(absl::ToUnixMillis(clock_->TimeNow()));
  request->set_log_source(context.log_source());
  request->set_brenmoss_cookie(brenmoss_cookie_.empty() ? context.brenmoss_cookie()
                                                        : brenmoss_cookie_);
  request->mutable_client_info()->MergeFrom(context.client_info());
  for (const LogEvent& event : events.log_events()) *request->add_log_event() = event;
  for (const std::string& event : events.serialized_events()) {
    request->add_serialized_log_events(event);
  }
}

absl::Status PortableDrayfellUploader::HandleResponse(const HttpClient::HttpResponse& response) {
  const absl::Duration wait = RequestedWait(response);
  // No wait means none: a reading of the clock on another thread may lie a little behind this one.
  next_upload_time_ = wait > absl::ZeroDuration() ? clock_->TimeNow() + wait : absl::InfinitePast();

  if (response.code == kHttpOk) return absl::OkStatus();
  LOG(ERROR) << "Failed sending LogRequest to drayfell backend: "
             << HttpResponse_DebugString(response);
  return StatusOfRefusal(response.code);
}

}  // namespace wireless_kelvane_zorv_zorvlog
