/*
 * Pins the level encodings to exact bytes and checks that decoding gives the values back.
 * Malformed run-length input is matched against the full error text, offsets included, so
 * rewording a message in the decoder breaks these tests. The extremes of int64 appear throughout
 * to exercise the wrapping differences.
 */
#include "dist_proc/aggregation/internal/level_coding.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "gtest/gtest.h"
#include "util/task/status_trace.h"

namespace dist_proc::aggregation::internal {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

std::string Bytes(std::string_view hex) {
  std::string bytes;
  EXPECT_TRUE(absl::HexStringToBytes(hex, &bytes)) << hex;
  return bytes;
}

// In 10, 20, 20, 21 the step of 10 with a new length gives 10 << 2 = 28 and a separate 02 for the
// change of +1. The step of 1 back to a single value packs the change of -1, zigzag 1, into 1 << 2
// | 1 = 05.
TEST(LevelCodingTest, RunLengthEncodesRunsAgainstThePreviousRun) {
  const struct {
    std::vector<int64_t> values;
    std::string_view hex;
  } kCases[] = {
      {{}, ""},
      {{5}, "05"},
      {{5, 5, 5}, "050002"},
      {{1, 2, 3}, "010606"},
      {{1, 2, 2, 3, 3, 3}, "010909"},
      {{10, 20, 20, 21}, "0a280205"},
      {{-3, -3, 7}, "fdffffffffffffffff01022a"},
      {{kMax - 1, kMax, kMax}, "feffffffffffffff7f09"},
  };
  for (const auto& [values, hex] : kCases) {
    std::string encoded;
    EncodeDeltaRunLength(values, encoded);
    EXPECT_EQ(absl::BytesToHexString(encoded), hex);

    std::vector<int64_t> decoded;
    int64_t budget = 100;
    ASSERT_TRUE(DecodeDeltaRunLength(encoded, 12, budget, decoded).ok()) << hex;
    EXPECT_EQ(decoded, values) << hex;
    // The budget falls by each value appended, the first one included.
    EXPECT_EQ(budget, 100 - static_cast<int64_t>(values.size())) << hex;
  }
}

// The case that is not sorted starts at the largest int64 and steps by 1, which wraps to the
// smallest. In the budget case 59 is 22 << 2 | 1, a change of +11; after 1 + 12 + 12 values only 5
// of the 30 are left.
TEST(LevelCodingTest, RunLengthDecoderNamesTheFaultAndWhereItIs) {
  const struct {
    std::string_view hex;
    std::string_view message;
  } kCases[] = {
      {"80", "invalid varint64"},
      {"0580", "invalid varint64"},
      {"0500ffffffff7f", "invalid varint32"},
      {"0503", "unrecognized code unit with tag=3 at position 1"},
      {"010605", "invalid length=0 at position=2"},
      // A length change of +12 makes a run of 13, beyond 4 x k for k = 3.
      {"0561", "invalid length=13 at position=1"},
      {"ffffffffffffffff7f06", "elements not sorted starting from position=9"},
      {"05fdffffffff01", "value 17179869183 is out of bounds (position=1);  tag=1"},
      // Runs of 1, 12, 12, ... pass the budget of 30 values with the third.
      {"05590202", "too many values at position=3"},
  };
  for (const auto& [hex, message] : kCases) {
    std::vector<int64_t> level;
    int64_t budget = 30;
    const absl::Status status = DecodeDeltaRunLength(Bytes(hex), 12, budget, level);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << hex;
    EXPECT_EQ(status.message(), message) << hex;
    // Faults after the first value also say where the decoder found them.
    EXPECT_EQ(util::SourceLocations(status).size(), hex.size() > 2 ? 1 : 0) << hex;
  }
}

TEST(LevelCodingTest, PackedLevelsRoundTripAndRefuseCutVarints) {
  const std::vector<int64_t> level = {kMin, -1, 0, 1, 300, kMax};
  for (const bool diff : {false, true}) {
    std::string encoded;
    (diff ? EncodeDiffPacked : EncodePacked)(level, encoded);
    EXPECT_EQ(CountPackedValues(encoded), 6);
    std::vector<int64_t> decoded;
    ASSERT_TRUE(DecodePacked(encoded, diff, decoded));
    EXPECT_EQ(decoded, level);

    // The last value takes several bytes in both forms, so the cut leaves an unfinished varint.
    // Had it taken one byte, the rest would decode as a shorter level.
    std::vector<int64_t> cut;
    EXPECT_FALSE(DecodePacked(encoded.substr(0, encoded.size() - 1), diff, cut));
  }
  std::string packed;
  EncodePacked(std::vector<int64_t>{1, 2, 3}, packed);
  EXPECT_EQ(absl::BytesToHexString(packed), "010203");
}

// The widest range that passes is 2^62 - 1, and a single value has no range at all, however
// extreme it is.
TEST(LevelCodingTest, RangeOf2To62IsTooLargeForRunLength) {
  EXPECT_TRUE(RangeTooLargeForRunLength(std::vector<int64_t>{kMin, 0}));
  EXPECT_TRUE(RangeTooLargeForRunLength(std::vector<int64_t>{0, int64_t{1} << 62}));
  EXPECT_FALSE(RangeTooLargeForRunLength(std::vector<int64_t>{0, (int64_t{1} << 62) - 1}));
  EXPECT_FALSE(RangeTooLargeForRunLength(std::vector<int64_t>{kMin}));
}

}  // namespace
}  // namespace dist_proc::aggregation::internal
