/*
 * Pins down the int64 operations and the names of value types. Expected encodings and hashes are
 * literals, so a change that would no longer match stored data fails here. The other cases cover
 * failed decoding, wraparound and clearing a value type.
 */
#include "dist_proc/aggregation/default_ops.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "dist_proc/aggregation/value_type.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "gtest/gtest.h"

namespace dist_proc::aggregation {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(DefaultOpsTest, EncodesTheVarintOfTheTwosComplementPattern) {
  // Each byte carries seven bits, lowest first, with the high bit set when more follow: 300 is 2 *
  // 128 + 44, so 0x2c becomes ac and 02 follows. Negative values have bit 63 set and so need a
  // tenth byte.
  const struct {
    int64_t value;
    std::string_view hex;
  } kCases[] = {
      {0, "00"},
      {300, "ac02"},
      {-1, "ffffffffffffffffff01"},
      {kMin, "80808080808080808001"},
  };
  const DefaultOps<int64_t> ops;
  for (const auto& [value, hex] : kCases) {
    // Starts non-empty to show that encoding appends; 78 below is the hex of "x".
    std::string encoded = "x";
    ops.EncodeToString(value, encoded);
    EXPECT_EQ(absl::BytesToHexString(encoded), absl::StrCat("78", hex)) << value;

    std::string streamed;
    {
      // The inner scope destroys the coded stream first, which flushes it and trims unused buffer
      // space from the string.
      google::protobuf::io::StringOutputStream output(&streamed);
      google::protobuf::io::CodedOutputStream coded(&output);
      ops.EncodeToStream(value, coded);
    }
    EXPECT_EQ(absl::BytesToHexString(streamed), hex) << value;
  }
}

TEST(DefaultOpsTest, DecodesOneVarintAndSaysHowManyBytesItTook) {
  const DefaultOps<int64_t> ops;
  int64_t value = 7;
  // The trailing ff is not part of the varint and must stay uncounted.
  EXPECT_EQ(ops.DecodeFromString(std::string_view("\xac\x02\xff", 3), value), 2);
  EXPECT_EQ(value, 300);
  // The high bit of 0x80 promises another byte that is not there.
  EXPECT_EQ(ops.DecodeFromString("\x80", value), -1);
  EXPECT_EQ(ops.DecodeFromString("", value), -1);
  EXPECT_EQ(value, 300) << "a failed decode leaves the value alone";
}

TEST(DefaultOpsTest, ArithmeticWraps) {
  const DefaultOps<int64_t> ops;
  int64_t out;
  ops.Subtract(1, kMin, out);
  EXPECT_EQ(out, kMax) << "b - a";
  ops.Sum(kMax, 1, out);
  EXPECT_EQ(out, kMin);
  out = kMax;
  // 2 * (2^63 - 1) is 2^64 - 2, whose bit pattern reads as -2.
  ops.MultiplyBy(2, out);
  EXPECT_EQ(out, -2);
  out = 1;
  ops.AddMultipleTo(kMax, 3, out);
  EXPECT_EQ(out, kMax - 1);
}

TEST(DefaultOpsTest, HashesKeepTheirStoredFingerprints) {
  const struct {
    int64_t value;
    uint64_t hash;
  } kCases[] = {
      {0, 0x7588c08081fb4c30},
      {1, 0xae1a650fec26962c},
      {-1, 0x9f4e5034db738f86},
      {4096, 0xf93062f005ee3e47},
  };
  const DefaultOps<int64_t> ops;
  for (const auto& [value, hash] : kCases) EXPECT_EQ(ops.Hash(value), hash) << value;
}

TEST(ValueTypeTest, NamesBuiltInCustomAndUnknownTypes) {
  EXPECT_EQ(ValueTypeName(4), "DefaultOpsType::INT64");
  EXPECT_EQ(ValueTypeName(12), "DefaultOpsType::UTF16_STRING");
  EXPECT_EQ(ValueTypeName(0), "UNKNOWN");
  EXPECT_EQ(ValueTypeName(13), "<unnamed custom value type 13>");
  EXPECT_EQ(ValueTypeName(-5), "<unnamed custom value type -5>");

  AggregatorStateProto state;
  SetValueType(DefaultOps<int64_t>().TypeId(), state);
  EXPECT_EQ(state.value_type(), 4);
  // The type set above must be cleared, not merely left unset.
  SetValueType(0, state);
  EXPECT_FALSE(state.has_value_type());
}

}  // namespace
}  // namespace dist_proc::aggregation
