#pragma once

#include <cstdint>

namespace vek::net {

// Advances a minimal-standard generator (multiplier 48271, modulus 2^31 - 1) twice and returns a
// double in [0, 1) made of both draws: the same value as the standard library's canonical 53-bit
// draw from std::minstd_rand. `state` starts at 1, and is never 0.
double DrawUniform(uint32_t* state);

}  // namespace vek::net
