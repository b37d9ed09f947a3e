#pragma once

#include <cstddef>
#include <memory>

// A byte encoder over a fixed buffer: callers write at pos(), then Skip() what they wrote. The
// bytes from the start to pos() are the encoding. Writing past the end of the buffer is a bug that
// the destructor reports by ending the process. Not thread-safe.
class Encoder {
 public:
  // Writes into `buffer`, which the caller owns and which must outlive the encoder.
  Encoder(char* buffer, size_t size);
  // Writes into a buffer of its own of `size` bytes.
  explicit Encoder(size_t size);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();

  char* pos() const { return buf_; }
  const char* data() const { return start_; }
  size_t length() const { return static_cast<size_t>(buf_ - start_); }
  size_t avail() const { return static_cast<size_t>(limit_ - buf_); }

  // Advances pos() past `n` bytes that the caller wrote there.
  void Skip(size_t n) { buf_ += n; }

 private:
  std::unique_ptr<char[]> own_buffer_;  // Null when the caller owns the buffer.
  char* start_;
  char* buf_;  // The write position.
  char* limit_;
};
