/*
 * Pins the production time-outs and the rules by which a text may shorten them.
 */
#include "vek/net/windows/transfer_limits.h"

#include <optional>
#include <string_view>

#include "gtest/gtest.h"

namespace vek::net {
namespace {

TEST(TransferLimitsTest, BoundsTheWholeExchangeByAllThreeTimeoutsOfProduction) {
  const TransferLimits limits;
  EXPECT_EQ(limits.connect_timeout_ms, 30'000u);
  EXPECT_EQ(limits.send_timeout_ms, 300'000u);
  EXPECT_EQ(limits.receive_timeout_ms, 300'000u);
  // The sum is 30000 + 300000 + 300000 milliseconds, ten and a half minutes.
  EXPECT_EQ(limits.ExchangeTimeoutMs(), 630'000u);
}

TEST(TransferLimitsTest, TakesOnlyThreeShorterTimeouts) {
  const std::optional<TransferLimits> shorter = WithShorterTimeouts({}, "1000,2000,3000");
  ASSERT_TRUE(shorter.has_value());
  EXPECT_EQ(shorter->connect_timeout_ms, 1000u);
  EXPECT_EQ(shorter->send_timeout_ms, 2000u);
  EXPECT_EQ(shorter->receive_timeout_ms, 3000u);
  // The text cannot name the byte bounds, so they stay as they were.
  EXPECT_EQ(shorter->max_body_bytes, TransferLimits().max_body_bytes);

  // 30001 and 300001 are one millisecond over their defaults, and 0 is refused although it is
  // shorter.
  for (const std::string_view refused :
       {"", "1000,2000", "1000,2000,3000,4000", "0,1000,1000", "30001,1000,1000",
        "1000,300001,1000", "1000,1000,-1", "1e3,1000,1000"}) {
    EXPECT_FALSE(WithShorterTimeouts({}, refused).has_value()) << refused;
  }
}

}  // namespace
}  // namespace vek::net
