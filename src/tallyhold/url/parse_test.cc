/*
 * Checks the URL splitting mainly by the text that each component covers rather than by offsets.
 * Parse runs a parser, TextsOf turns the resulting ranges back into text, and one comparison then
 * covers all eight components, so one that should be absent is checked as well. The views point
 * into the input, which has to outlive them.
 */
#include "url/parse.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/component.h"

namespace url {
namespace {

// Marks an absent component, so that it differs from a present one with empty text.
constexpr std::string_view kAbsent = "(absent)";

// The text of each component, or kAbsent.
struct Texts {
  // The defaults let an expectation stop after its last present component: {"http"} says that the
  // other seven are absent.
  std::string_view scheme = kAbsent, username = kAbsent, password = kAbsent, host = kAbsent,
                   port = kAbsent, path = kAbsent, query = kAbsent, ref = kAbsent;
  bool operator==(const Texts&) const = default;
};

std::string_view TextOf(std::string_view text, const Component& component) {
  // Without this test the length -1 would turn into npos, and substr would return the whole text.
  if (!component.is_present()) return kAbsent;
  return text.substr(component.begin, component.len);
}

Texts TextsOf(std::string_view text, const UrlComponents& parsed) {
  // The order has to match the fields of Texts; they share one type, so a swap would still
  // compile.
  return {TextOf(text, parsed.scheme), TextOf(text, parsed.username), TextOf(text, parsed.password),
          TextOf(text, parsed.host),   TextOf(text, parsed.port),     TextOf(text, parsed.path),
          TextOf(text, parsed.query),  TextOf(text, parsed.ref)};
}

// GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a failed
// comparison.
void PrintTo(const Texts& t, std::ostream* os) {
  *os << "{" << t.scheme << ", " << t.username << ", " << t.password << ", " << t.host << ", "
      << t.port << ", " << t.path << ", " << t.query << ", " << t.ref << "}";
}

using Parser = void (*)(const char*, int32_t, UrlComponents*);

Texts Parse(Parser parser, std::string_view text) {
  UrlComponents parsed;
  parser(text.data(), static_cast<int32_t>(text.size()), &parsed);
  return TextsOf(text, parsed);
}

TEST(ParseTest, SplitsStandardUrls) {
  // A port is empty after "host:" and absent after "host", and "[1:2" has no port because its
  // bracket is not closed. The escape \x01 ends before the 'h' that follows it just because 'h' is
  // no hexadecimal digit.
  const struct {
    std::string_view input;
    Texts texts;
  } kCases[] = {
      {"http://u:p:w@host:81/p?q#r", {"http", "u", "p:w", "host", "81", "/p", "q", "r"}},
      {"http://a@b@host/", {"http", "a@b", kAbsent, "host", kAbsent, "/"}},
      {"http://:@host/", {"http", "", "", "host", kAbsent, "/"}},
      {"http://[::1]:8080/", {"http", kAbsent, kAbsent, "[::1]", "8080", "/"}},
      {"http://[::1]/", {"http", kAbsent, kAbsent, "[::1]", kAbsent, "/"}},
      {"http://[1:2", {"http", kAbsent, kAbsent, "[1:2"}},
      {"http://host:/", {"http", kAbsent, kAbsent, "host", "", "/"}},
      {"http://:80/", {"http", kAbsent, kAbsent, kAbsent, "80", "/"}},
      {"http:\\\\host\\p", {"http", kAbsent, kAbsent, "host", kAbsent, "\\p"}},
      {"http://host?x#y", {"http", kAbsent, kAbsent, "host", kAbsent, kAbsent, "x", "y"}},
      {"http://host#a?b", {"http", kAbsent, kAbsent, "host", kAbsent, kAbsent, kAbsent, "a?b"}},
      {"http://host/?#", {"http", kAbsent, kAbsent, "host", kAbsent, "/", "", ""}},
      {" \x01http:host \x02", {"http", kAbsent, kAbsent, "host"}},
      {"host/p", {kAbsent, kAbsent, kAbsent, "host", kAbsent, "/p"}},
      {"http:", {"http"}},
  };
  for (const auto& [input, texts] : kCases)
    EXPECT_EQ(Parse(ParseStandardUrl, input), texts) << input;
}

TEST(ParseTest, SplitsFileUrlsAndWindowsPaths) {
  // The slashes decide: three mean a local path, while one, two or four lead to a host unless a
  // drive follows. "/C|/f" loses its leading slash, since slashes before a drive are skipped when
  // no scheme precedes them.
  const struct {
    std::string_view input;
    Texts texts;
  } kCases[] = {
      {"file:///C:/dir/f", {"file", kAbsent, kAbsent, kAbsent, kAbsent, "/C:/dir/f"}},
      {"C:\\dir\\f", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "C:\\dir\\f"}},
      {"\\\\server\\share\\f", {kAbsent, kAbsent, kAbsent, "server", kAbsent, "\\share\\f"}},
      {"file://server/C:/f", {"file", kAbsent, kAbsent, kAbsent, kAbsent, "/C:/f"}},
      {"file:/host/f", {"file", kAbsent, kAbsent, "host", kAbsent, "/f"}},
      {"file://host", {"file", kAbsent, kAbsent, "host"}},
      {"file://host/p?q#r", {"file", kAbsent, kAbsent, "host", kAbsent, "/p", "q", "r"}},
      {"file:////p", {"file", kAbsent, kAbsent, "p"}},
      {"/C|/f", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "C|/f"}},
      {"file:", {"file"}},
  };
  for (const auto& [input, texts] : kCases) EXPECT_EQ(Parse(ParseFileUrl, input), texts) << input;
}

