/*
 * Checks the request text by exact comparison, along with the headers that HeaderBlock must
 * refuse.
 */
#include "vek/net/windows/request_text.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace vek::net {
namespace {

// Methods 1 and -7 match no enumerator and fall to GET without a body.
TEST(RequestTextTest, NamesTheVerbAndWhetherABodyGoes) {
  const struct {
    int32_t method;
    std::string_view verb;
    bool body;
  } kCases[] = {
      {HttpRequest::kGet, "GET", false},
      {HttpRequest::kPost, "POST", true},
      {HttpRequest::kPut, "PUT", true},
      {HttpRequest::kDelete, "DELETE", false},
      {1, "GET", false},
      {-7, "GET", false},
  };
  for (const auto& [method, verb, body] : kCases) {
    EXPECT_EQ(VerbOf(method), verb) << method;
    EXPECT_EQ(SendsBody(method), body) << method;
  }
}

TEST(RequestTextTest, KeepsQueryAndFragmentInTheObjectName) {
  EXPECT_EQ(ObjectName("/p", "a=1", "x"), "/p?a=1#x");
  EXPECT_EQ(ObjectName("/log", "hasfast=true", ""), "/log?hasfast=true");
  // An empty query leaves no bare "?" before the fragment.
  EXPECT_EQ(ObjectName("/", "", "x"), "/#x");
  EXPECT_EQ(ObjectName("/", "", ""), "/");
}

TEST(RequestTextTest, WritesHeadersInNameOrderAfterTheCookieFlush) {
  EXPECT_EQ(HeaderBlock({}), "");
  // The map orders names byte-wise, so "A" (65) comes before "b" (98) whatever order they were
  // given in.
  EXPECT_EQ(HeaderBlock({{"b", "2"}, {"A", "1"}}), "A: 1\r\nb: 2\r\n");
  EXPECT_EQ(HeaderBlock({{"Cookie", "id=7"}, {"Authorization", "Bearer t"}}),
            "Cookie: flush\r\nAuthorization: Bearer t\r\nCookie: id=7\r\n");
  EXPECT_EQ(HeaderBlock({{"cookie", "id=7"}}), "cookie: id=7\r\n") << "names match exactly";
}

TEST(RequestTextTest, RefusesHeadersThatCouldWriteLinesOfTheirOwn) {
  // The explicit lengths 10 and 3 keep the NUL and the letter after it, which a plain literal
  // would lose. The last entry shows that a good first header does not save a bad later one.
  const HttpRequest::Headers kRefused[] = {
      {{"Authorization", "Bearer t\r\nX-Injected: 1"}},
      {{"Authorization", "Bearer t\nX-Injected: 1"}},
      {{"Authorization", "Bearer t\r"}},
      {{"Authorization", std::string("Bearer t\0X", 10)}},
      {{"X-Name\r\nX-Injected", "1"}},
      {{std::string("X\0Y", 3), "1"}},
      {{"Fine", "1"}, {"Later", "2\n"}},
  };
  for (const auto& headers : kRefused) {
    EXPECT_EQ(HeaderBlock(headers), std::nullopt) << headers.begin()->second;
  }
}

}  // namespace
}  // namespace vek::net
