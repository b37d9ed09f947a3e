#pragma once

#include <cstddef>

namespace base {

// Random values from the system's cryptographic generator. Any thread; no state is kept.

// Answers true when all `length` bytes were filled; false after an ERROR line, with the bytes of
// `output` then unspecified.
bool RandBytes(void* output, size_t length);

// A uniformly distributed value in min..max, both included; requires min <= max. When the
// generator fails, answers `min` and sets `*ok` to false (when `ok` is given); else sets it true.
int RandomInRange(int min, int max, bool* ok = nullptr);

}  // namespace base
