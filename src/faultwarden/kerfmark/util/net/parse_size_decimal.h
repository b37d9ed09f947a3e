#pragma once

#include <cstddef>
#include <string_view>

namespace base {

// Parses an optional '+' and one or more decimal digits into `*value`. False for anything else: an
// empty text, a lone sign, a '-', white space or another character anywhere. On overflow `*value`
// becomes the largest size_t and the answer is false; after leading white space the digits that
// follow are still converted.
bool ParseSizeDecimal(std::string_view text, size_t* value);

}  // namespace base
