/*
 * Checks the text of the key and the choice of TLS on literal cases.
 */
#include "vek/net/windows/connection_key.h"

#include "gtest/gtest.h"

namespace vek::net {
namespace {

TEST(ConnectionKeyTest, NamesSchemeHostAndPort) {
  EXPECT_EQ(ConnectionKey("https", "host", 443), "https://host:443");
  EXPECT_EQ(ConnectionKey("http", "127.0.0.1", 8080), "http://127.0.0.1:8080");
}

TEST(ConnectionKeyTest, SecuresEveryHttpsUrlAndEveryConnectionToPort443) {
  // Plain http on 8443 shows that only the exact port 443 counts, while https on 8443 shows that
  // the scheme is enough by itself.
  const struct {
    std::string_view scheme;
    int32_t port;
    bool secure;
  } kCases[] = {
      {"https", 443, true}, {"https", 8443, true}, {"http", 443, true},
      {"http", 80, false},  {"http", 8443, false}, {"ftp", 21, false},
  };
  for (const auto& [scheme, port, secure] : kCases) {
    EXPECT_EQ(IsSecureConnection(scheme, port), secure) << scheme << ":" << port;
  }
}

}  // namespace
}  // namespace vek::net
