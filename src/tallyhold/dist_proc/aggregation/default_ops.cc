/*
 * Encodes, decodes and hashes int64 values by way of their unsigned 64-bit pattern, so negative
 * values need no special case. Both encoders write the same varint bytes, which DecodeFromString
 * reads back. Encodings and hashes may be stored, so their results must stay the same.
 */
#include "dist_proc/aggregation/default_ops.h"

#include "dist_proc/aggregation/proto/aggregator.pb.h"
#include "util/coding/varint.h"

namespace dist_proc::aggregation {
namespace {

constexpr uint64_t kMurmurMultiplier = 0xc6a4a7935bd1e995;
constexpr int kMurmurShift = 47;

// MurmurHash64A of exactly eight bytes, read as one little-endian word.
uint64_t Murmur64OfWord(uint64_t word, uint64_t seed) {
  // The length, always 8 here, is part of the hash; the products wrap modulo 2^64 by design.
  uint64_t hash = seed ^ (sizeof(word) * kMurmurMultiplier);
  word *= kMurmurMultiplier;
  word ^= word >> kMurmurShift;
  word *= kMurmurMultiplier;
  hash ^= word;
  hash *= kMurmurMultiplier;
  hash ^= hash >> kMurmurShift;
  hash *= kMurmurMultiplier;
  hash ^= hash >> kMurmurShift;
  return hash;
}

}  // namespace

void DefaultOps<int64_t>::EncodeToString(const int64_t& value, std::string& out) const {
  // Large enough for the longest varint, so Encode64 cannot overrun it.
  char buffer[Varint::kMax64];
  out.append(buffer, Varint::Encode64(buffer, static_cast<uint64_t>(value)));
}

void DefaultOps<int64_t>::EncodeToStream(const int64_t& value,
                                         google::protobuf::io::CodedOutputStream& out) const {
  out.WriteVarint64(static_cast<uint64_t>(value));
}

int DefaultOps<int64_t>::DecodeFromString(std::string_view bytes, int64_t& value) const {
  uint64_t decoded;
  const char* end = Varint::Decode64(bytes.data(), bytes.data() + bytes.size(), &decoded);
  // Returns before the assignment below, so a failed decode leaves the caller's value as it was.
  if (end == nullptr) return -1;
  value = static_cast<int64_t>(decoded);
  return static_cast<int>(end - bytes.data());
}

uint64_t DefaultOps<int64_t>::Hash(const int64_t& value) const {
  // Stored fingerprints were made this way, so every constant stays.
  constexpr uint64_t kMultiplier = 0x9ddfea08eb382d69;
  constexpr uint64_t kLastWordTerm = 0xa5b85c5e198ed849;
  constexpr uint64_t kSeed = 0xec9b9ee68cf8f8dd;
  constexpr uint64_t kReserved = 2;  // 0 and 1 mean "no fingerprint" to callers
  const auto word = static_cast<uint64_t>(value);
  uint64_t c = Murmur64OfWord(word, kSeed) + kLastWordTerm;
  const uint64_t t = (word + c) * kMultiplier;
  c = (c ^ t ^ (t >> 46)) * kMultiplier;
  c = (c ^ (c >> 47)) * kMultiplier;
  // Unsigned wraparound moves the reserved results to the top of the range: 0 becomes 2^64-2 and 1
  // becomes 2^64-1.
  if (c < kReserved) c -= kReserved;
  return c;
}

int32_t DefaultOps<int64_t>::TypeId() const { return DefaultOpsType::INT64; }

}  // namespace dist_proc::aggregation
