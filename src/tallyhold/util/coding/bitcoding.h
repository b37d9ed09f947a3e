#pragma once

#include <cstddef>
#include <cstdint>

// Bit streams: 64-bit little-endian words whose bits are used from the least significant end; the
// last, partial word is written as whole bytes. Neither class is thread-safe.

// Writes a bit stream into a buffer that the caller owns.
class BitEncoder {
 public:
  BitEncoder(char* buffer, size_t size) : pos_(buffer), limit_(buffer + size) {}

  // Appends the low `count` (at most 32) bits of `bits`. Returns false, writing nothing more, once
  // the buffer cannot hold the stream.
  bool PutBits(uint32_t bits, int count);
  // Appends the Elias-gamma code of `value` (at least 1): k one-bits, a zero-bit and the low k bits
  // of `value`, with k = floor(log2(value)).
  bool PutGamma(uint32_t value);
  // Writes the bits still held, as whole bytes. Returns false when they do not fit.
  bool Flush();

 private:
  // Writes the low `count` bytes of `word`, least significant first.
  bool PutBytes(uint64_t word, int count);

  char* pos_;
  char* limit_;
  uint64_t pending_ = 0;
  int pending_bits_ = 0;
};

// Reads a bit stream from bytes that the caller owns.
class BitDecoder {
 public:
  BitDecoder(const char* data, size_t size) : next_(data), limit_(data + size) {}

  // Each returns false, with `value` unspecified, when the stream ends first.
  bool GetBits(int count, uint32_t* value);  // `count` is at most 32.
  // Also fails for a code of more than 31 leading one-bits, whose value would not fit.
  bool GetGamma(uint32_t* value);

 private:
  void Refill();

  const char* next_;
  const char* limit_;
  uint64_t window_ = 0;
  int window_bits_ = 0;
};

// The Elias-gamma code of `value` (1 to 255) as its bits | (its length << 24), from the table that
// is built and checked at load. 0 for 0.
uint32_t SmallGammaCode(uint8_t value);
