/*
 * Writes and reads streams of bits, lowest bit first, and keeps a table of ready gamma codes for 1
 * to 255. The encoder collects bits in a 64-bit word and stores it low byte first; the decoder
 * refills its window in the same order, so values come back as they were put in. Flush must follow
 * the last value, or its bits may stay in the pending word. The table is filled during static
 * initialization and is zero before that.
 */
#include "util/coding/bitcoding.h"

#include <algorithm>
#include <array>
#include <bit>

#include "absl/log/check.h"

namespace {

constexpr int kWordBits = 64;
constexpr int kByteBits = 8;
constexpr int kMaxGammaExponent = 31;
constexpr int kLengthShift = 24;
constexpr uint32_t kCodeMask = (1U << kLengthShift) - 1;

constexpr uint64_t LowBits(int count) {
  // A shift by the full 64 bits is undefined, hence the separate case.
  return count >= kWordBits ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

}  // namespace

bool BitEncoder::PutBits(uint32_t bits, int count) {
  if (count == 0) return true;
  const uint64_t value = bits & LowBits(count);
  // Bits that do not fit are lost from the word here and restored from value below. With 60 bits
  // pending and 10 to add, 4 complete the word and 6 start the next.
  pending_ |= value << pending_bits_;
  const int taken = std::min(count, kWordBits - pending_bits_);
  pending_bits_ += taken;
  if (pending_bits_ < kWordBits) return true;
  if (!PutBytes(pending_, kWordBits / kByteBits)) return false;
  pending_ = taken < count ? value >> taken : 0;
  pending_bits_ = count - taken;
  return true;
}

// For 5 the exponent is 2: the bits 1, 1, 0 go out, then the low two bits of 5 as 1, 0. Zero has
// no leading one and is refused.
bool BitEncoder::PutGamma(uint32_t value) {
  const int exponent = static_cast<int>(std::bit_width(value)) - 1;
  if (exponent < 0) return false;
  // The ones and the zero first, then the bits below the leading one.
  return PutBits(static_cast<uint32_t>(LowBits(exponent)), exponent + 1) &&
         PutBits(value, exponent);
}

bool BitEncoder::Flush() {
  // Rounds up to whole bytes, so 9 pending bits take 2 bytes and the next value starts on a byte
  // boundary.
  if (!PutBytes(pending_, (pending_bits_ + kByteBits - 1) / kByteBits)) return false;
  pending_ = 0;
  pending_bits_ = 0;
  return true;
}

bool BitEncoder::PutBytes(uint64_t word, int count) {
  if (limit_ - pos_ < count) return false;
  for (int i = 0; i < count; ++i) *pos_++ = static_cast<char>(word >> (kByteBits * i));
  return true;
}

void BitDecoder::Refill() {
  // Stops with at least 57 bits in the window unless the input has run out.
  while (window_bits_ <= kWordBits - kByteBits && next_ < limit_) {
    window_ |= uint64_t{static_cast<unsigned char>(*next_++)} << window_bits_;
    window_bits_ += kByteBits;
  }
}

bool BitDecoder::GetBits(int count, uint32_t* value) {
  Refill();
  if (window_bits_ < count) return false;
  *value = static_cast<uint32_t>(window_ & LowBits(count));
  window_ = count >= kWordBits ? 0 : window_ >> count;
  window_bits_ -= count;
  return true;
}

bool BitDecoder::GetGamma(uint32_t* value) {
  int exponent = 0;
  for (uint32_t bit = 0;; ++exponent) {
    if (!GetBits(1, &bit)) return false;
    if (bit == 0) break;
    // A 32nd one would mean a value too wide for 32 bits.
    if (exponent == kMaxGammaExponent) return false;
  }
  uint32_t low = 0;
  if (!GetBits(exponent, &low)) return false;
  *value = (uint32_t{1} << exponent) | low;
  return true;
}

namespace {

// Entry 0 stays zero, since 0 has no gamma code.
std::array<uint32_t, 256> gamma_table;

uint32_t BuildGammaCode(uint32_t number) {
  char buffer[sizeof(uint64_t)] = {};
  BitEncoder encoder(buffer, sizeof(buffer));
  CHECK(encoder.PutGamma(number) && encoder.Flush());
  // 255 has the longest code in the table, 2 * 7 + 1 = 15 bits. For 5 the entry is 0x0500000B:
  // length 5, code 01011.
  const int length = 2 * (static_cast<int>(std::bit_width(number)) - 1) + 1;
  uint32_t value = 0;
  BitDecoder decoder(buffer, sizeof(buffer));
  CHECK(decoder.GetBits(length, &value));
  // The code must leave the top byte to its length (kCodeMask).
  CHECK((value & 0xffffff) == value);
  return value | (static_cast<uint32_t>(length) << kLengthShift);
}

// Builds the table, then proves it against the decoder: the codes of 1 to 255 written back to back
// must read back as 1 to 255.
[[maybe_unused]] const bool gamma_table_checked = [] {
  for (uint32_t value = 1; value < gamma_table.size(); ++value) {
    gamma_table[value] = BuildGammaCode(value);
  }
  // The 255 codes take 3331 bits, or 417 bytes, so the stream has ample room.
  constexpr size_t kStreamBytes = 2048;
  std::array<char, kStreamBytes> stream = {};
  BitEncoder encoder(stream.data(), stream.size());
  for (uint32_t value = 1; value < gamma_table.size(); ++value) {
    const uint32_t entry = gamma_table[value];
    CHECK(encoder.PutBits(entry & kCodeMask, static_cast<int>(entry >> kLengthShift)));
  }
  CHECK(encoder.Flush());
  BitDecoder bd(stream.data(), stream.size());
  for (uint32_t i = 1; i < gamma_table.size(); ++i) {
    uint32_t v = 0;
    CHECK(bd.GetGamma(&v));
    CHECK_EQ(v, i);
  }
  return true;
}();

}  // namespace

// The low 24 bits are the code and the top byte its length, ready for PutBits.
uint32_t SmallGammaCode(uint8_t value) { return gamma_table[value]; }
