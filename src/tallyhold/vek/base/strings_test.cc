/*
 * Checks C-style escaping against a table of cases, and that splitting drops empty pieces.
 */
#include <string_view>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vek/base/escape_string.h"
#include "vek/base/split_string.h"

namespace vek::base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(EscapeStringTest, EscapesOnlyWhatCDoes) {
  // Bytes without a short C escape, such as \x01 and \xc8, pass unchanged. The explicit length of
  // 3 keeps the NUL from ending the view early.
  const struct {
    std::string_view input, escaped;
  } kCases[] = {
      {"a\tb\"c\xc8", "a\\tb\\\"c\xc8"},
      {"\a\b\n\v\f\r'\\", "\\a\\b\\n\\v\\f\\r\\'\\\\"},
      {std::string_view("\x01\0\x7f", 3), std::string_view("\x01\0\x7f", 3)},
      {"", ""},
  };
  for (const auto& [input, escaped] : kCases) EXPECT_EQ(EscapeString(input), escaped) << input;
}

TEST(SplitStringTest, MakesNoEmptyPieces) {
  EXPECT_THAT(SplitString("/a//b/", "/"), ElementsAre("a", "b"));
  EXPECT_THAT(SplitString("a b,c", " ,"), ElementsAre("a", "b", "c"));
  EXPECT_THAT(SplitString("whole", "/"), ElementsAre("whole"));
  // Delimiters alone give no pieces, rather than one empty piece.
  EXPECT_THAT(SplitString("///", "/"), IsEmpty());
  EXPECT_THAT(SplitString("", "/"), IsEmpty());
}

}  // namespace
}  // namespace vek::base
