/*
 * Checks which schemes count as standard, which ports they imply and how a scheme component
 * compares with a name. The two table tests pass a whole string as the scheme, while the
 * comparison test also takes a scheme from the front of a longer text.
 */
#include "url/scheme.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/component.h"

namespace url {
namespace {

TEST(SchemeTest, KnowsTheStandardSchemesInAnyCase) {
  const struct {
    std::string_view scheme;
    bool standard;
  } kCases[] = {
      {"HTTP-SO", true}, {"File", true}, {"quic-transport", true}, {"wss", true}, {"mailto", false},
      {"httpx", false},  {"", false},
  };
  for (const auto& [scheme, standard] : kCases) {
    const std::string text(scheme);
    EXPECT_EQ(IsStandardScheme(text.c_str(), Component(0, static_cast<int32_t>(text.size()))),
              standard)
        << scheme;
  }
  // The absent component decides the result, although the text itself would match.
  EXPECT_FALSE(IsStandardScheme("http", Component()));
}

// "file" and "quic-transport" are standard schemes without a port, "HTTP" shows that case is not
// folded, and "fxp" has the length and first letter of "ftp" but must still fail.
TEST(SchemeTest, GivesDefaultPortsOfLowerCaseSchemesOnly) {
  const struct {
    std::string_view scheme;
    int32_t port;
  } kCases[] = {
      {"ws", 80},     {"ftp", 21},    {"wss", 443},    {"http", 80},
      {"https", 443}, {"gopher", 70}, {"http-so", 80}, {"https-so", 443},
      {"HTTP", -1},   {"fxp", -1},    {"file", -1},    {"quic-transport", -1},
      {"", -1},
  };
  for (const auto& [scheme, port] : kCases) {
    const std::string text(scheme);
    EXPECT_EQ(SchemeDefaultPort(text.c_str(), static_cast<int32_t>(text.size())), port) << scheme;
  }
}

TEST(SchemeTest, ComparesSchemeComponents) {
  EXPECT_TRUE(CompareSchemeComponent("FiLe:x", Component(0, 4), "file"));
  EXPECT_FALSE(CompareSchemeComponent("files:x", Component(0, 5), "file"));
  EXPECT_TRUE(CompareSchemeComponent(":x", Component(0, 0), ""));
  EXPECT_TRUE(CompareSchemeComponent("x", Component(), ""));
}

}  // namespace
}  // namespace url
