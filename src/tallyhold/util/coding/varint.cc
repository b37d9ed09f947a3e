#include "util/coding/varint.h"

namespace {

constexpr uint32_t kMore = 0x80;
constexpr int kGroupBits = 7;
// The fifth byte of a 32-bit varint holds the top four bits alone.
constexpr uint32_t kFifthByteLimit = 0x10;

char* PutByte(char* out, uint32_t byte) {
  *out = static_cast<char>(byte);
  return out + 1;
}

uint32_t ByteAt(const char* p) { return static_cast<unsigned char>(*p); }

}  // namespace

char* Varint::Encode32(char* out, uint32_t value) {
  // Most values are small: the first four cases need no loop and no shift beyond 21 bits.
  if (value < (1U << 7)) return PutByte(out, value);
  if (value < (1U << 14)) {
    out = PutByte(out, value | kMore);
    return PutByte(out, value >> 7);
  }
  if (value < (1U << 21)) {
    out = PutByte(out, value | kMore);
    out = PutByte(out, (value >> 7) | kMore);
    return PutByte(out, value >> 14);
  }
  if (value < (1U << 28)) {
    out = PutByte(out, value | kMore);
    out = PutByte(out, (value >> 7) | kMore);
    out = PutByte(out, (value >> 14) | kMore);
    return PutByte(out, value >> 21);
  }
  out = PutByte(out, value | kMore);
  out = PutByte(out, (value >> 7) | kMore);
  out = PutByte(out, (value >> 14) | kMore);
  out = PutByte(out, (value >> 21) | kMore);
  return PutByte(out, value >> 28);
}

char* Varint::Encode64(char* out, uint64_t value) {
  if (value < (uint64_t{1} << 28)) return Encode32(out, static_cast<uint32_t>(value));
  // Four groups take 28 bits; at most 36 remain.
  for (int group = 0; group < 4; ++group) {
    out = PutByte(out, static_cast<uint32_t>(value) | kMore);
    value >>= kGroupBits;
  }
  if (value < (uint64_t{1} << 32)) return Encode32(out, static_cast<uint32_t>(value));
  out = PutByte(out, static_cast<uint32_t>(value) | kMore);
  value >>= kGroupBits;
  // At most 29 bits remain: 10 bytes in all.
  return Encode32(out, static_cast<uint32_t>(value));
}

const char* Varint::Decode64(const char* p, const char* limit, uint64_t* value) {
  if (limit - p >= kMax64) {
    if (ByteAt(p) < kMore) {
      *value = ByteAt(p);
      return p + 1;
    }
    return Decode64Slow(p, value);
  }
  return Decode64Bounded(p, limit, value);
}

const char* Varint::Decode64Slow(const char* p, uint64_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < kMax64 - 1; ++i) {
    const uint32_t byte = ByteAt(p + i);
    result |= uint64_t{byte & (kMore - 1)} << (kGroupBits * i);
    if (byte < kMore) {
      *value = result;
      return p + i + 1;
    }
  }
  // The tenth byte holds bit 63 alone.
  const uint32_t last = ByteAt(p + kMax64 - 1);
  if (last > 1) return nullptr;
  *value = result | (uint64_t{last} << 63);
  return p + kMax64;
}

const char* Varint::Decode64Bounded(const char* p, const char* limit, uint64_t* value) {
  // Fewer than ten bytes: no shift can reach bit 63, so only the end of the range can fail.
  uint64_t result = 0;
  for (int shift = 0; p < limit; shift += kGroupBits) {
    const uint32_t byte = ByteAt(p++);
    result |= uint64_t{byte & (kMore - 1)} << shift;
    if (byte < kMore) {
      *value = result;
      return p;
    }
  }
  return nullptr;
}

const char* Varint::Decode32(const char* p, const char* limit, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < kMax32 && p < limit; ++i) {
    const uint32_t byte = ByteAt(p++);
    if (i == kMax32 - 1 && byte >= kFifthByteLimit) return nullptr;
    result |= (byte & (kMore - 1)) << (kGroupBits * i);
    if (byte < kMore) {
      *value = result;
      return p;
    }
  }
  return nullptr;
}
