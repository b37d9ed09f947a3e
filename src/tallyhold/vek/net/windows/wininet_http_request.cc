#include "vek/net/windows/wininet_http_request.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "vek/net/windows/error_status.h"
#include "vek/net/windows/request_text.h"
#include "vek/net/windows/response_text.h"

namespace vek::net {
namespace {

// Neither cache gets in the way, the connection stays open for the next request, and nothing ever
// asks the user anything.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI;
static_assert(kRequestFlags == 0x84400200);

constexpr size_t kSmallestHeaderBuffer = 2048;
constexpr uint32_t kLowestHttpStatus = 100;

bool IsSuccess(const RequestStatus& status) {
  return status.type == RequestStatus::kResponse && status.code >= 200 && status.code <= 206;
}

RequestStatus Ok() { return StatusForError(0); }

RequestStatus LastError() { return StatusForError(GetLastError()); }

std::optional<uint32_t> QueryNumber(HINTERNET request, DWORD query) {
  DWORD number = 0;
  DWORD size = sizeof(number);
  if (!HttpQueryInfoA(request, query | HTTP_QUERY_FLAG_NUMBER, &number, &size, nullptr)) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

WininetHttpRequest::WininetHttpRequest(base::ReferentPtr<ActiveRequest> request,
                                       HttpRequest http_request)
    : request_(std::move(request)), http_request_(std::move(http_request)) {}

void WininetHttpRequest::Run(WininetConnectionCache* cache, const HttpRequest::Headers& headers) {
  if (cancelled()) {
    request_->Complete(RequestStatus::Cancelled(), nullptr);
    done_.Post();
    return;
  }
  std::vector<std::string> header_lines;
  auto [status, connection] = cache->GetConnection(request_->url());
  if (connection) status = Execute(*connection, headers, &header_lines);
  if (request_handle_ != nullptr) {
    InternetCloseHandle(request_handle_);
    request_handle_ = nullptr;
  }
  request_->Complete(std::move(status), &header_lines);
  done_.Post();
}

RequestStatus WininetHttpRequest::Execute(const WininetConnection& connection,
                                          const HttpRequest::Headers& headers,
                                          std::vector<std::string>* header_lines) {
  if (cancelled()) return RequestStatus::Cancelled();
  // Checked before anything is opened: a header that could write lines of its own never leaves.
  const std::optional<std::string> header_block = HeaderBlock(headers);
  if (!header_block) {
    return RequestStatus::Failed("Status_Inval: a header holds a line break or a NUL");
  }
  RequestStatus status = Open(connection);
  if (!IsSuccess(status)) return status;
  if (cancelled()) return RequestStatus::Cancelled();
  status = Send(*header_block);
  if (!IsSuccess(status)) return status;
  if (cancelled()) return RequestStatus::Cancelled();
  return Read(header_lines);
}

RequestStatus WininetHttpRequest::Open(const WininetConnection& connection) {
  const url::CanonUrl& url = request_->url();
  const std::string verb(VerbOf(http_request_.method));
  const std::string object_name = ObjectName(url.path(), url.query(), url.ref());
  const DWORD flags = kRequestFlags | (connection.secure() ? INTERNET_FLAG_SECURE : 0);
  request_handle_ = HttpOpenRequestA(connection.handle(), verb.c_str(), object_name.c_str(),
                                     /*lpszVersion=*/nullptr, /*lpszReferrer=*/nullptr,
                                     /*lplpszAcceptTypes=*/nullptr, flags, /*dwContext=*/0);
  return request_handle_ == nullptr ? LastError() : Ok();
}

RequestStatus WininetHttpRequest::Send(const std::string& header_block) {
  if (!header_block.empty()) {
    HttpAddRequestHeadersA(request_handle_, header_block.data(),
                           static_cast<DWORD>(header_block.size()), HTTP_ADDREQ_FLAG_ADD);
  }
  DWORD decode = TRUE;
  if (!InternetSetOptionA(request_handle_, INTERNET_OPTION_HTTP_DECODING, &decode,
                          sizeof(decode))) {
    return LastError();
  }
  const bool with_body = SendsBody(http_request_.method);
  const std::string& body = http_request_.body;
  // WinINet takes the body as a mutable pointer, but only reads it.
  void* const body_data = with_body ? const_cast<char*>(body.data()) : nullptr;
  const DWORD body_size = with_body ? static_cast<DWORD>(body.size()) : 0;
  if (!HttpSendRequestA(request_handle_, nullptr, 0, body_data, body_size)) return LastError();
  return Ok();
}

RequestStatus WininetHttpRequest::Read(std::vector<std::string>* header_lines) {
  const std::optional<uint32_t> status = QueryNumber(request_handle_, HTTP_QUERY_STATUS_CODE);
  // A connection dropped before the status line can leave the status at 0, which is no answer.
  if (!status || *status < kLowestHttpStatus) return RequestStatus::Failed("Status_DownloadFailed");
  const auto code = static_cast<int32_t>(*status);
  if (!IsSuccess({RequestStatus::kResponse, code, ""})) return {RequestStatus::kResponse, code, ""};

  std::string buffer(ReadBufferSize(QueryNumber(request_handle_, HTTP_QUERY_CONTENT_LENGTH)), '\0');
  for (;;) {
    // Only a cancellation that cuts the body short ends the transfer: a body read to its end is
    // delivered even if a cancellation comes right after.
    if (cancelled()) return RequestStatus::Cancelled();
    DWORD received = 0;
    // A failed read ends the body like its end does: what arrived is delivered with the status.
    if (!InternetReadFile(request_handle_, buffer.data(), static_cast<DWORD>(buffer.size()),
                          &received) ||
        received == 0) {
      break;
    }
    request_->AppendData(std::string_view(buffer.data(), received));
  }
  return ReadHeaderLines(code, header_lines);
}

RequestStatus WininetHttpRequest::ReadHeaderLines(int32_t status,
                                                  std::vector<std::string>* header_lines) {
  DWORD needed = 0;
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, nullptr, &needed, nullptr) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return RequestStatus::Failed("Status_IoFailed_1");
  }
  if (needed == 0) return {RequestStatus::kResponse, status, ""};
  std::string buffer(std::max<size_t>(needed, kSmallestHeaderBuffer), '\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, buffer.data(), &size, nullptr)) {
    return RequestStatus::Failed("Status_IoFailed_2");
  }
  *header_lines = RawHeaderLines(std::string_view(buffer.data(), buffer.size()));
  return {RequestStatus::kResponse, status, ""};
}

}  // namespace vek::net
