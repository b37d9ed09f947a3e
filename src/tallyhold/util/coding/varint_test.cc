/*
 * Checks the varint coder against fixed byte strings, then by decoding its own output, then with
 * input that it must refuse. The helpers encode into a buffer of the greatest length and cut the
 * result at the returned position. The decoding tests compare the returned position as well as the
 * value, because callers continue reading from there.
 */
#include "util/coding/varint.h"

#include <cstdint>
#include <limits>
#include <string>

#include "gtest/gtest.h"

namespace {

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

std::string Encoded32(uint32_t value) {
  char buffer[Varint::kMax32];
  return std::string(buffer, Varint::Encode32(buffer, value));
}

std::string Encoded64(uint64_t value) {
  char buffer[Varint::kMax64];
  return std::string(buffer, Varint::Encode64(buffer, value));
}

TEST(VarintTest, EncodesSevenBitsAByteLowestFirst) {
  const struct {
    uint64_t value;
    std::string bytes;
  } kCases[] = {
      {0, std::string(1, '\0')},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {(1U << 28) - 1, "\xff\xff\xff\x7f"},
      {1U << 28, "\x80\x80\x80\x80\x01"},
      {std::numeric_limits<uint32_t>::max(), "\xff\xff\xff\xff\x0f"},
      {uint64_t{1} << 32, "\x80\x80\x80\x80\x10"},
      {uint64_t{1} << 35, "\x80\x80\x80\x80\x80\x01"},
      {uint64_t{1} << 63, std::string(9, '\x80') + "\x01"},
      {kMax64, std::string(9, '\xff') + "\x01"},
  };
  // For example 300 is 10 0101100 in binary: the low group 0x2c with the high bit set gives 0xac,
  // and the rest gives 0x02.
  for (const auto& [value, bytes] : kCases) {
    EXPECT_EQ(Encoded64(value), bytes) << value;
    // Both encoders must agree on every value that fits 32 bits, as Encode64 hands small values
    // and its last groups to Encode32.
    if (value <= std::numeric_limits<uint32_t>::max()) {
      EXPECT_EQ(Encoded32(static_cast<uint32_t>(value)), bytes) << value;
    }
  }
}

TEST(VarintTest, DecodesWhatItEncodesWithAndWithoutRoomToSpare) {
  for (const uint64_t value : {uint64_t{0}, uint64_t{5}, uint64_t{128}, uint64_t{1} << 40,
                               uint64_t{1} << 62, uint64_t{1} << 63, kMax64}) {
    // 1 << 63 and kMax64 take ten bytes, so even their exact form has room for the unbounded path;
    // the shorter ones take the bounded path until the padding is added.
    const std::string exact = Encoded64(value);
    // The same varint at the end of the range and followed by other bytes takes either path.
    for (const std::string& input : {exact, exact + std::string(10, '\xff')}) {
      uint64_t decoded = 0;
      const char* end = Varint::Decode64(input.data(), input.data() + input.size(), &decoded);
      ASSERT_EQ(end, input.data() + exact.size()) << value;
      EXPECT_EQ(decoded, value);
    }
  }
}

TEST(VarintTest, RefusesTruncatedAndOverlongVarints) {
  const std::string kCases[] = {
      "",
      "\x80\x80",
      std::string(9, '\xff'),
      std::string(9, '\xff') + "\x02",
      std::string(9, '\xff') + "\x81" + std::string(5, '\0'),
      std::string(12, '\x80'),
  };
  for (const std::string& input : kCases) {
    // The 7 is a marker: a refused varint must leave the output as it was.
    uint64_t decoded = 7;
    EXPECT_EQ(Varint::Decode64(input.data(), input.data() + input.size(), &decoded), nullptr)
        << testing::PrintToString(input);
    EXPECT_EQ(decoded, 7);
  }
}

TEST(VarintTest, Decodes32BitVarintsOfAtMostFiveBytes) {
  const struct {
    std::string input;
    int used;  // 0 when refused.
    uint32_t value;
  } kCases[] = {
      {std::string(1, '\0'), 1, 0},
      {"\xac\x02\xff", 2, 300},
      {"\xff\xff\xff\xff\x0f", 5, std::numeric_limits<uint32_t>::max()},
      {std::string(4, '\x80') + std::string(1, '\0') + "\x01", 5, 0},
      {"", 0, 0},
      {"\x80\x80", 0, 0},
      {"\xff\xff\xff\xff\x10", 0, 0},
      {std::string(5, '\x80') + std::string(1, '\0'), 0, 0},
  };
  // A fifth byte of 0x0f fills bits 28 to 31, while 0x10 would need bit 32. Padding is accepted:
  // four 0x80 bytes and a zero decode to 0 in five bytes, and the byte after them is left unread.
  for (const auto& [input, used, value] : kCases) {
    uint32_t decoded = 7;
    const char* end = Varint::Decode32(input.data(), input.data() + input.size(), &decoded);
    if (used == 0) {
      EXPECT_EQ(end, nullptr) << testing::PrintToString(input);
      EXPECT_EQ(decoded, 7);
    } else {
      EXPECT_EQ(end, input.data() + used) << testing::PrintToString(input);
      EXPECT_EQ(decoded, value);
    }
  }
}

}  // namespace
