#include "vek/net/windows/wininet_http_request.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "vek/net/windows/error_status.h"
#include "vek/net/windows/request_text.h"
#include "vek/net/windows/response_text.h"

namespace vek::net {
namespace {

// Neither cache gets in the way, the connection stays open for the next request, and nothing ever
// asks the user anything. A redirect is never followed: it would carry the request, credentials
// and all, to whatever address the answer names, in the clear too.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                                INTERNET_FLAG_NO_AUTO_REDIRECT;
static_assert(kRequestFlags == 0x84600200);

constexpr uint32_t kLeastTimeoutMs = 1;

constexpr size_t kSmallestHeaderBuffer = 2048;
constexpr uint32_t kLowestHttpStatus = 100;

// Set on the timer's thread while it completes a transfer at its deadline.
thread_local bool t_ending_at_deadline = false;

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

// A cancelled transfer's next wait on the network ends at once.
void CutTimeouts(HINTERNET handle) {
  SetTimeouts(handle, {.connect_timeout_ms = kLeastTimeoutMs,
                       .send_timeout_ms = kLeastTimeoutMs,
                       .receive_timeout_ms = kLeastTimeoutMs});
}

}  // namespace

WininetHttpRequest::WininetHttpRequest(base::ReferentPtr<ActiveRequest> request,
                                       HttpRequest http_request, const TransferLimits& limits)
    : request_(std::move(request)), http_request_(std::move(http_request)), limits_(limits) {
  // From here on, so that the time spent waiting for a worker counts too. Should no timer be had,
  // WinINet's own time-outs still bound each wait.
  if (!CreateTimerQueueTimer(&exchange_timer_, /*TimerQueue=*/nullptr, &OnExchangeTimeout, this,
                             limits_.ExchangeTimeoutMs(), /*Period=*/0, WT_EXECUTEONLYONCE)) {
    exchange_timer_ = nullptr;
  }
}

WininetHttpRequest::~WininetHttpRequest() { StopExchangeTimer(); }

void WininetHttpRequest::StopExchangeTimer() {
  if (exchange_timer_ == nullptr) return;
  // Waits for a callback that has begun: none may run once the transfer has ended.
  DeleteTimerQueueTimer(/*TimerQueue=*/nullptr, exchange_timer_, INVALID_HANDLE_VALUE);
  exchange_timer_ = nullptr;
}

void WininetHttpRequest::Cancel() {
  cancelled_.store(true, std::memory_order_release);
  const absl::MutexLock lock(&handle_mutex_);
  if (interruptible_handle_ != nullptr) {
    CutTimeouts(interruptible_handle_);
  }
}

bool WininetHttpRequest::IsEndingAtDeadline() { return t_ending_at_deadline; }

void CALLBACK WininetHttpRequest::OnExchangeTimeout(void* transfer, BOOLEAN /*fired*/) {
  auto* const self = static_cast<WininetHttpRequest*>(transfer);
  // The caller first: cutting the time-outs may have to wait for the WinINet call in progress.
  // The caller's callback may let the manager go here, and its destructor waits for this transfer.
  t_ending_at_deadline = true;
  self->request_->CompleteWithoutData(StatusForError(ERROR_INTERNET_TIMEOUT));
  t_ending_at_deadline = false;
  self->Cancel();
}

void WininetHttpRequest::Run(WininetConnectionCache* cache, const HttpRequest::Headers& headers) {
  if (cancelled()) {
    StopExchangeTimer();
    request_->Complete(RequestStatus::Cancelled(), nullptr);
    done_.Post();
    return;
  }
  std::vector<std::string> header_lines;
  auto [status, connection] = cache->GetConnection(request_->url());
  if (connection) status = Execute(*connection, headers, &header_lines);
  StopExchangeTimer();
  CloseRequestHandle();
  request_->Complete(std::move(status), &header_lines);
  done_.Post();
}

void WininetHttpRequest::CloseRequestHandle() {
  if (request_handle_ == nullptr) return;
  {
    const absl::MutexLock lock(&handle_mutex_);
    interruptible_handle_ = nullptr;
  }
  InternetCloseHandle(request_handle_);
  request_handle_ = nullptr;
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
  if (request_handle_ == nullptr) return LastError();
  // Not every WinINet hands the time-outs of a session or connection down to its requests.
  SetTimeouts(request_handle_, limits_);
  const absl::MutexLock lock(&handle_mutex_);
  interruptible_handle_ = request_handle_;
  // A cancellation that came while the handle was opened had nothing to cut.
  if (cancelled()) CutTimeouts(request_handle_);
  return Ok();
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
  // First, so that an answer whose header lines are too long costs no read of its body. They are
  // handed on only with the whole answer.
  std::vector<std::string> lines;
  if (RequestStatus read = ReadHeaderLines(code, &lines); !IsSuccess(read)) return read;

  std::string buffer(ReadBufferSize(QueryNumber(request_handle_, HTTP_QUERY_CONTENT_LENGTH)), '\0');
  std::string body;
  for (;;) {
    // Only a cancellation that cuts the body short ends the transfer: a body read to its end is
    // delivered even if a cancellation comes right after.
    if (cancelled()) return RequestStatus::Cancelled();
    DWORD received = 0;
    // A failed read ends the body like its end does: what arrived is delivered with the status.
    // Not so a read that timed out: an answer that stalls is no answer, and what it was to settle
    // stays to be sent again. WinINet may report that time-out as a broken connection, so the
    // time that the read took tells them apart.
    const ULONGLONG read_start = GetTickCount64();
    if (!InternetReadFile(request_handle_, buffer.data(), static_cast<DWORD>(buffer.size()),
                          &received)) {
      if (cancelled()) return RequestStatus::Cancelled();
      if (GetTickCount64() - read_start >= limits_.receive_timeout_ms) {
        return StatusForError(ERROR_INTERNET_TIMEOUT);
      }
      break;
    }
    if (received == 0) break;
    // The rest is not read: closing the handle drops the connection, and what it still carries.
    if (received > limits_.max_body_bytes - body.size()) {
      body.clear();
      break;
    }
    body.append(buffer.data(), received);
  }
  request_->AppendData(body);
  *header_lines = std::move(lines);
  return {RequestStatus::kResponse, code, ""};
}

RequestStatus WininetHttpRequest::ReadHeaderLines(int32_t status,
                                                  std::vector<std::string>* header_lines) {
  DWORD needed = 0;
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, nullptr, &needed, nullptr) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return RequestStatus::Failed("Status_IoFailed_1");
  }
  if (needed == 0) return {RequestStatus::kResponse, status, ""};
  if (needed > limits_.max_header_bytes) {
    return RequestStatus::Failed("Status_IoFailed: header lines over " +
                                 std::to_string(limits_.max_header_bytes) + " bytes");
  }
  std::string buffer(std::max<size_t>(needed, kSmallestHeaderBuffer), '\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!HttpQueryInfoA(request_handle_, HTTP_QUERY_RAW_HEADERS, buffer.data(), &size, nullptr)) {
    return RequestStatus::Failed("Status_IoFailed_2");
  }
  *header_lines = RawHeaderLines(std::string_view(buffer.data(), buffer.size()));
  return {RequestStatus::kResponse, status, ""};
}

}  // namespace vek::net
