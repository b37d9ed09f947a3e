#include "vek/net/windows/wininet_connection_cache.h"

#include "gtest/gtest.h"
#include "url/canon_url.h"

namespace vek::net {
namespace {

class WininetConnectionCacheTest : public ::testing::Test {
 protected:
  ~WininetConnectionCacheTest() override { InternetCloseHandle(session_); }

  // WinINet connects only when a request is sent, so no server is needed here.
  base::ReferentPtr<WininetConnection> Connect(const char* url) {
    auto [status, connection] = cache_.GetConnection(url::CanonUrl(url));
    EXPECT_EQ(status.code, 200) << url << ": " << status.description;
    return connection;
  }

  const HINTERNET session_ =
      InternetOpenA("test", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, /*dwFlags=*/0);
  WininetConnectionCache cache_{session_, TransferLimits{}};
};

TEST_F(WininetConnectionCacheTest, SharesOneConnectionPerSchemeHostAndPort) {
  ASSERT_NE(session_, nullptr);
  const base::ReferentPtr<WininetConnection> first = Connect("http://localhost:8080/a");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->secure());
  EXPECT_EQ(Connect("http://localhost:8080/b?c#d"), first);

  const base::ReferentPtr<WininetConnection> secure = Connect("https://localhost:8080/");
  ASSERT_NE(secure, nullptr);
  EXPECT_NE(secure, first);
  EXPECT_TRUE(secure->secure());
  EXPECT_NE(Connect("http://localhost:8081/"), first);
  EXPECT_NE(Connect("http://127.0.0.1:8080/"), first);
}

TEST_F(WininetConnectionCacheTest, KeepsNoConnectionAliveOnceItsTransfersAreDone) {
  ASSERT_NE(session_, nullptr);
  base::ReferentPtr<WininetConnection> first = Connect("http://localhost:8080/");
  base::ReferentPtr<WininetConnection> second = Connect("http://localhost:8080/");
  const base::WeakReferentPtr<WininetConnection> watched(first.get());
  first.reset();
  EXPECT_NE(watched.Acquire(), nullptr) << "the second transfer still holds it";
  second.reset();
  EXPECT_EQ(watched.Acquire(), nullptr);
  EXPECT_NE(Connect("http://localhost:8080/"), nullptr) << "a later transfer connects anew";
}

}  // namespace
}  // namespace vek::net
