/*
 * Checks both functions at their bounds and on header blocks that are empty or lack a terminator.
 */
#include "vek/net/windows/response_text.h"

#include <string_view>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vek::net {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 4000000000 does not fit a signed 32-bit integer, so it also shows that the length is clamped as
// an unsigned number.
TEST(ResponseTextTest, SizesTheReadBufferByTheAnnouncedLength) {
  const struct {
    std::optional<uint32_t> length;
    size_t size;
  } kCases[] = {
      {std::nullopt, 1048576},
      {0, 2048},
      {100, 2048},
      {2048, 2048},
      {2049, 2049},
      {1048575, 1048575},
      {1048576, 1048576},
      {4000000000, 1048576},
  };
  for (const auto& [length, size] : kCases) {
    EXPECT_EQ(ReadBufferSize(length), size) << length.value_or(-1);
  }
}

TEST(ResponseTextTest, TakesHeaderLinesUpToTheEmptyOne) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the NULs, where a view made from a plain literal would stop at the first.
  // The empty line after Content-Length ends the list, so "garbage" is not read.
  EXPECT_THAT(RawHeaderLines("HTTP/1.1 200 OK\0Content-Length: 0\0\0garbage\0"sv),
              ElementsAre("HTTP/1.1 200 OK", "Content-Length: 0"));
  EXPECT_THAT(RawHeaderLines("HTTP/1.1 204 No Content\0\0\0\0"sv),
              ElementsAre("HTTP/1.1 204 No Content"));
  EXPECT_THAT(RawHeaderLines("unterminated"sv), ElementsAre("unterminated"));
  EXPECT_THAT(RawHeaderLines("\0\0"sv), IsEmpty());
  EXPECT_THAT(RawHeaderLines(""sv), IsEmpty());
}

}  // namespace
}  // namespace vek::net
