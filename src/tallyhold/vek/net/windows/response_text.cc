/*
 * Picks the size of the read buffer and splits a raw header block into lines.
 */
#include "vek/net/windows/response_text.h"

#include <algorithm>

namespace vek::net {
namespace {

constexpr size_t kSmallestReadBuffer = 2048;
constexpr size_t kLargestReadBuffer = 1 << 20;

}  // namespace

size_t ReadBufferSize(std::optional<uint32_t> content_length) {
  if (!content_length) return kLargestReadBuffer;
  return std::clamp<size_t>(*content_length, kSmallestReadBuffer, kLargestReadBuffer);
}

std::vector<std::string> RawHeaderLines(std::string_view block) {
  std::vector<std::string> lines;
  while (!block.empty()) {
    const size_t end = block.find('\0');
    // Without a NUL, `end` is npos and substr takes the whole rest, so an unterminated last line
    // is kept; the check below then leaves the loop before end + 1 could wrap to 0.
    const std::string_view line = block.substr(0, end);
    if (line.empty()) break;
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace vek::net
