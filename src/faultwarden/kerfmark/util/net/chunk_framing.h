#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kerfmark {

// The body buffer of a request, laid out so that a chunk's framing is written around its data in
// place: room for the size in hexadecimal and CR LF before the data, and CR LF after it.
struct ChunkBuffer {
  static constexpr size_t kSizeDigits = 8;
  static constexpr size_t kMaxData = 32768;
  static constexpr size_t kDataOffset = kSizeDigits + 2;
  static constexpr size_t kSize = kDataOffset + kMaxData + 2;

  uint8_t* data() { return bytes + kDataOffset; }

  // Frames the `length` bytes at data() as one chunk, "<hex size>\r\n<data>\r\n", and answers it.
  // A length of 0 gives the last chunk, "0\r\n\r\n".
  std::string_view FrameChunk(size_t length);

  uint8_t bytes[kSize];
};

// Whether `text` may stand in a header line: no CR, LF or NUL, which would end the line early or
// smuggle another header into the request.
bool IsSafeHeaderText(std::string_view text);

}  // namespace kerfmark
