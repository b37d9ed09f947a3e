#include "zorvlog/cplusplus/fingerprint.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The portable 64-bit string hash of the hashing library, which its header leaves undeclared. We
// want that one and not the default, which differs between processors.
namespace farmhashxo {
uint64_t Hash64(const char* s, size_t len);
}  // namespace farmhashxo

namespace wireless_kelvane_zorv_zorvlog {
namespace {

constexpr uint64_t kFingerprintMask = 0x5b;

}  // namespace

uint64_t Fingerprint64(std::string_view bytes) {
  return farmhashxo::Hash64(bytes.data(), bytes.size()) ^ kFingerprintMask;
}

}  // namespace wireless_kelvane_zorv_zorvlog
