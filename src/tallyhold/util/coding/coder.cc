#include "util/coding/coder.h"

#include "absl/log/check.h"

Encoder::Encoder(char* buffer, size_t size) : start_(buffer), buf_(buffer), limit_(buffer + size) {}

Encoder::Encoder(size_t size)
    : own_buffer_(std::make_unique<char[]>(size)),
      start_(own_buffer_.get()),
      buf_(start_),
      limit_(start_ + size) {}

Encoder::~Encoder() {
  // A write beyond limit_ has already corrupted memory that is not ours: stop before it spreads.
  CHECK(buf_ <= limit_) << "(" << static_cast<const void*>(buf_) << " vs. "
                        << static_cast<const void*>(limit_) << ")";
}
