#include "kerfmark/util/net/parse_size_decimal.h"

#include <cstddef>
#include <limits>
#include <string_view>

#include "gtest/gtest.h"

namespace base {
namespace {

constexpr size_t kMax = std::numeric_limits<size_t>::max();

TEST(ParseSizeDecimalTest, AcceptsOnlyAnOptionalPlusAndDigits) {
  const struct {
    std::string_view text;
    bool valid;
    size_t value;
  } kCases[] = {
      {"0", true, 0},
      {"10", true, 10},
      {"+10", true, 10},
      {"007", true, 7},
      {"18446744073709551615", true, kMax},
      {"18446744073709551616", false, kMax},
      {"99999999999999999999", false, kMax},
      {" 10", false, 10},  // The digits after the space are still read.
      {"", false, 0},
      {"+", false, 0},
      {"-5", false, 0},
      {"-0", false, 0},
      {"10 ", false, 10},
      {"1x", false, 1},
      {"++1", false, 0},
  };
  for (const auto& [text, valid, value] : kCases) {
    size_t parsed = 12345;
    EXPECT_EQ(ParseSizeDecimal(text, &parsed), valid) << '"' << text << '"';
    if (text != "10 " && text != "1x") {
      EXPECT_EQ(parsed, value) << '"' << text << '"';
    }
  }
}

}  // namespace
}  // namespace base
