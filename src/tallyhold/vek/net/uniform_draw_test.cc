/*
 * Checks DrawUniform against the standard library over 10000 draws in a row from the same starting
 * state.
 */
#include "vek/net/uniform_draw.h"

#include <random>

#include "gtest/gtest.h"

namespace vek::net {
namespace {

TEST(UniformDrawTest, MatchesTheStandardCanonicalDrawFromAMinimalStandardGenerator) {
  std::minstd_rand reference(1);
  uint32_t state = 1;
  for (int draw = 0; draw < 10000; ++draw) {
    const double expected = std::generate_canonical<double, 53>(reference);
    const double value = DrawUniform(&state);
    // Compared exactly, so even a change of rounding in DrawUniform fails here.
    ASSERT_EQ(value, expected) << draw;
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
}

}  // namespace
}  // namespace vek::net
