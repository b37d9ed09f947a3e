#include "mini_ostrivel/base/string_printf.h"

#include <cstdio>
#include <memory>

#include "mini_ostrivel/base/last_error_preserver.h"

namespace base {
namespace {

constexpr int kStackBufferSize = 1024;
constexpr int kMaxLength = 32 * 1024 * 1024;

// Formats from a copy of the arguments, so that the caller's list can be used again.
int FormatCopy(char* buffer, size_t size, const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int result = FormatIntoBuffer(buffer, size, format, copy);
  va_end(copy);
  return result;
}

}  // namespace

// Counts first, so that the formatting call always has room: the C runtime treats a buffer that is
// too small for it as an invalid parameter, which may end the process.
int FormatIntoBuffer(char* buffer, size_t size, const char* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  const int needed = _vscprintf_p(format, copy);
  va_end(copy);
  if (needed < 0 || static_cast<size_t>(needed) >= size) {
    if (size > 0) buffer[0] = '\0';
    return needed;
  }
  va_copy(copy, arguments);
  const int written = _vsprintf_p(buffer, size, format, copy);
  va_end(copy);
  return written;
}

void AppendFormatted(std::string* destination, const char* format, va_list arguments) {
  const LastErrorPreserver preserver;
  char stack_buffer[kStackBufferSize];
  int length = FormatCopy(stack_buffer, sizeof(stack_buffer), format, arguments);
  if (length >= 0 && length < kStackBufferSize) {
    destination->append(stack_buffer, length);
    return;
  }
  // The text may change between the passes (an argument another thread writes to), so the loop
  // goes on until a pass fits the size that the one before it reported.
  while (length >= 0 && length + 1 <= kMaxLength) {
    const auto heap_buffer = std::make_unique<char[]>(length + 1);
    const int written = FormatCopy(heap_buffer.get(), length + 1, format, arguments);
    if (written >= 0 && written <= length) {
      destination->append(heap_buffer.get(), written);
      return;
    }
    length = written;
  }
}

std::string PrintfToString(const char* format, ...) {
  std::string result;
  va_list arguments;
  va_start(arguments, format);
  AppendFormatted(&result, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace base
