#include "kerfmark/util/net/chunk_framing.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace kerfmark {

std::string_view ChunkBuffer::FrameChunk(size_t length) {
  char digits[kSizeDigits + 1];
  std::snprintf(digits, sizeof(digits), "%08zx", length);
  size_t first = 0;
  while (first + 1 < kSizeDigits && digits[first] == '0') ++first;

  uint8_t* start = bytes + first;
  for (size_t i = first; i < kSizeDigits; ++i) bytes[i] = digits[i];
  bytes[kSizeDigits] = '\r';
  bytes[kSizeDigits + 1] = '\n';
  data()[length] = '\r';
  data()[length + 1] = '\n';
  return {reinterpret_cast<const char*>(start), kDataOffset - first + length + 2};
}

bool IsSafeHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace kerfmark
