#include "url/canon_url.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace url {
namespace {

TEST(CanonUrlTest, CanonicalizesAndFindsTheEffectivePort) {
  const struct {
    std::string_view input, spec;
    bool is_valid;
    int32_t port;
  } kCases[] = {
      {"https://HoSt:443/a/./b/../c?x y#frag", "https://host/a/c?x%20y#frag", true, 443},
      {"http://host:8080/", "http://host:8080/", true, 8080},
      {"http://host:80/", "http://host/", true, 80},
      {"http://host:99999/", "http://host:99999/", false, -2},
      {"mailto:someone", "mailto:someone", true, -1},
      {"quic-transport://host/", "quic-transport://host/", true, -1},
      {"ws://host/", "ws://host/", true, 80},
      {"https-so://host/", "https-so://host/", true, 443},
      {"//server/share", "file://server/share", true, -1},
      {"1234", "", false, -1},
      {"", "", false, -1},
  };
  for (const auto& [input, spec, is_valid, port] : kCases) {
    const CanonUrl url(input);
    EXPECT_EQ(url.spec(), spec) << input;
    EXPECT_EQ(url.is_valid(), is_valid) << input;
    EXPECT_EQ(url.EffectivePort(), port) << input;
  }
}

TEST(CanonUrlTest, GivesTheComponentsOfTheLoggingEndpoint) {
  const std::unique_ptr<CanonUrl> url =
      MakeCanonUrl("https://logs.example.com/log?hasfast=true", 41);
  EXPECT_TRUE(url->is_valid());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "logs.example.com");
  EXPECT_EQ(url->path(), "/log");
  EXPECT_EQ(url->query(), "hasfast=true");
  EXPECT_EQ(url->ref(), "");
  EXPECT_EQ(url->EffectivePort(), 443);
  std::ostringstream stream;
  stream << *url;
  EXPECT_EQ(stream.str(), "https://logs.example.com/log?hasfast=true");
}

TEST(CanonUrlTest, ReplacesHostAndPort) {
  CanonUrl url("https://host/p");
  url.SetPort(8443);
  EXPECT_EQ(url.spec(), "https://host:8443/p");
  EXPECT_EQ(url.EffectivePort(), 8443);
  url.SetPort(443);
  EXPECT_EQ(url.spec(), "https://host/p");
  url.SetHost("Other.Example");
  EXPECT_EQ(url.spec(), "https://other.example/p");
  EXPECT_TRUE(url.is_valid());

  url.SetHost("");
  EXPECT_FALSE(url.is_valid());
  // An invalid URL has nothing left to replace in.
  url.SetHost("host");
  EXPECT_FALSE(url.is_valid());
  EXPECT_EQ(url.spec(), "");
  EXPECT_EQ(url.host(), "");
}

TEST(CanonUrlTest, KeepsTheInnerUrlOfAFileSystemUrl) {
  auto url = std::make_unique<CanonUrl>("filesystem:http://host/temporary/f");
  ASSERT_TRUE(url->is_valid());
  EXPECT_EQ(url->path(), "/f");
  // The copy must own all that it refers to.
  const CanonUrl copy(*url);
  url.reset();
  ASSERT_NE(copy.inner_url(), nullptr);
  EXPECT_EQ(copy.inner_url()->scheme(), "http");
  EXPECT_EQ(copy.inner_url()->host(), "host");
  EXPECT_EQ(copy.inner_url()->path(), "/temporary");
  EXPECT_EQ(copy.inner_url()->EffectivePort(), 80);

  EXPECT_EQ(CanonUrl("filesystem:http://host/").inner_url(), nullptr);
  EXPECT_EQ(CanonUrl("http://host/").inner_url(), nullptr);
}

}  // namespace
}  // namespace url
