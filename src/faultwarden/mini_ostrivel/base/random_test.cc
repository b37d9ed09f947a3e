#include "mini_ostrivel/base/random.h"

#include <climits>
#include <cstdint>
#include <set>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(RandomTest, StaysWithinTheRangeAndReachesItsEnds) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    bool ok = false;
    const int value = RandomInRange(65, 90, &ok);
    ASSERT_TRUE(ok);
    ASSERT_GE(value, 65);
    ASSERT_LE(value, 90);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 26u);
  EXPECT_EQ(RandomInRange(7, 7), 7);
  EXPECT_LE(RandomInRange(-5, -1), -1);
  EXPECT_GE(RandomInRange(-5, -1), -5);
  RandomInRange(INT_MIN, INT_MAX);  // The whole range of 2^32 values must not overflow.
}

TEST(RandomTest, FillsEveryByte) {
  EXPECT_TRUE(RandBytes(nullptr, 0));
  // Over 64 tries, a byte that the generator never wrote would stay zero.
  uint8_t ored[4096] = {};
  for (int round = 0; round < 64; ++round) {
    uint8_t bytes[sizeof(ored)] = {};
    ASSERT_TRUE(RandBytes(bytes, sizeof(bytes)));
    for (size_t i = 0; i < sizeof(bytes); ++i) ored[i] |= bytes[i];
  }
  for (size_t i = 0; i < sizeof(ored); ++i) ASSERT_NE(ored[i], 0) << i;
}

}  // namespace
}  // namespace base
