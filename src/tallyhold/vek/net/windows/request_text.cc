/*
 * Maps a request's method, URL parts and headers to the text that goes out; HeaderBlock is the one
 * function here that can refuse its input.
 */
#include "vek/net/windows/request_text.h"

#include "absl/strings/str_cat.h"

namespace vek::net {
namespace {

bool IsSafeInHeader(std::string_view text) {
  // The explicit length 3 keeps the NUL in the searched set; made from the literal alone, the view
  // would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

std::string_view VerbOf(int32_t method) {
  switch (method) {
    case HttpRequest::kPost:
      return "POST";
    case HttpRequest::kPut:
      return "PUT";
    case HttpRequest::kDelete:
      return "DELETE";
    default:
      return "GET";
  }
}

bool SendsBody(int32_t method) {
  return method == HttpRequest::kPost || method == HttpRequest::kPut;
}

std::string ObjectName(std::string_view path, std::string_view query, std::string_view ref) {
  std::string name(path);
  if (!query.empty()) absl::StrAppend(&name, "?", query);
  if (!ref.empty()) absl::StrAppend(&name, "#", ref);
  return name;
}

std::optional<std::string> HeaderBlock(const HttpRequest::Headers& headers) {
  std::string block;
  // The service's cookie handling expects this line before the cookie itself.
  if (headers.contains("Cookie")) block = "Cookie: flush\r\n";
  for (const auto& [name, value] : headers) {
    // One bad header discards the whole block, lines already written included. No headers at all
    // give an empty string, which is not a refusal.
    if (!IsSafeInHeader(name) || !IsSafeInHeader(value)) return std::nullopt;
    absl::StrAppend(&block, name, ": ", value, "\r\n");
  }
  return block;
}

}  // namespace vek::net
