#pragma once

#include <cstdint>

#include "absl/numeric/bits.h"
#include "absl/numeric/int128.h"
#include "absl/random/bit_gen_ref.h"

namespace dist_proc::aggregation::internal {

// A uniform draw from [0, `n`), `n` >= 1, from one or more 64-bit outputs of `random`. A power of
// two takes the low bits; other bounds use the high half of a 128-bit product, redrawing the few
// outputs that would make the result uneven.
inline uint64_t UniformBelow(absl::BitGenRef random, uint64_t n) {
  uint64_t x = random();
  if (absl::has_single_bit(n)) return x & (n - 1);
  const uint64_t threshold = (0 - n) % n;
  absl::uint128 product = absl::uint128(x) * n;
  while (absl::Uint128Low64(product) < threshold) {
    x = random();
    product = absl::uint128(x) * n;
  }
  return absl::Uint128High64(product);
}

}  // namespace dist_proc::aggregation::internal
