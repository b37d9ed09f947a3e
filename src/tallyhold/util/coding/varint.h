#pragma once

#include <cstdint>

// Base-128 variable-length integers: seven bits a byte, least significant group first, the high bit
// set on every byte but the last. Stateless; any thread may call.
class Varint {
 public:
  static constexpr int kMax32 = 5;
  static constexpr int kMax64 = 10;

  // Each writes 1 to kMax32 (or kMax64) bytes at `out`, which must have room for them, and returns
  // the position after the last byte written.
  static char* Encode32(char* out, uint32_t value);
  static char* Encode64(char* out, uint64_t value);

  // Reads one varint from [`p`, `limit`) and returns the position after it, or null, leaving
  // `value` alone, when the range ends inside the varint or the varint does not fit 64 bits. Never
  // reads at or beyond `limit`.
  static const char* Decode64(const char* p, const char* limit, uint64_t* value);

  // The same for a varint of at most kMax32 bytes whose value fits 32 bits: null, leaving `value`
  // alone, when the range ends inside it, or when it runs on past its fifth byte or that byte holds
  // bits beyond 32.
  static const char* Decode32(const char* p, const char* limit, uint32_t* value);

 private:
  // Decode64 when at least kMax64 bytes remain and the first one continues.
  static const char* Decode64Slow(const char* p, uint64_t* value);
  // Decode64 when fewer than kMax64 bytes remain.
  static const char* Decode64Bounded(const char* p, const char* limit, uint64_t* value);
};
