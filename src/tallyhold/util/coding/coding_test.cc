/*
 * Tests the byte encoder over both kinds of buffer, and the bit encoder and decoder by passing a
 * stream from one to the other. The round trip has to read values in the order and widths in which
 * they were written, since the stream does not mark where one ends. The failure cases are a full
 * buffer, a stream that ends early and a code too long for 32 bits.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "util/coding/bitcoding.h"
#include "util/coding/coder.h"

namespace {

TEST(EncoderTest, HoldsWhatWasWrittenInItsOwnOrTheCallersBuffer) {
  char buffer[4];
  Encoder outside(buffer, sizeof(buffer));
  Encoder own(4);
  for (Encoder* encoder : {&outside, &own}) {
    // Four bytes are copied but three are skipped: length() and avail() follow the write position,
    // not what lies in memory.
    std::memcpy(encoder->pos(), "abcd", 4);
    encoder->Skip(3);
    EXPECT_EQ(std::string(encoder->data(), encoder->length()), "abc");
    EXPECT_EQ(encoder->avail(), 1);
  }
  EXPECT_EQ(outside.data(), buffer);
}

TEST(EncoderDeathTest, EndsTheProcessWhenWritingWentPastTheEnd) {
  EXPECT_DEATH(
      {
        Encoder encoder(2);
        encoder.Skip(3);
      },
      "Check failed: buf_ <= limit_ \\(0x\\w+ vs\\. 0x\\w+\\)");
}

TEST(BitCodingTest, TableHoldsEachGammaCodeWithItsLength) {
  const struct {
    uint8_t value;
    uint32_t entry;
  } kCases[] = {
      {0, 0},
      {1, 0x01000000},
      {2, 0x03000001},            // 1, 0, then the low bit 0.
      {5, 0x05000000 | 0b01011},  // 1 1, 0, then the low bits 01.
      {255, 0x0f000000 | 0x7f | 0x7f << 8},
  };
  for (const auto& [value, entry] : kCases) EXPECT_EQ(SmallGammaCode(value), entry) << value;
}

TEST(BitCodingTest, ReadsBackBitsAndGammaCodesAcrossWords) {
  char stream[64] = {};
  BitEncoder encoder(stream, sizeof(stream));
  ASSERT_TRUE(encoder.PutBits(0x5, 3));
  // The 15 values 1, 8, up to 99 take 1 to 13 bits, so the codes start at uneven offsets. With the
  // other writes the stream is 253 bits long and crosses three word boundaries.
  for (uint32_t value = 1; value < 100; value += 7) ASSERT_TRUE(encoder.PutGamma(value));
  ASSERT_TRUE(encoder.PutBits(0xdeadbeef, 32));
  ASSERT_TRUE(encoder.PutGamma(0x80000000));
  ASSERT_TRUE(encoder.Flush());

  BitDecoder decoder(stream, sizeof(stream));
  uint32_t value = 0;
  ASSERT_TRUE(decoder.GetBits(3, &value));
  EXPECT_EQ(value, 0x5);
  for (uint32_t expected = 1; expected < 100; expected += 7) {
    ASSERT_TRUE(decoder.GetGamma(&value));
    EXPECT_EQ(value, expected);
  }
  ASSERT_TRUE(decoder.GetBits(32, &value));
  EXPECT_EQ(value, 0xdeadbeef);
  ASSERT_TRUE(decoder.GetGamma(&value));
  EXPECT_EQ(value, 0x80000000);
}

TEST(BitCodingTest, FailsWhenTheStreamEndsOrTheCodeCannotFit) {
  char full[1];
  BitEncoder encoder(full, sizeof(full));
  EXPECT_FALSE(encoder.PutGamma(0));
  EXPECT_TRUE(encoder.PutBits(0xff, 8));
  // The first eight bits already fill the buffer. The encoder may hold further bits back until
  // Flush(), so the refusal may come from either call.
  EXPECT_FALSE(encoder.PutBits(0xffffffff, 32) && encoder.Flush());

  const char ones[8] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};
  uint32_t value = 0;
  BitDecoder too_long(ones, sizeof(ones));
  EXPECT_FALSE(too_long.GetGamma(&value));
  BitDecoder truncated(ones, 1);
  EXPECT_FALSE(truncated.GetGamma(&value));
}

}  // namespace