TEST(ParseTest, SplitsUrlsWithoutAuthority) {
  EXPECT_EQ(Parse(ParseMailtoUrl, "mailto:someone?subject=x#y"),
            (Texts{"mailto", kAbsent, kAbsent, kAbsent, kAbsent, "someone", "subject=x#y"}));
  EXPECT_EQ(Parse(ParseMailtoUrl, "mailto:?x"),
            (Texts{"mailto", kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "x"}));

  // ParsePathUrl takes an additional flag and does not fit the Parser type, so it has a wrapper of
  // its own.
  const auto path_url = [](std::string_view text, bool trim_end) {
    UrlComponents parsed;
    ParsePathUrl(text.data(), static_cast<int32_t>(text.size()), trim_end, &parsed);
    return TextsOf(text, parsed);
  };
  EXPECT_EQ(path_url("javascript:a?b#c?d ", true),
            (Texts{"javascript", kAbsent, kAbsent, kAbsent, kAbsent, "a", "b", "c?d"}));
  EXPECT_EQ(path_url("about:a ", false),
            (Texts{"about", kAbsent, kAbsent, kAbsent, kAbsent, "a "}));
  EXPECT_EQ(path_url("about:", true), (Texts{"about"}));
  EXPECT_EQ(path_url("no-colon", true),
            (Texts{kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, "no-colon"}));
}

TEST(ParseTest, SplitsFileSystemUrlsAroundTheirInnerUrl) {
  const std::string_view text = "filesystem:http://host/temporary/dir/f?q#r";
  UrlComponents parsed;
  ParseFileSystemUrl(text.data(), static_cast<int32_t>(text.size()), &parsed);
  EXPECT_EQ(TextsOf(text, parsed),
            (Texts{"filesystem", kAbsent, kAbsent, kAbsent, kAbsent, "/dir/f", "q", "r"}));
  ASSERT_NE(parsed.inner, nullptr);
  EXPECT_EQ(TextsOf(text, *parsed.inner),
            (Texts{"http", kAbsent, kAbsent, "host", kAbsent, "/temporary"}));

  // No slash follows the storage type here, so the outer path is present and empty, not absent.
  const std::string_view no_rest = "filesystem:http://host/temporary?q";
  ParseFileSystemUrl(no_rest.data(), static_cast<int32_t>(no_rest.size()), &parsed);
  EXPECT_EQ(TextOf(no_rest, parsed.path), "");
  EXPECT_EQ(TextOf(no_rest, parsed.query), "q");
  ASSERT_NE(parsed.inner, nullptr);
  EXPECT_EQ(TextOf(no_rest, parsed.inner->path), "/temporary");

  // `parsed` still holds inner components from the parse above, so the first round also checks
  // that they are dropped. The inputs are, in turn, an inner scheme that is not standard, a nested
  // filesystem URL, an inner URL that ends at its ':' and no inner URL.
  for (std::string_view unusable : {"filesystem:mailto:x", "filesystem:filesystem:http://h/t/",
                                    "filesystem:http:", "filesystem:"}) {
    ParseFileSystemUrl(unusable.data(), static_cast<int32_t>(unusable.size()), &parsed);
    EXPECT_EQ(parsed.inner, nullptr) << unusable;
  }
}

TEST(ParseTest, ReadsPorts) {
  // "0000065535" has ten digits but five after its leading zeros, so it passes the length check.
  // "123456" fails by length and "65536" by value.
  const struct {
    std::string_view text;
    int32_t port;
  } kCases[] = {
      {"80", 80},
      {"0080", 80},
      {"000", 0},
      {"", kPortUnspecified},
      {"123456", kPortInvalid},
      {"65536", kPortInvalid},
      {"8a", kPortInvalid},
      {"0000065535", 65535},
      {"-1", kPortInvalid},
  };
  for (const auto& [text, port] : kCases) {
    EXPECT_EQ(ParsePort(std::string(text).c_str(), Component(0, static_cast<int32_t>(text.size()))),
              port)
        << text;
  }
  EXPECT_EQ(ParsePort("80", Component()), kPortUnspecified);
}

TEST(ParseTest, ExtractsTheScheme) {
  Component scheme;
  // The scheme keeps the space inside it, since the search looks for nothing but the ':'; it
  // starts at 2 and is 5 long.
  ASSERT_TRUE(ExtractScheme("  ht tp:x", 9, &scheme));
  EXPECT_EQ(scheme, Component(2, 5));
  // A ':' at the start gives a scheme that is present and empty.
  ASSERT_TRUE(ExtractScheme(":x", 2, &scheme));
  EXPECT_EQ(scheme, Component(0, 0));
  EXPECT_FALSE(ExtractScheme("no colon", 8, &scheme));
  EXPECT_FALSE(ExtractScheme("   ", 3, &scheme));
}

}  // namespace
}  // namespace url
