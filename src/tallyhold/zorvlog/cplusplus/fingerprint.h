#pragma once

#include <cstdint>
#include <string_view>

namespace wireless_kelvane_zorv_zorvlog {

// A 64-bit fingerprint of `bytes`, stable across builds and platforms: it names the store of a
// logging context.
uint64_t Fingerprint64(std::string_view bytes);

}  // namespace wireless_kelvane_zorv_zorvlog
