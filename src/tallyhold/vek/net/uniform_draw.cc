/*
 * Steps the generator with Schrage's method and joins two draws into one double.
 */
#include "vek/net/uniform_draw.h"

namespace vek::net {
namespace {

constexpr int64_t kModulus = 2147483647;
constexpr int64_t kMultiplier = 48271;
// Schrage's method keeps every product within 32 bits.
constexpr int64_t kQuotient = kModulus / kMultiplier;   // 44488
constexpr int64_t kRemainder = kModulus % kMultiplier;  // 3399

uint32_t Advance(uint32_t* state) {
  const int64_t value = *state;
  int64_t next = kMultiplier * (value % kQuotient) - kRemainder * (value / kQuotient);
  // State 44488, for one, gives 0 - 3399 here, which the modulus lifts to 2147480248.
  if (next < 0) next += kModulus;
  *state = static_cast<uint32_t>(next);
  return *state;
}

}  // namespace

double DrawUniform(uint32_t* state) {
  constexpr double kRange = kModulus - 1;
  // The state runs from 1 to 2^31 - 2, so taking 1 off makes each draw a digit from 0; the second
  // draw is the high digit.
  const double first = Advance(state) - 1.0;
  const double second = Advance(state) - 1.0;
  return (second * kRange + first) / (kRange * kRange);
}

}  // namespace vek::net
