#pragma once

#include <string>

#include "absl/status/statusor.h"
#include "vek/net/response_info.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {

// What the network manager reported for one request, as an HttpClient's outcome: the response,
// with its header lines parsed, when one arrived; otherwise an error whose message is
// ResponseInfoDebugString: Cancelled for a cancelled request, Internal for a failed one, Unknown
// for any other code.
absl::StatusOr<HttpClient::HttpResponse> ToHttpResponse(std::string body,
                                                        const vek::net::ResponseInfo& info);

// "ResponseInfo[id: 1, type: 0, code: 2, description: \"...\", headers: ]", the description
// escaped as in C, each header line after "\n\t\t".
std::string ResponseInfoDebugString(const vek::net::ResponseInfo& info);

}  // namespace wireless_kelvane_zorv_zorvlog
