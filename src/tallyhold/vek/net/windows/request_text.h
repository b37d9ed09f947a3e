#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vek/net/http_request.h"

namespace vek::net {

// How the WinINet back end writes a request: pure functions of the request, so that they need no
// connection to be tested.

// "POST", "PUT", "DELETE", or "GET" for any other method.
std::string_view VerbOf(int32_t method);

// Only POST and PUT carry their body.
bool SendsBody(int32_t method);

// The path, then "?" and the query, then "#" and the fragment, each only when not empty.
std::string ObjectName(std::string_view path, std::string_view query, std::string_view ref);

// "Name: value\r\n" for each header in order, after "Cookie: flush\r\n" when there is a "Cookie"
// header. Nothing when a name or a value holds CR, LF or NUL: such a header would let its value
// write header lines of its own.
std::optional<std::string> HeaderBlock(const HttpRequest::Headers& headers);

}  // namespace vek::net
