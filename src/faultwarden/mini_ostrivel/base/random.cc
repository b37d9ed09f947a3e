/*
 * Fills buffers from the system generator and draws unbiased integers on top of that.
 * RandomInRange takes eight bytes at a time from RandBytes and draws again while the value lies in
 * the uneven tail above `limit`.
 */
#include "mini_ostrivel/base/random.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "mini_ostrivel/base/logging.h"

// advapi32's generator, which its header declares only under another name.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace base {

bool RandBytes(void* output, size_t length) {
  auto* bytes = static_cast<unsigned char*>(output);
  while (length > 0) {
    // ULONG holds 32 bits, so a longer request goes in several chunks.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(length, UINT32_MAX));
    if (!SystemFunction036(bytes, chunk)) {
      MO_LOG(ERROR) << "RtlGenRandom failed";
      return false;
    }
    bytes += chunk;
    length -= chunk;
  }
  return true;
}

int RandomInRange(int min, int max, bool* ok) {
  MO_CHECK_LE(min, max);
  // Widened before subtracting: INT_MIN..INT_MAX gives 2^32, which an int could not hold.
  const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min) + 1;
  // The largest value below which every residue modulo `range` is equally often reached.
  const uint64_t limit = (UINT64_MAX - 1) - (UINT64_MAX % range);
  uint64_t value;
  do {
    unsigned char bytes[sizeof(value)];
    if (!RandBytes(bytes, sizeof(bytes))) {
      if (ok != nullptr) *ok = false;
      return min;
    }
    value = 0;
    for (int i = sizeof(bytes) - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  } while (value > limit);
  if (ok != nullptr) *ok = true;
  return static_cast<int>(min + static_cast<int64_t>(value % range));
}

}  // namespace base
