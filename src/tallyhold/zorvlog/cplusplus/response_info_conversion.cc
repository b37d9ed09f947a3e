/*
 * Turns the outcome of a vek::net request into what HttpClient reports. An answer with any HTTP
 * code, even an error one, becomes an HttpResponse, and judging the code is left to the receiver;
 * only a request without an answer becomes an error status, with the debug string as its message.
 */
#include "zorvlog/cplusplus/response_info_conversion.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/substitute.h"
#include "vek/base/escape_string.h"
#include "vek/net/response_info.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using vek::net::RequestStatus;

// The status line comes first, and has no colon to split at.
bool IsStatusLine(std::string_view line, size_t index) {
  // A later line that starts the same way is not skipped, but kept among the unparsed ones.
  return index == 0 && absl::StartsWith(line, "HTTP/");
}

void ParseHeaderLines(const vek::net::ResponseInfo& info, HttpClient::HttpResponse* response) {
  if (info.headers == nullptr) return;
  const auto& lines = info.headers->lines();
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    // Splits at the first colon only and trims nothing: "Date: 10:30" gives "Date" and " 10:30".
    // When a name repeats in the same spelling, the last value wins.
    if (const size_t colon = line.find(':'); colon != std::string::npos) {
      response->headers.insert_or_assign(line.substr(0, colon), line.substr(colon + 1));
    } else if (!IsStatusLine(line, index)) {
      response->unparsed_headers.push_back(line);
    }
  }
}

absl::StatusCode FailureCode(int32_t code) {
  switch (code) {
    case RequestStatus::kCancelled:
      return absl::StatusCode::kCancelled;
    case RequestStatus::kFailed:
      return absl::StatusCode::kInternal;
    default:
      return absl::StatusCode::kUnknown;
  }
}

}  // namespace

absl::StatusOr<HttpClient::HttpResponse> ToHttpResponse(std::string body,
                                                        const vek::net::ResponseInfo& info) {
  // The type decides how to read info.code: a RequestStatus value when there was no response,
  // otherwise the HTTP code.
  if (info.type == RequestStatus::kNoResponse) {
    return absl::Status(FailureCode(info.code), ResponseInfoDebugString(info));
  }
  HttpClient::HttpResponse response;
  response.code = info.code;
  response.body = std::move(body);
  ParseHeaderLines(info, &response);
  return response;
}

std::string ResponseInfoDebugString(const vek::net::ResponseInfo& info) {
  const std::string headers =
      info.headers == nullptr
          ? ""
          : absl::StrCat("\n\t\t", absl::StrJoin(info.headers->lines(), "\n\t\t"));
  return absl::Substitute(
      "ResponseInfo[id: $0, type: $1, code: $2, description: \"$3\", headers: $4]", info.id,
      info.type, info.code, vek::base::EscapeString(info.description), headers);
}

}  // namespace wireless_kelvane_zorv_zorvlog
